#pragma once

// The simulator's receive engine: every receive analyser of a port (trigger,
// size distribution, out-of-sequence, latency) is an object of this kind, a
// child of its port. It subscribes to the packets that arrive at the port
// (sim/traffic/ArrivalFeed.h) from its creation until it goes, runs them
// through its BPF filter (judged once per distinct packet of a frame template,
// FilterVerdicts.h) and
// hands those that pass to onArrival. A new kind of analyser derives from this
// class and implements onArrival, clearCounters and counters.
//
// Counting is exact under the manual clock: a packet is handed over once, when
// the clock reaches its arrival.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/rx/FilterVerdicts.h"
#include "sim/rx/PacketFilter.h"
#include "sim/rx/ReceiveTally.h"
#include "sim/traffic/ArrivalFeed.h"

namespace sim {

class TrafficEngine;

class RxAnalyserObject : public SimObject {
public:
    // Subscribes to what arrives at `port` from now on; the filter starts empty
    // (every packet passes). `engine` outlives every object of the table.
    RxAnalyserObject(TrafficEngine& engine, Korbalux::RPC::RemoteId port);
    ~RxAnalyserObject() override;
    RxAnalyserObject(const RxAnalyserObject&) = delete;
    RxAnalyserObject& operator=(const RxAnalyserObject&) = delete;

    const Korbalux::RPC::RemoteId port;

    // Compiles and installs the filter; RefusedFilter (BadFilter) keeps the
    // previous one. Counters are not touched: that is each command's choice.
    void setFilter(const std::string& text);
    const std::string& filter() const { return filter_.text(); }
    // How many times the filter ran (once per distinct packet of a template and
    // run, FilterVerdicts.h).
    long long filterRuns() const { return verdicts_.judgements(); }

    // Called with the arrival time of every packet at the port before the
    // packet is judged, so that a history sampler can take the counters at the
    // interval boundaries that lie before it. One watcher; a new one replaces it.
    void watchArrivals(std::function<void(long long arrivalNs)> watcher) { watcher_ = std::move(watcher); }

    // Forgets everything counted; packets arriving from now on count. The
    // clears' watcher (a history's sampler, which keeps what its running
    // interval counted) is told first.
    void clear();
    // Called before every clear. One watcher; a new one replaces it.
    void watchClears(std::function<void()> watcher) { clearWatcher_ = std::move(watcher); }
    // The analyser's counters, for the control command "Sim.Rx.Counters".
    virtual NamedCounters counters() const = 0;

protected:
    // A packet that arrived at the port and passed the filter.
    virtual void onArrival(const Arrival& arrival) = 0;
    // What clear forgets.
    virtual void clearCounters() = 0;

private:
    void arrived(const Arrival& arrival);

    TrafficEngine& engine_;
    PacketFilter filter_{""};
    FilterVerdicts verdicts_;
    std::uint64_t subscription_ = 0;
    std::function<void(long long)> watcher_;
    std::function<void()> clearWatcher_;
};

} // namespace sim
