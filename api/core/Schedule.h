#pragma once

// A schedule: one timed action on a traffic server (an IGMP join, an HTTP page
// request, ...), as its object's ScheduleGet lists it. Once started, the server
// waits the schedule's initial time (InitialTimeToWaitSet) and then performs
// the action; a script prepares, starts and stops it alone, with
// Burstmill.SchedulesStart, or in a schedule group.
//
// The client-side handle of one timed action on a traffic server.
//
// A schedule is owned by exactly one SchedulableObject (its tree parent too),
// through a ChildObject<Schedule>; dropping that handle sends "Schedule.Destroy"
// and deletes it. Its owner and server pointers are not owning. It may also be a
// member of schedule groups, which it leaves when it is destroyed.
//
// Every request goes through getClient() with getRemoteId(), both supplied by
// ScheduleHelper<T>. Requests wait without a time limit; a remote error, and a
// reply that cannot be decoded (any result code other than 100 or 101 among
// them), surface as the connection's translated API exception.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/GroupSchedulableObject.h"
#include "api/core/Proxy.h"
#include "api/core/SchedulableObject.h"
#include "rpc/ClientObject.h"
#include "rpc/RemoteId.h"

namespace API {

class Schedule : public AbstractObject,
                 public GroupSchedulableObject,
                 public virtual Korbalux::RPC::ClientGetter,
                 public virtual Korbalux::RPC::RemoteIdGetter {
public:
    ~Schedule() override;

    // The object the schedule starts and stops (a stream, an HTTP client, a
    // multicast session, ...); sends nothing.
    SchedulableObject* GetSchedulableObject() noexcept { return &owner_; }
    const SchedulableObject* GetSchedulableObject() const noexcept { return &owner_; }

    // The owner's traffic server as it was when the schedule was built.
    AbstractBurstmillServer* ServerGet() const noexcept { return server_; }

    // The last wait the server accepted, in ns; 0 until then. No request.
    long long InitialTimeToWaitGet() const noexcept { return initialTimeToWaitNs_; }
    // "Schedule.SetInitialTimeToWait"; the kept value changes only when the server
    // accepted it.
    void InitialTimeToWaitSet(long long initialTimeToWaitNs);

    // Has the server make the schedule ready to start ("Schedule.Prepare") and
    // waits for its answer; the client keeps no run state and leaves every
    // check to the server.
    void Prepare();
    // Has the server start the schedule ("Schedule.Start"): its object starts
    // once the initial time to wait has passed. Waits for the server's answer,
    // not for the object to start.
    void Start();
    // Has the server stop the schedule and its object ("Schedule.Stop"), and
    // waits for its answer.
    void Stop();

    bool Initialize() override;
    // Description attribute "InitialTimeToWait" (a duration text).
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Schedule.Destroy" without waiting; never fails.
    bool Finalize() override;

protected:
    // The owner becomes the tree parent. Looks the owner's server up once
    // (SchedulableObject::ServerGet), whose "There is no server" aborts the
    // construction. Sends nothing.
    Schedule(SchedulableObject& owner, const std::string& objectName);

private:
    SchedulableObject& owner_;
    AbstractBurstmillServer* const server_;
    long long initialTimeToWaitNs_ = 0;
};

namespace Detail {

// "Schedule.Destroy" for `id` through `client`, without waiting; never fails.
void SendScheduleDestroy(Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& id) noexcept;

} // namespace Detail

// The base of every concrete schedule T. T's constructor creates the server-side
// object on the owner's client with the owner's RemoteId and passes the new id
// here. When the construction fails after that (the owner has no server), the
// new server-side object is destroyed again before the error propagates.
template <typename T>
class ScheduleHelper : public Schedule, public Korbalux::RPC::ClientObject<T>, public proxy::Proxiable<T> {
protected:
    ScheduleHelper(SchedulableObject& owner, const Korbalux::RPC::RemoteId& id, const std::string& objectName)
    try : Schedule(owner, objectName), Korbalux
        ::RPC::ClientObject<T>(owner.getClient(), id) {}
    catch (...) {
        Detail::SendScheduleDestroy(owner.getClient(), id);
    }
};

} // namespace API
