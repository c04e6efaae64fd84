// Timed actions on traffic servers: schedules, the objects that own them, and
// schedule groups that prepare, start and stop many members at once.

// A schedule and a schedulable object know their server only as the framework's
// abstract connection; scripts get the connection object itself, found by a
// checked cast rather than by reinterpreting the address.
%extend API::SchedulableObject {
    API::BurstmillServer* ServerGet() { return dynamic_cast<API::BurstmillServer*>($self->ServerGet()); }
}
%extend API::Schedule {
    API::BurstmillServer* ServerGet() { return dynamic_cast<API::BurstmillServer*>($self->ServerGet()); }
}

// A schedulable object's schedules, each in its own class where the module
// publishes it (an HTTP client's page-request schedule is an
// HTTPScheduleRequestPage); the list is still a ScheduleList.
%typemap(out, noblock=1) std::vector< API::Schedule * > ScheduleGet {
    $result = bmpy::ObjectsToPython< API::Schedule >($1, $descriptor(API::Schedule *),
                                                     $descriptor(bmpy::CheckedHandle *), true);
}

// A group lists its members (streams) as AbstractObject; scripts get each in
// its own class, so that its methods are there to call.
%typemap(out, noblock=1) std::vector< API::AbstractObject * > MembersGet {
    $result = bmpy::ObjectsToPython< API::AbstractObject >($1, $descriptor(API::AbstractObject *),
                                                           $descriptor(bmpy::CheckedHandle *), true);
}

namespace API {
enum class ScheduleGroupStatus { Configuration = 0, Prepared = 1, Started = 2, Stopped = 3, Error = 4 };
std::string ConvertScheduleGroupStatusToString(ScheduleGroupStatus status);

class ScheduleGroup;
class Schedule;

class GroupSchedulableObject {
public:
    void SetScheduleGroup(ScheduleGroup& group);
    void UnsetScheduleGroup();
};

class SchedulableObject : public AbstractObject {
public:
    void ScheduleStart();
    void ScheduleStop();
    void ScheduleRemove(Schedule& schedule);
    void ScheduleRemoveAll();
    std::vector<Schedule*> ScheduleGet();
};

class Schedule : public AbstractObject, public GroupSchedulableObject {
public:
    SchedulableObject* GetSchedulableObject();
    long long InitialTimeToWaitGet() const;
    void InitialTimeToWaitSet(long long initialTimeToWaitNs);
    void Prepare();
    void Start();
    void Stop();
};

class ScheduleGroup : public AbstractObject {
public:
    void MembersAdd(GroupSchedulableObject& member);
    void MembersRemove(GroupSchedulableObject& member);
    void MembersClear();
    std::vector<AbstractObject*> MembersGet() const;
    long long MembersLengthGet() const;
    ScheduleGroupStatus StatusGet() const;
    void Prepare();
    void Start();
    void Stop();
};
}

// The root object's group and bulk operations on schedules. Scripts start and
// stop schedules in bulk through the root only, which groups them by server;
// the connections' own SchedulesStart and SchedulesStop serve the root.
%extend API::Burstmill {
    API::ScheduleGroup* ScheduleGroupCreate() { return $self->ScheduleGroupCreate(); }
    std::vector<API::ScheduleGroup*> ScheduleGroupGet() { return $self->ScheduleGroupGet(); }
    void SchedulesStart(const std::vector<API::Schedule*>& schedules) { $self->SchedulesStart(schedules); }
    void SchedulesStop(const std::vector<API::Schedule*>& schedules) { $self->SchedulesStop(schedules); }
}
