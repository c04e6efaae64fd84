#pragma once

// What can join a schedule group (ScheduleGroup.MembersAdd): streams, HTTP
// clients and schedules, prepared, started and stopped with the group's other
// members.
//
// The member side of schedule groups (ScheduleGroup.h): schedules, streams and
// HTTP clients derive from GroupSchedulableObject.
//
// Membership is two-way. A group lists its members, and each member knows the
// groups that list it, so that a member destroyed while in a group leaves it and
// no group ever holds a dangling member. Separately, a member carries one
// back-reference to a group, written only by SetScheduleGroup.
//
// A class derived from GroupSchedulableObject must also derive from
// API::AbstractObject and from Korbalux::RPC::RemoteIdGetter (through its
// Korbalux::RPC::ClientObject<T>), which is what a group reads of its members.
//
// Threads: the API thread only.

#include <vector>

namespace API {

class ScheduleGroup;

// Which of a group's member lists an object belongs to; None for objects that no
// group accepts (the streams of a Roamling).
enum class GroupMemberKind {
    None,
    Stream,
    HTTPClient,
    Schedule,
};

class GroupSchedulableObject {
public:
    // Leaves every group that lists this object and every group it refers to.
    virtual ~GroupSchedulableObject();
    GroupSchedulableObject(const GroupSchedulableObject&) = delete;
    GroupSchedulableObject& operator=(const GroupSchedulableObject&) = delete;

    // Nothing when `group` is the one recorded. Otherwise takes this object out of
    // the recorded group's members (MembersRemove), then records `group`, without
    // making it a member there.
    void SetScheduleGroup(ScheduleGroup& group);
    // Forgets the recorded group; membership is not touched.
    void UnsetScheduleGroup();

    GroupMemberKind GroupMemberKindGet() const noexcept { return kind_; }

protected:
    explicit GroupSchedulableObject(GroupMemberKind kind = GroupMemberKind::None) noexcept : kind_(kind) {}

    // The recorded group, null when none.
    ScheduleGroup* ScheduleGroupGet() const noexcept { return scheduleGroup_; }

private:
    friend class ScheduleGroup;

    const GroupMemberKind kind_;
    ScheduleGroup* scheduleGroup_ = nullptr;
    // The groups whose member lists hold this object; few, so a vector.
    std::vector<ScheduleGroup*> listedBy_;
};

} // namespace API
