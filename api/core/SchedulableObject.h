#pragma once

// Objects on whose behalf a traffic server runs timed actions (schedules): IGMP
// member sessions, MLD listener sessions, HTTP clients. A SchedulableObject owns
// its schedules and drives them one blocking request at a time.
//
// Threads: the API thread only.

#include <string>
#include <typeinfo>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"
#include "rpc/ClientObject.h"

namespace API {

class Schedule;

// The traffic-server connection as the object framework sees it: the ancestor
// whose client every object of its branch sends through. API::BurstmillServer
// derives from it; the framework needs nothing else of that class.
class AbstractBurstmillServer : public virtual Korbalux::RPC::ClientGetter {
public:
    ~AbstractBurstmillServer() override = default;
};

namespace Detail {

// The nearest ancestor of `object` (the object itself excluded) that is a
// traffic-server connection. Walks the tree on every call. Throws
// std::runtime_error "There is no server" when the chain ends without one.
AbstractBurstmillServer* BurstmillServerAbove(AbstractObject& object);

} // namespace Detail

// What has schedules (IGMP member sessions, MLD listener sessions, HTTP
// clients): timed actions the traffic server performs on its behalf, each after
// its initial wait once started. ScheduleGet lists them.
//
// getClient() comes from the derived class's Korbalux::RPC::ClientObject<T>.
class SchedulableObject : public AbstractObject, public virtual Korbalux::RPC::ClientGetter {
public:
    SchedulableObject(AbstractObject& parent, const std::string& objectName);
    // Drops the schedules still owned, each sending "Schedule.Destroy".
    ~SchedulableObject() override;

    bool Initialize() override;
    // Drops every schedule, first to last (each sends "Schedule.Destroy" without
    // waiting), then finalises the base.
    bool Finalize() override;

    // Start() of each schedule in list order, each waiting for its reply. The
    // first failure ends the loop and propagates; schedules already started
    // stay so. The list is read afresh after each schedule.
    virtual void ScheduleStart();
    // Stop() of each schedule in list order, each waiting for its reply. The
    // first failure ends the loop and propagates; schedules already stopped
    // stay so. The list is read afresh after each schedule.
    virtual void ScheduleStop();
    // Drops this very schedule (finalised and deleted); a schedule of another
    // owner is ignored.
    virtual void ScheduleRemove(Schedule& schedule);
    // Drops every schedule in list order.
    virtual void ScheduleRemoveAll();
    // The owned schedules in the order they were added; not owning. Sends nothing.
    virtual std::vector<Schedule*> ScheduleGet();

    // The traffic server this object belongs to (the one its port is on),
    // looked up anew on every call; sends nothing.
    virtual AbstractBurstmillServer* ServerGet();

    // A new, not yet owned schedule of the concrete class `type`, its server-side
    // object already created; the caller hands it to addSchedule. A type the
    // class does not offer throws an exception of the implementing class.
    virtual Schedule* createSchedule(const std::type_info& type) = 0;

    // Takes ownership of `schedule`, initialises it and appends it; returns it.
    // When Initialize throws, the schedule is finalised (sending
    // "Schedule.Destroy") and deleted, the list is unchanged and the exception
    // propagates. A null pointer throws std::runtime_error.
    Schedule* addSchedule(Schedule* schedule);

private:
    std::vector<ChildObject<Schedule>> schedules_;
};

} // namespace API
