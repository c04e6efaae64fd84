// Schedules and schedule groups. The concrete schedules are created by the
// families of their owners (multicast sessions, HTTP clients); here they are
// configured, prepared, started, stopped and destroyed, singly or as a group.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/Schedulable.h"
#include "sim/objects/ScheduleObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// Every member is looked up before any changes: a group naming one unknown
// member changes nothing. Members act in the order they were made, whatever
// the order the request names them in: a client names them in an order of its
// own (its objects' addresses, which change from run to run), and where
// members compete (streams for their interface's speed) the same script must
// see the same one refused every time.
std::vector<Schedulable*> GroupMembers(SimState& state, const std::vector<RemoteId>& ids)
{
    std::vector<std::pair<std::uint64_t, Schedulable*>> found;
    found.reserve(ids.size());
    for (const RemoteId& id : ids) {
        SimObject& object = state.objects().get<SimObject>(id);
        auto* member = dynamic_cast<Schedulable*>(&object);
        if (member == nullptr) {
            throw std::runtime_error("Object cannot be scheduled: " + id.toString());
        }
        found.emplace_back(object.serial(), member);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Schedulable*> members;
    members.reserve(found.size());
    for (const auto& entry : found) {
        members.push_back(entry.second);
    }
    return members;
}

} // namespace

void RegisterScheduleCommands(CommandTable& table)
{
    table.addFieldSet<wire::Schedule::SetInitialTimeToWait, ScheduleObject>(
        &ScheduleObject::initialTimeToWaitNs, [](const ScheduleObject& schedule, long long waitNs) {
            if (waitNs < 0) {
                throw Korbalux::Communication::InvalidConfig(waitNs);
            }
            if (schedule.state == ScheduleObject::State::Started) {
                throw Korbalux::Communication::ConfigAttemptedDuringRun();
            }
        });
    table.add<wire::Schedule::Prepare>(
        [](CommandContext& context, const RemoteId& id) { context.state.objects().get<ScheduleObject>(id).prepare(); });
    // A started schedule may belong to a family that acts on the traffic
    // engine's clock (multicast memberships).
    table.add<wire::Schedule::Start>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<ScheduleObject>(id).start(context.state.clock().nowNs());
        context.state.traffic().wakeScheduledSenders();
    });
    table.add<wire::Schedule::Stop>(
        [](CommandContext& context, const RemoteId& id) { context.state.objects().get<ScheduleObject>(id).stop(); });
    table.add<wire::Schedule::Destroy>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<ScheduleObject>(id);
        context.state.objects().destroy(id);
    });

    table.add<wire::ScheduleGroup::Prepare>([](CommandContext& context, const std::vector<RemoteId>& ids) {
        for (Schedulable* member : GroupMembers(context.state, ids)) {
            member->prepare();
        }
    });
    table.add<wire::ScheduleGroup::Start>([](CommandContext& context, const std::vector<RemoteId>& ids) {
        const long long nowNs = context.state.clock().nowNs();
        for (Schedulable* member : GroupMembers(context.state, ids)) {
            member->start(nowNs);
        }
        context.state.traffic().wakeScheduledSenders();
    });
    table.add<wire::ScheduleGroup::Stop>([](CommandContext& context, const std::vector<RemoteId>& ids) {
        for (Schedulable* member : GroupMembers(context.state, ids)) {
            member->stop();
        }
    });
}

} // namespace sim
