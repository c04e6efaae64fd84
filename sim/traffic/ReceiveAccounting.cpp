#include "sim/traffic/ReceiveAccounting.h"

#include <algorithm>

#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/Delivery.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

RxCounters ReceiveAccounting::counters(const RemoteId& port, long long nowNs) const
{
    const auto reset = resets_.find(port);
    if (reset == resets_.end()) {
        return receivedInTotal(port, nowNs);
    }
    if (nowNs < reset->second.atNs) {
        return {};
    }
    RxCounters counters = receivedInTotal(port, nowNs);
    return counters -= reset->second.received;
}

RxExtremes ReceiveAccounting::extremes(const RemoteId& port, long long afterNs, long long byNs) const
{
    RxExtremes extremes;
    const Wide after = std::max<Wide>(afterNs, lastResetNs(port));
    auto take = [&](const StreamRun& run, long long untilNs) {
        for (std::size_t index = 0; index < run.frames.size(); ++index) {
            const PlannedFrame& frame = *run.frames[index];
            if (std::find(frame.receivers.begin(), frame.receivers.end(), port) != frame.receivers.end()) {
                (frame.broadcast ? extremes.broadcast : extremes.unicast)
                    .merge(HeardExtremes(run, index, untilNs, after, byNs, port, byNs));
            }
        }
    };
    if (const auto found = settledRuns_.find(port); found != settledRuns_.end()) {
        for (const SettledRun& settled : found->second) {
            take(*settled.run, std::min(settled.untilNs, byNs));
        }
    }
    for (const StreamObject* stream : objects_.all<StreamObject>()) {
        if (const StreamRun* run = stream->run.get()) {
            take(*run, run->stopNs ? std::min(byNs, *run->stopNs) : byNs);
        }
    }
    return extremes;
}

long long ReceiveAccounting::lastResetNs(const RemoteId& port) const
{
    const auto found = resets_.find(port);
    return found == resets_.end() ? -1 : found->second.atNs;
}

void ReceiveAccounting::reset(const RemoteId& port, long long nowNs)
{
    resets_[port] = ReceiveReset{nowNs, receivedInTotal(port, nowNs)};
    settledRuns_.erase(port);
}

RxCounters ReceiveAccounting::receivedInTotal(const RemoteId& port, long long nowNs) const
{
    RxCounters counters;
    if (const auto found = settled_.find(port); found != settled_.end()) {
        counters = found->second;
    }
    for (const StreamObject* stream : objects_.all<StreamObject>()) {
        const StreamRun* run = stream->run.get();
        if (run == nullptr) {
            continue;
        }
        const long long until = run->stopNs ? std::min(nowNs, *run->stopNs) : nowNs;
        for (std::size_t index = 0; index < run->frames.size(); ++index) {
            const PlannedFrame& frame = *run->frames[index];
            if (std::find(frame.receivers.begin(), frame.receivers.end(), port) != frame.receivers.end()) {
                counters += AsCounters(frame, Heard(*run, index, until, nowNs, port, nowNs));
            }
        }
    }
    return counters;
}

void ReceiveAccounting::settle(const std::shared_ptr<const StreamRun>& settled, long long now)
{
    const StreamRun& run = *settled;
    const long long until = run.stopNs ? std::min(now, *run.stopNs) : now;
    for (std::size_t index = 0; index < run.frames.size(); ++index) {
        const PlannedFrame& frame = *run.frames[index];
        if (frame.receivers.empty()) {
            continue;
        }
        // What is on the wire when the run ends still arrives (where heard:
        // listening as known now).
        for (const RemoteId& port : frame.receivers) {
            settled_[port] += AsCounters(frame, Heard(run, index, until, Wide(until) + (Wide(1) << 100), port, now));
            std::vector<SettledRun>& runs = settledRuns_[port];
            if (runs.empty() || runs.back().run != settled) {
                runs.push_back({settled, until});
            }
        }
    }
}

} // namespace sim::traffic
