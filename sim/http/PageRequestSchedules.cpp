/*
 * Starts scheduled page requests in the order their schedules fire. The state's PageRequestFirings
 * holds the earliest firing known: starting a schedule can lower it, and DueRequests rewrites it
 * as it works. Constructing DueRequests collects what is due; nextNs() then tells the next moment
 * and startNext() handles all schedules of that moment together.
 */
#include "sim/http/PageRequestSchedules.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "communication/commands/HTTPCommands.h"
#include "sim/SimState.h"
#include "sim/http/HttpObjects.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

PageRequestSchedule::PageRequestSchedule(SimState& state, Korbalux::RPC::RemoteId client)
    : ScheduleObject(std::move(client)), state_(state)
{
}

void PageRequestSchedule::start(long long nowNs)
{
    // Starting a schedule that is already started does not count as another start.
    if (state != State::Started) {
        ++starts_;
    }
    ScheduleObject::start(nowNs);
    PageRequestFirings& firings = state_.family<PageRequestFirings>();
    // The minimum only lowers the mark. After a restart to a later time it may be too early, which
    // costs a search but misses no firing.
    firings.nextNs = std::min(firings.nextNs, *firesAtNs());
}

std::optional<long long> PageRequestSchedule::firesAtNs() const
{
    if (state != State::Started) {
        return std::nullopt;
    }
    // A wait beyond the clock's range never comes.
    return traffic::Clamp(traffic::Wide(startedAtNs) + initialTimeToWaitNs);
}

bool PageRequestsDue(SimState& state, long long nowNs) { return state.family<PageRequestFirings>().nextNs <= nowNs; }

DueRequests::DueRequests(SimState& state, long long untilNs) : state_(state)
{
    // Nothing fires before the earliest firing known: no need to look.
    if (!PageRequestsDue(state, untilNs)) {
        return;
    }
    for (PageRequestSchedule* schedule : state.objects().all<PageRequestSchedule>()) {
        if (schedule->due(untilNs)) {
            due_.push_back({*schedule->firesAtNs(), schedule});
        } else if (const std::optional<long long> firesNs = schedule->firesAtNs(); firesNs && *firesNs > untilNs) {
            laterNs_ = std::min(laterNs_, *firesNs);
        }
    }
    std::stable_sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) { return a.atNs < b.atNs; });
    noteNext();
}

std::optional<long long> DueRequests::nextNs() const
{
    return next_ < due_.size() ? std::optional(due_[next_].atNs) : std::nullopt;
}

void DueRequests::startNext()
{
    // Throws std::out_of_range when nothing is left, so nextNs() must have a value before this is
    // called.
    const long long atNs = due_.at(next_).atNs;
    for (; next_ < due_.size() && due_[next_].atNs == atNs; ++next_) {
        PageRequestSchedule& schedule = *due_[next_].schedule;
        schedule.acted();
        auto* client = state_.objects().find<HttpClientObject>(schedule.owner.value_or(schedule.id()));
        const bool scheduled =
            client != nullptr &&
            client->startType == static_cast<std::int32_t>(Korbalux::Communication::HTTP::RequestStartType::Scheduled);
        // A failure kept from before blocks the start, so it is not overwritten.
        if (!scheduled || client->startFailure) {
            continue;
        }
        try {
            StartHttpRequest(state_, *client, atNs);
        } catch (...) {
            // Kept on the client instead of leaving the loop, so the other requests of this moment
            // still start.
            client->startFailure = std::current_exception();
        }
    }
    noteNext();
}

void DueRequests::noteNext()
{
    const std::optional<long long> next = nextNs();
    // With firings due at 10, 10 and 25 and a later one at 40, the mark goes from 10 to 25 to 40.
    state_.family<PageRequestFirings>().nextNs = next ? std::min(*next, laterNs_) : laterNs_;
}

} // namespace sim
