#pragma once

// Receive accounting: what each port received, by the receive line of its
// traffic interface (sim/traffic/ReceiveLine.h), which counts in closed form
// where no frame waits and frame by frame where frames queue for the line.
// A run is taken in when it starts and ended when it is replaced or its stream
// goes; its frames count at the moments they arrive, also those still on their
// way when it ended. A port's counters at a past moment count what had
// arrived by then, as far back as a reader may still ask (the reach, which
// the port's results tell); what lies before is folded away into totals.
//
// Threads: the server's loop thread only.

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/traffic/Counters.h"
#include "sim/traffic/ReceiveLine.h"
#include "sim/traffic/SendPlan.h"

namespace sim::traffic {

class ReceiveAccounting {
public:
    // `objects` holds the ports and their interfaces; it outlives this.
    // `queueBytes`: the size of each line's egress queue.
    ReceiveAccounting(const ObjectTable& objects, long long queueBytes) : objects_(objects), queueBytes_(queueBytes) {}

    // Tells, per port, the earliest moment a reader may still ask its counters
    // or its times and sizes for; without it, everything is kept.
    void setReach(ReceiveLine::Reach reach) { reach_ = std::move(reach); }

    // Takes in a run that starts at `nowNs`: its frames reach the lines of the
    // ports its frame templates reach. `counted`: a stream's, which the ports'
    // counters count; any run's frames take the lines.
    void addRun(const std::shared_ptr<const StreamRun>& run, bool counted, long long nowNs);
    // The run sends nothing after `nowNs` (it is replaced, or its sender
    // went); what is on its way still arrives.
    void endRun(const StreamRun& run, long long nowNs);
    // The traffic interfaces whose lines the run takes, while it runs; none
    // once it ended.
    std::vector<Korbalux::RPC::RemoteId> interfacesOf(const StreamRun& run) const;

    // What the port received since its counters were last reset (or since the
    // server started), by `atNs`, at or before the server's clock. A moment
    // before that reset reads as nothing received.
    RxCounters counters(const Korbalux::RPC::RemoteId& port, long long atNs) const;
    // The times and sizes of what arrived at the port after `afterNs` and by
    // `byNs`, since its counters were last reset.
    RxExtremes extremes(const Korbalux::RPC::RemoteId& port, long long afterNs, long long byNs) const;
    // Counting starts again from `nowNs`. Frames still on their way then count
    // when they arrive, one arriving at `nowNs` itself where its run started
    // after the reset.
    void reset(const Korbalux::RPC::RemoteId& port, long long nowNs);
    // When the port's counters were last reset; -1 when never.
    long long lastResetNs(const Korbalux::RPC::RemoteId& port) const;
    // The port goes at `nowNs`.
    void portGone(const Korbalux::RPC::RemoteId& port, long long nowNs);

    // The line the port takes frames in by, the port joining it when new;
    // none for a receiver that is no port (a device).
    ReceiveLine* lineOf(const Korbalux::RPC::RemoteId& port) const;

private:
    struct Place {
        ReceiveLine* line = nullptr;
        Slot slot = 0;
    };
    // The port's line and slot; none for a receiver that is no port.
    const Place* placeOf(const Korbalux::RPC::RemoteId& port) const;

    const ObjectTable& objects_;
    const long long queueBytes_;
    ReceiveLine::Reach reach_;
    // Lines by traffic interface, and the ports' places on them, made as
    // runs and readers first name them.
    mutable std::map<Korbalux::RPC::RemoteId, std::unique_ptr<ReceiveLine>> lines_;
    mutable std::map<Korbalux::RPC::RemoteId, Place> places_;
    // The lines each running run reaches, to end it there.
    std::unordered_map<const StreamRun*, std::vector<ReceiveLine*>> runLines_;
    // Per port, the latest reset of its receive counters: when, and the total
    // received by then, which later totals are counted from.
    struct ReceiveReset {
        long long atNs = 0;
        // The times and sizes count what arrived after then: the moment
        // before the reset's where nothing had arrived at it by the reset.
        long long countsAfterNs = 0;
        RxCounters received;
    };
    std::map<Korbalux::RPC::RemoteId, ReceiveReset> resets_;
};

} // namespace sim::traffic
