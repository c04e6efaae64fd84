/*
 * Splits results into groups by connection and dynamic class, starts one refresh per group, and
 * later hands the replies to their objects. A class must have registered its batch function before
 * one of its results is added, since adding looks the function up and sending calls it through the
 * stored pointer. Grouping errors therefore surface before any request leaves. Errors found while
 * accepting replies are held until the remaining replies have had their turn, except an
 * interrupted wait, which passes straight through.
 */
#include "api/core/RefreshableResult.h"

#include <exception>
#include <sstream>

#include "api/core/ChildObject.h"
#include "api/core/PublicExceptions.h"
#include "common/Demangle.h"
#include "rpc/CallerHandOff.h"
#include "rpc/ReplyWait.h"

namespace API::Detail {

std::unordered_map<std::type_index, RefreshFunction> gRefreshFunctions;

// Repeated registration is harmless: each construction of a result class stores the same function
// pointer again.
void RegisterRefreshFunction(std::type_index type, RefreshFunction function) { gRefreshFunctions[type] = function; }

// The returned pointer goes into fGroups, so it holds only until the next group is appended.
RefreshGroups::Group* RefreshGroups::Find(const Korbalux::RPC::Client* connection, std::type_index type)
{
    // The size test covers the very first call, when fLast is 0 but there is no group yet.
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
    // The dynamic class is the key: a class derived from a registered one needs its own entry,
    // which is what lets the batch function cast without a check.
    const std::type_index type(typeid(*result));
    const Korbalux::RPC::Client* connection = fOnly != nullptr ? fOnly : &result->ConnectionGet();
    Group* group = Find(connection, type);
    if (group == nullptr) {
        // Looked up before the group is appended, so a refused class leaves the existing groups as
        // they were.
        const auto function = gRefreshFunctions.find(type);
        if (function == gRefreshFunctions.end() || function->second == nullptr) {
            throw TechnicalError("no batched refresh for " + Korbalux::RPC::Demangle(type.name()));
        }
        // The old size is the new group's index: with two groups present, the third gets index 2.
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
    // Thrown and caught on the spot because RethrowMapped works on the exception being handled.
    try {
        throw Korbalux::RPC::ClientErrors::MalformedReply(reply.command, *problem);
    } catch (...) {
        Korbalux::RPC::Detail::RethrowMapped(reply.mapper);
    }
}

std::string NameForScript(const AbstractRefreshableResult& object)
{
    std::string name = PublishedTypeName(typeid(object));
    if (const AbstractObject* owner = object.ParentGet()) {
        name += " of a " + PublishedTypeName(typeid(*owner));
    }
    return name;
}

namespace {

// The server's words for an id it no longer has (rpc/ServerObject.h).
constexpr const char* kObjectNotFound = "Remote object not found";

// `error`, raised by the reply for `object`, in words that say which object
// it concerns where the server names only an id the script never saw.
std::exception_ptr Named(std::exception_ptr error, const AbstractRefreshableResult* object)
{
    // Without a living object there is nothing to name, so the error stays as it came.
    if (object == nullptr) {
        return error;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        const std::string text = failure.what();
        // Recognised by its text; any other failure keeps its original type and message.
        if (text.find(kObjectNotFound) != std::string::npos) {
            return std::make_exception_ptr(Korbalux::RPC::CalledObjectDestroyed(
                "Burstmill.ResultsRefresh: " + NameForScript(*object) +
                ": its object on the server is gone (destroyed by another connection); the server said: " + text));
        }
    } catch (...) {
    }
    return error;
}

} // namespace

EachReplyAlone::EachReplyAlone(std::vector<std::shared_ptr<AbstractAsyncResult>> replies,
                               std::vector<HeldResult> objects)
    : replies_(std::move(replies)), objects_(std::move(objects))
{
}

void EachReplyAlone::AcceptResults()
{
    std::exception_ptr first;
    for (std::size_t n = 0; n < replies_.size(); ++n) {
        try {
            replies_[n]->AcceptResults();
        } catch (const Korbalux::RPC::WaitInterrupted&) {
            // Must precede the catch-all, which would otherwise store the interruption and go on
            // waiting for the next reply.
            throw;
        } catch (...) {
            if (!first) {
                // If replies 1 and 3 of 0 to 3 fail, 0 and 2 still reach their objects and the
                // error of 1 is raised; that of 3 is dropped.
                first = Named(std::current_exception(), n < objects_.size() ? objects_[n].TryGet() : nullptr);
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

void AcceptEach(const std::vector<std::shared_ptr<AbstractAsyncResult>>& pending)
{
    // First in hand-over order, which is backwards: if entries 0 and 2 of three fail, the error of
    // entry 2 is raised.
    std::exception_ptr first;
    for (auto entry = pending.rbegin(); entry != pending.rend(); ++entry) {
        if (!*entry) {
            continue;
        }
        try {
            (*entry)->AcceptResults();
        } catch (const Korbalux::RPC::WaitInterrupted&) {
            throw;
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

} // namespace API::Detail
