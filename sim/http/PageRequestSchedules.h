#pragma once

// The page-request schedules of the single-request HTTP clients (start type
// 2). A started schedule fires at its start plus its initial wait, and its
// client's request starts at that moment, planned with the network of that
// moment (sim/tcp/TcpPath.h). The lines' catch-up, which every command runs
// first (sim/http/HttpLineShares.h), starts the requests whose schedules
// fired by then, in the order they fired across clients, each where the
// sharing of the lines stands at its moment. A client that is not set to
// start by its schedule, or whose last scheduled start failed, starts
// nothing when its schedule fires. No command changes the network between a
// firing and the catch-up that starts its request, and the address caches
// answer by moment (sim/port/ResolutionCache.h), so whenever the catch-up
// runs, every request sees what its own moment saw.
//
// Threads: the server's loop thread only.

#include <climits>
#include <cstddef>
#include <optional>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/objects/ScheduleObject.h"

namespace sim {

class SimState;

// What the HTTP family keeps of its schedules (a family state of SimState):
// no request is due before nextNs, the earliest firing whose request has not
// started, as the last look at the schedules found it or a start since made
// it (the largest long long when none). A stop or a removal since leaves it
// lower than it need be, which only costs the next look.
struct PageRequestFirings {
    long long nextNs = LLONG_MAX;
};

// A client's page-request schedule ("HTTP.Client.CreatePageRequestSchedule").
class PageRequestSchedule : public ScheduleObject {
public:
    // `state` outlives the schedule.
    PageRequestSchedule(SimState& state, Korbalux::RPC::RemoteId client);

    // Starts it as any schedule; its client's request is due at its firing.
    void start(long long nowNs) override;

    // When it fires for its current start; none unless started.
    std::optional<long long> firesAtNs() const;
    // Whether its firing is due by `nowNs` and not acted on yet.
    bool due(long long nowNs) const { return hasFired(nowNs) && actedStart_ != starts_; }
    // Its firing for the current start was acted on: its request started, or
    // there was none to start.
    void acted() { actedStart_ = starts_; }

private:
    SimState& state_;
    // Its starts so far (a stop and a start at one moment make a new one),
    // and the one whose firing was acted on.
    long long starts_ = 0;
    long long actedStart_ = 0;
};

// Whether a request is due by `nowNs`: the catch-up has something to do.
bool PageRequestsDue(SimState& state, long long nowNs);

// The requests whose schedules fired by a moment and did not start them yet,
// in the order they start (at one moment, in the order the schedules were
// made). The schedules stay while the catch-up that reads them runs.
class DueRequests {
public:
    DueRequests(SimState& state, long long untilNs);

    // The moment the next of them starts at; none once all started.
    std::optional<long long> nextNs() const;
    // Starts those of that moment, each at it; a start refused is its
    // client's error (HttpClientObject::startFailure).
    void startNext();

private:
    struct Due {
        long long atNs;
        PageRequestSchedule* schedule;
    };

    // The earliest firing that is not due yet, for PageRequestFirings.
    void noteNext();

    SimState& state_;
    std::vector<Due> due_;
    std::size_t next_ = 0;
    long long laterNs_ = LLONG_MAX;
};

} // namespace sim
