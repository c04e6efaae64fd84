#pragma once

// The latency analysers of a port: each hears every packet that arrives at
// its port (the receive hook of the traffic engine), keeps those its filter
// accepts, reads their time-stamp tag with its own tag settings and measures
// latency as arrival time minus tag time. A packet whose tag cannot be read,
// or whose time lies after its arrival, counts as invalid.
//
// Objects are children of their port and belong to its connection. The
// subscription to the port's arrivals ends with the object.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/rx/LatencyHistogram.h"
#include "sim/rx/LatencyStatistics.h"
#include "sim/rx/TimeStampTag.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

class LatencyAnalyserObject : public SimObject {
public:
    // `engine` outlives the object (both belong to the server state); the
    // subscription starts here and sees what arrives from now on.
    LatencyAnalyserObject(TrafficEngine& engine, Korbalux::RPC::RemoteId port);
    ~LatencyAnalyserObject() override;
    LatencyAnalyserObject(const LatencyAnalyserObject&) = delete;
    LatencyAnalyserObject& operator=(const LatencyAnalyserObject&) = delete;

    const Korbalux::RPC::RemoteId port;
    // As the client sent it; empty: every packet.
    std::string filter;
    rx::TimeStampTagSettings tag;
    rx::LatencyStatistics statistics;

    // Forgets what was counted.
    virtual void clear() { statistics = {}; }

protected:
    // A packet the filter accepted whose latency could be measured.
    virtual void measured(long long latencyNs) { (void)latencyNs; }

private:
    void arrived(const Arrival& arrival);

    TrafficEngine& engine_;
    std::uint64_t subscription_ = 0;
};

class LatencyBasicObject : public LatencyAnalyserObject {
public:
    static constexpr std::string_view kKind = "latency-basic";
    using LatencyAnalyserObject::LatencyAnalyserObject;
};

class LatencyTrackerObject : public LatencyAnalyserObject {
public:
    static constexpr std::string_view kKind = "latency-tracker";
    using LatencyAnalyserObject::LatencyAnalyserObject;

    // A new range starts an empty histogram; the statistics go on.
    rx::LatencyHistogram histogram;

    void clear() override;

protected:
    void measured(long long latencyNs) override { histogram.add(latencyNs); }
};

}  // namespace sim
