#pragma once

// Receive accounting: what each port received, counted from the send plans in
// closed form (sim/traffic/Delivery.h) rather than packet by packet, so that a
// port's counters cost the same at any rate. A run that ends or is replaced
// hands what it delivered over, so that counts outlive their streams; the
// run itself is kept for the times and sizes of its arrivals until the port's
// counters are reset (or the port goes), so a port that hears many runs and is
// never reset keeps them all.
//
// Threads: the server's loop thread only.

#include <map>
#include <memory>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/traffic/Counters.h"
#include "sim/traffic/SendPlan.h"

namespace sim::traffic {

class ReceiveAccounting {
public:
    // `objects` holds the streams whose current runs are counted; it outlives this.
    explicit ReceiveAccounting(const ObjectTable& objects) : objects_(objects) {}

    // What the port received since its counters were last reset (or since the
    // server started). A moment before that reset reads as nothing received.
    RxCounters counters(const Korbalux::RPC::RemoteId& port, long long nowNs) const;
    // The times and sizes of what arrived at the port after `afterNs` and by
    // `byNs`, since its counters were last reset.
    RxExtremes extremes(const Korbalux::RPC::RemoteId& port, long long afterNs, long long byNs) const;
    // Counting starts again from `nowNs`. Frames still on the wire then count
    // when they arrive.
    void reset(const Korbalux::RPC::RemoteId& port, long long nowNs);
    // When the port's counters were last reset; -1 when never.
    long long lastResetNs(const Korbalux::RPC::RemoteId& port) const;
    void portGone(const Korbalux::RPC::RemoteId& port)
    {
        resets_.erase(port);
        settledRuns_.erase(port);
    }

    // Keeps what `run` delivered by `nowNs`, and what is on the wire then, for
    // its receivers: the run ends or is replaced.
    void settle(const std::shared_ptr<const StreamRun>& run, long long nowNs);

private:
    // Everything the port received by `nowNs`, resets ignored.
    RxCounters receivedInTotal(const Korbalux::RPC::RemoteId& port, long long nowNs) const;

    const ObjectTable& objects_;
    // Receptions of runs that ended or were replaced, per port.
    std::map<Korbalux::RPC::RemoteId, RxCounters> settled_;
    // Runs that ended or were replaced since the port's latest reset, with
    // when they stopped sending.
    struct SettledRun {
        std::shared_ptr<const StreamRun> run;
        long long untilNs = 0;
    };
    std::map<Korbalux::RPC::RemoteId, std::vector<SettledRun>> settledRuns_;
    // Per port, the latest reset of its receive counters: when, and the total
    // received by then, which later totals are counted from.
    struct ReceiveReset {
        long long atNs = 0;
        RxCounters received;
    };
    std::map<Korbalux::RPC::RemoteId, ReceiveReset> resets_;
};

} // namespace sim::traffic
