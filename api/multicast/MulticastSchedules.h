#pragma once

// The schedules of the multicast-membership families: timed actions the
// server performs for one member session once started (Schedule.h): a join or
// a leave (MLD: start or stop listening), or a listen with its own source
// filter. Each is made from its session, whose server object the creation
// command names. A schedule handed to the session (addSchedule) is owned by
// it and goes with it; one a script keeps itself may outlive the session, and
// is then detached: its calls throw PrivateExceptions::NullPointerException
// ("<name>: its session no longer exists", ConfigError to scripts) instead of
// reaching the session or its connection, and deleting it sends nothing.
// Preparing, starting, stopping and the initial wait are those of every
// Schedule.
//
// A listen schedule keeps its filter and sources as the server last accepted
// them; they are its own, apart from the session's.
//
// Errors: a refused creation leaves nothing; a listen schedule whose first
// filter is refused is destroyed on the server again before the error
// propagates. Setters throw PrivateExceptions::ParseEnumException for a
// filter outside the enumeration and the family's BadAddress, naming the
// text, for a source that is no address of the family (MulticastAddresses.h),
// before anything is sent; both are ConfigError to scripts. The server refuses
// a source that is no sender's address, with the same error.
//
// Threads: the interpreter's thread only.

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/Schedule.h"
#include "api/multicast/MulticastAddresses.h"
#include "api/multicast/MulticastSessionCore.h"
#include "api/multicast/MulticastSourceFilter.h"
#include "common/Demangle.h"
#include "rpc/Client.h"

namespace API {

// What every multicast schedule adds to ScheduleHelper: the check that its
// session still exists before each call. Self: the published schedule class.
template <typename Self>
class MulticastSchedule : public ScheduleHelper<Self> {
public:
    // Has the server make the schedule ready to start ("Schedule.Prepare") and
    // waits for its answer. A ConfigError (NullPointerException), nothing
    // sent, once the schedule's session is gone.
    void Prepare()
    {
        RequireSession();
        Schedule::Prepare();
    }
    // Has the server start the schedule ("Schedule.Start"): its action runs
    // on the session once the initial time to wait has passed. Waits for the
    // server's answer, not for the action. A ConfigError
    // (NullPointerException), nothing sent, once the session is gone.
    void Start()
    {
        RequireSession();
        Schedule::Start();
    }
    // Has the server stop the schedule ("Schedule.Stop") and waits for its
    // answer. A ConfigError (NullPointerException), nothing sent, once the
    // session is gone.
    void Stop()
    {
        RequireSession();
        Schedule::Stop();
    }
    // Sends how long the schedule waits after its start before it acts, in
    // nanoseconds ("Schedule.SetInitialTimeToWait"), and waits; kept once the
    // server accepted it. A ConfigError (NullPointerException), nothing sent,
    // once the session is gone.
    void InitialTimeToWaitSet(long long initialTimeToWaitNs)
    {
        RequireSession();
        Schedule::InitialTimeToWaitSet(initialTimeToWaitNs);
    }
    // The session the schedule acts on; a ConfigError (NullPointerException)
    // once the session is gone. Sends nothing.
    SchedulableObject* GetSchedulableObject()
    {
        RequireSession();
        return Schedule::GetSchedulableObject();
    }

protected:
    template <typename Session>
    MulticastSchedule(Session& session, const Korbalux::RPC::RemoteId& id, const char* objectName)
        : ScheduleHelper<Self>(session, id, objectName), fAttached(session.fAttached)
    {
    }

    // NullPointerException once the session is gone.
    void RequireSession() const
    {
        if (!*fAttached) {
            throw PrivateExceptions::NullPointerException(this->GetMetaDataName() + ": its session no longer exists");
        }
    }

private:
    std::shared_ptr<const bool> fAttached;
};

// Self: the published schedule class; Create: its creation command.
template <typename Self, typename Create>
class MulticastActionSchedule : public MulticastSchedule<Self> {
protected:
    // Sends the creation command with the session's id and waits.
    template <typename Session>
    MulticastActionSchedule(Session& session, const char* objectName)
        : MulticastSchedule<Self>(session, session.getClient().template send<Create>(session.getRemoteId()), objectName)
    {
    }
};

// Self: the published schedule class; Family: the family's traits
// (MulticastFamily.h).
template <typename Self, typename Family>
class MulticastListenSchedule : public MulticastSchedule<Self> {
    using Wire = typename Family::Wire;

public:
    // The filter the server last accepted; Exclude at first. Sends nothing.
    MulticastSourceFilter SourceFilterGet() const { return fFilter; }
    // Sends "<area>.Schedule.SetFilterMode" (also for the filter it has) and
    // keeps the filter once the server accepted it.
    void SourceFilterSet(MulticastSourceFilter filter)
    {
        this->RequireSession();
        const auto mode = Detail::FilterModeOf(filter);
        this->getClient().template send<typename Wire::ScheduleSetFilterMode>(this->getRemoteId(), mode);
        fFilter = filter;
    }
    // The source texts as last accepted, as they were given; none at first.
    std::vector<std::string> MulticastSourcesGet() const { return fSources; }
    // Sends "<area>.Schedule.SetSourceList" with the parsed sources (in order,
    // repeats kept) and keeps the texts as given once the server accepted them.
    // A ConfigError ("Bad IPv4 address" or "Bad IPv6 address") names the first
    // text that is no address, and nothing is sent; the server refuses, with the
    // same error, a source that is a multicast address or the unspecified one.
    void MulticastSourcesSet(std::vector<std::string> sources)
    {
        this->RequireSession();
        auto parsed = Detail::ParseSources<Family>(sources);
        this->getClient().template send<typename Wire::ScheduleSetSourceList>(this->getRemoteId(), std::move(parsed));
        fSources = std::move(sources);
    }

protected:
    // Sends "<area>.CreateIPMulticastListenSchedule" with the session's id,
    // then the first filter (Exclude).
    template <typename Session>
    MulticastListenSchedule(Session& session, const char* objectName)
        : MulticastSchedule<Self>(
              session, session.getClient().template send<typename Wire::CreateListenSchedule>(session.getRemoteId()),
              objectName)
    {
        try {
            SourceFilterSet(MulticastSourceFilter::Exclude);
        } catch (...) {
            Detail::SendScheduleDestroy(this->getClient(), this->getRemoteId());
            throw;
        }
    }

private:
    MulticastSourceFilter fFilter = MulticastSourceFilter::Exclude;
    std::vector<std::string> fSources;
};

namespace Detail {

// A new schedule of `type` for `session` when `type` is one of Accepted (each
// constructible from the session), its server object created; else
// TechnicalError "<className>::createSchedule did not implement: <type>",
// nothing made.
template <typename... Accepted, typename Session>
Schedule* MakeMulticastSchedule(Session& session, const std::type_info& type, const char* className)
{
    Schedule* made = nullptr;
    [[maybe_unused]] const bool found = ((type == typeid(Accepted) && (made = new Accepted(session))) || ...);
    if (made == nullptr) {
        const char* name = type.name();
        if (*name == '*') {
            ++name;
        }
        throw TechnicalError(std::string(className) + "::createSchedule did not implement: " + Demangle(name));
    }
    return made;
}

} // namespace Detail

} // namespace API
