#pragma once

// The transmit counters of one stream since counting began, as the server last
// reported them, as Stream.ResultGet returns them. Refresh, or
// Burstmill.ResultsRefresh with the other results of its server, fetches them
// anew.
//
// The cumulative transmit counters of one stream, as its server last reported
// them ("Stream.GetCounters", alone or batched with the other stream snapshots of
// the server). When a record lacks the interval duration, the stream's
// history supplies it (and is created for that if the stream has none yet).
// Behaviour and errors: api/core/CounterResultSnapshot.h.
//
// Created by Stream::ResultGet (the constructor refreshes once and throws what
// that refresh throws); owned by the stream, which outlives it.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "communication/commands/StreamResults.h"

namespace API {

class StreamResultSnapshot
    : public CounterResultSnapshot<StreamResultSnapshot, Korbalux::Communication::Stream::Results::GetCounters,
                                   ResultCounters>,
      public proxy::Proxiable<StreamResultSnapshot> {
public:
    // `owner`: a port's stream or a Roamling's.
    explicit StreamResultSnapshot(Owner& owner);
    ~StreamResultSnapshot() override;
};

} // namespace API
