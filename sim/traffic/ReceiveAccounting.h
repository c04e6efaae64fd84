#pragma once

// Receive accounting: what each port received, counted from the send plans in
// closed form (sim/traffic/Delivery.h) rather than packet by packet, so that a
// port's counters cost the same at any rate. A run that ends or is replaced
// hands what it delivered over, so that counts outlive their streams.
//
// Threads: the server's loop thread only.

#include <map>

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
    // Counting starts again from `nowNs`. Frames still on the wire then count
    // when they arrive.
    void reset(const Korbalux::RPC::RemoteId& port, long long nowNs);
    // When the port's counters were last reset; -1 when never.
    long long lastResetNs(const Korbalux::RPC::RemoteId& port) const;
    void portGone(const Korbalux::RPC::RemoteId& port) { resets_.erase(port); }

    // Keeps what `run` delivered by `nowNs`, and what is on the wire then, for
    // its receivers: the run ends or is replaced.
    void settle(const StreamRun& run, long long nowNs);

private:
    // Everything the port received by `nowNs`, resets ignored.
    RxCounters receivedInTotal(const Korbalux::RPC::RemoteId& port, long long nowNs) const;

    const ObjectTable& objects_;
    // Receptions of runs that ended or were replaced, per port.
    std::map<Korbalux::RPC::RemoteId, RxCounters> settled_;
    // Per port, the latest reset of its receive counters: when, and the total
    // received by then, which later totals are counted from.
    struct ReceiveReset {
        long long atNs = 0;
        RxCounters received;
    };
    std::map<Korbalux::RPC::RemoteId, ReceiveReset> resets_;
};

} // namespace sim::traffic
