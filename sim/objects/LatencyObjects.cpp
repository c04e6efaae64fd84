/*
 * Ties an analyser's arrival subscription to its lifetime and sorts each arrival into a measured
 * latency, also handed to the subclass through measured(), or an invalid count.
 */
#include "sim/objects/LatencyObjects.h"

#include <optional>
#include <utility>

namespace sim {

LatencyAnalyserObject::LatencyAnalyserObject(TrafficEngine& engine, Korbalux::RPC::RemoteId port)
    : port(std::move(port)), engine_(engine) {
    // The parameter was moved from, so this->port names the member.
    subscription_ =
        engine_.subscribeArrivals(this->port, [this](const Arrival& arrival) { arrived(arrival); });
}

LatencyAnalyserObject::~LatencyAnalyserObject() { engine_.unsubscribeArrivals(subscription_); }

void LatencyAnalyserObject::arrived(const Arrival& arrival) {
    const auto frameBytes = static_cast<std::int64_t>(arrival.bytes.size());
    const std::optional<long long> sentNs = rx::ReadTimeStamp(tag, arrival.bytes);
    // A stamp equal to the arrival time is valid and measures 0 ns.
    if (!sentNs || *sentNs > arrival.arrivalNs) {
        statistics.addInvalid(frameBytes, arrival.arrivalNs);
        return;
    }
    const long long latencyNs = arrival.arrivalNs - *sentNs;
    statistics.addMeasured(latencyNs, frameBytes, arrival.arrivalNs);
    measured(latencyNs);
}

void LatencyTrackerObject::clear() {
    LatencyAnalyserObject::clear();
    // Drops the counts but keeps the range.
    histogram = rx::LatencyHistogram(histogram.minimumNs(), histogram.maximumNs());
}

}  // namespace sim
