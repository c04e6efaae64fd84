#include "api/core/SchedulableObject.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "api/core/Schedule.h"

namespace API {

namespace Detail {

AbstractBurstmillServer* BurstmillServerAbove(AbstractObject& object)
{
    for (AbstractObject* node = object.ParentGet(); node != nullptr; node = node->ParentGet()) {
        if (auto* server = dynamic_cast<AbstractBurstmillServer*>(node)) {
            return server;
        }
    }
    throw std::runtime_error("There is no server");
}

} // namespace Detail

namespace {

// Releases the handles one by one, first to last, so that the destroy commands
// leave in list order. The list is taken out first: a schedule's Finalize must
// not find itself still listed.
void DropInOrder(std::vector<ChildObject<Schedule>>& schedules)
{
    std::vector<ChildObject<Schedule>> dropped = std::exchange(schedules, {});
    for (ChildObject<Schedule>& handle : dropped) {
        handle = ChildObject<Schedule>();
    }
}

} // namespace

SchedulableObject::SchedulableObject(AbstractObject& parent, const std::string& objectName)
    : AbstractObject(parent, objectName)
{
}

SchedulableObject::~SchedulableObject() { DropInOrder(schedules_); }

bool SchedulableObject::Initialize() { return AbstractObject::Initialize(); }

bool SchedulableObject::Finalize()
{
    DropInOrder(schedules_);
    return AbstractObject::Finalize();
}

void SchedulableObject::ScheduleStart()
{
    for (std::size_t n = 0; n < schedules_.size(); ++n) {
        schedules_[n].Get()->Start();
    }
}

void SchedulableObject::ScheduleStop()
{
    for (std::size_t n = 0; n < schedules_.size(); ++n) {
        schedules_[n].Get()->Stop();
    }
}

void SchedulableObject::ScheduleRemove(Schedule& schedule)
{
    const auto entry = std::find_if(schedules_.begin(), schedules_.end(),
                                    [&](const ChildObject<Schedule>& handle) { return handle.Get() == &schedule; });
    if (entry == schedules_.end()) {
        return;
    }
    // Out of the list before it is finalised; dropped at the end of this scope.
    const ChildObject<Schedule> removed = std::move(*entry);
    schedules_.erase(entry);
}

void SchedulableObject::ScheduleRemoveAll() { DropInOrder(schedules_); }

std::vector<Schedule*> SchedulableObject::ScheduleGet()
{
    std::vector<Schedule*> schedules;
    schedules.reserve(schedules_.size());
    for (const ChildObject<Schedule>& handle : schedules_) {
        schedules.push_back(handle.Get());
    }
    return schedules;
}

AbstractBurstmillServer* SchedulableObject::ServerGet() { return Detail::BurstmillServerAbove(*this); }

Schedule* SchedulableObject::addSchedule(Schedule* schedule)
{
    ChildObject<Schedule> handle(schedule);
    handle.Get()->Initialize();
    schedules_.push_back(handle);
    return schedule;
}

} // namespace API
