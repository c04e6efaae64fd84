#include "api/core/RefreshableResult.h"

#include <sstream>

#include "api/core/PublicExceptions.h"
#include "common/Demangle.h"

namespace API::Detail {

std::unordered_map<std::type_index, RefreshFunction> gRefreshFunctions;

void RegisterRefreshFunction(std::type_index type, RefreshFunction function) { gRefreshFunctions[type] = function; }

RefreshGroups::Group* RefreshGroups::Find(const Korbalux::RPC::Client* connection, std::type_index type)
{
    if (fLast < fGroups.size() && fGroups[fLast].connection == connection && fGroups[fLast].type == type) {
        return &fGroups[fLast];
    }
    // A call names a handful of connections and classes: a scan beats hashing.
    for (std::size_t n = 0; n < fGroups.size(); ++n) {
        if (fGroups[n].connection == connection && fGroups[n].type == type) {
            fLast = n;
            return &fGroups[n];
        }
    }
    return nullptr;
}

void RefreshGroups::Add(AbstractRefreshableResult* result)
{
    if (result == nullptr) {
        throw std::bad_typeid();
    }
    const std::type_index type(typeid(*result));
    const Korbalux::RPC::Client* connection = fOnly != nullptr ? fOnly : &result->ConnectionGet();
    Group* group = Find(connection, type);
    if (group == nullptr) {
        const auto function = gRefreshFunctions.find(type);
        if (function == gRefreshFunctions.end() || function->second == nullptr) {
            throw TechnicalError("no batched refresh for " + Korbalux::RPC::Demangle(type.name()));
        }
        fLast = fGroups.size();
        group = &fGroups.emplace_back(Group{connection, type, function->second, {}});
    }
    group->objects.push_back(result);
}

std::vector<std::shared_ptr<AbstractAsyncResult>> RefreshGroups::Send() const
{
    std::vector<std::shared_ptr<AbstractAsyncResult>> pending;
    pending.reserve(fGroups.size());
    for (const Group& group : fGroups) {
        pending.push_back(group.refresh(*group.connection, group.objects));
    }
    return pending;
}

std::vector<std::shared_ptr<AbstractAsyncResult>> RefreshResults(const Korbalux::RPC::Client& client,
                                                                 const std::vector<AbstractRefreshableResult*>& results)
{
    RefreshGroups groups(&client);
    for (AbstractRefreshableResult* result : results) {
        groups.Add(result);
    }
    return groups.Send();
}

void ThrowRecordCountMismatch(const std::string& request, std::size_t records, std::size_t objects)
{
    std::ostringstream text;
    text << request << " answered " << records << " records for " << objects << " objects";
    throw TechnicalError(text.str());
}

void RefuseBatch(const Korbalux::RPC::UndecodedReply& reply, const std::optional<std::string>& problem)
{
    if (!problem) {
        return;
    }
    try {
        throw Korbalux::RPC::ClientErrors::MalformedReply(reply.command, *problem);
    } catch (...) {
        Korbalux::RPC::Detail::RethrowMapped(reply.mapper);
    }
}

} // namespace API::Detail
