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

long long ReceiveAccounting::lastResetNs(const RemoteId& port) const
{
    const auto found = resets_.find(port);
    return found == resets_.end() ? -1 : found->second.atNs;
}

void ReceiveAccounting::reset(const RemoteId& port, long long nowNs)
{
    resets_[port] = ReceiveReset{nowNs, receivedInTotal(port, nowNs)};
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
                counters += AsCounters(frame, Deliveries(*run, index, until, nowNs));
            }
        }
    }
    return counters;
}

void ReceiveAccounting::settle(const StreamRun& run, long long now)
{
    const long long until = run.stopNs ? std::min(now, *run.stopNs) : now;
    for (std::size_t index = 0; index < run.frames.size(); ++index) {
        const PlannedFrame& frame = *run.frames[index];
        if (frame.receivers.empty()) {
            continue;
        }
        // What is on the wire when the run ends still arrives.
        const RxCounters counters = AsCounters(frame, Deliveries(run, index, until, Wide(until) + (Wide(1) << 100)));
        for (const RemoteId& port : frame.receivers) {
            settled_[port] += counters;
        }
    }
}

} // namespace sim::traffic
