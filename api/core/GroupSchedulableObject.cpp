/*
 * Keeps an object's one recorded group and that group's referrers in step: each change made here
 * to scheduleGroup_ is paired with AddReferrer or RemoveReferrer.
 */
#include "api/core/GroupSchedulableObject.h"

#include "api/core/ScheduleGroup.h"

namespace API {

GroupSchedulableObject::~GroupSchedulableObject()
{
    // The loop walks listedBy_ itself, so ForgetMember must not change that vector.
    for (ScheduleGroup* group : listedBy_) {
        group->ForgetMember(*this);
    }
    if (scheduleGroup_ != nullptr) {
        scheduleGroup_->RemoveReferrer(*this);
    }
}

void GroupSchedulableObject::SetScheduleGroup(ScheduleGroup& group)
{
    if (scheduleGroup_ == &group) {
        return;
    }
    if (scheduleGroup_ != nullptr) {
        scheduleGroup_->MembersRemove(*this);
        // MembersRemove clears the back-reference only of a listed member.
        UnsetScheduleGroup();
    }
    // Registered first: if this throws, scheduleGroup_ stays null.
    group.AddReferrer(*this);
    scheduleGroup_ = &group;
}

void GroupSchedulableObject::UnsetScheduleGroup()
{
    if (scheduleGroup_ != nullptr) {
        scheduleGroup_->RemoveReferrer(*this);
        scheduleGroup_ = nullptr;
    }
}

} // namespace API
