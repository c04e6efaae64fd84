#include "api/core/RefreshableResult.h"

#include <sstream>

#include "api/core/PublicExceptions.h"
#include "common/Demangle.h"

namespace API::Detail {

std::unordered_map<std::type_index, RefreshFunction> gRefreshFunctions;

void RegisterRefreshFunction(std::type_index type, RefreshFunction function) { gRefreshFunctions[type] = function; }

std::vector<std::shared_ptr<AbstractAsyncResult>> RefreshResults(const Korbalux::RPC::Client& client,
                                                                 const std::vector<AbstractRefreshableResult*>& results)
{
    struct Group {
        RefreshFunction refresh = nullptr;
        std::vector<AbstractRefreshableResult*> objects;
    };
    // Groups keep the order in which their class first appears, so that the
    // requests of one call always leave in the same order.
    std::vector<Group> groups;
    std::unordered_map<std::type_index, std::size_t> groupOfType;
    for (AbstractRefreshableResult* result : results) {
        if (result == nullptr) {
            throw std::bad_typeid();
        }
        const std::type_index type(typeid(*result));
        auto [slot, isNew] = groupOfType.try_emplace(type, groups.size());
        if (isNew) {
            const auto function = gRefreshFunctions.find(type);
            if (function == gRefreshFunctions.end() || function->second == nullptr) {
                throw TechnicalError("no batched refresh for " + Korbalux::RPC::Demangle(type.name()));
            }
            groups.push_back({function->second, {}});
        }
        groups[slot->second].objects.push_back(result);
    }

    std::vector<std::shared_ptr<AbstractAsyncResult>> pending;
    pending.reserve(groups.size());
    for (const Group& group : groups) {
        pending.push_back(group.refresh(client, group.objects));
    }
    return pending;
}

void ThrowRecordCountMismatch(const std::string& request, std::size_t records, std::size_t objects)
{
    std::ostringstream text;
    text << request << " answered " << records << " records for " << objects << " objects";
    throw TechnicalError(text.str());
}

} // namespace API::Detail
