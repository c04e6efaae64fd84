#pragma once

// The counters of one out-of-sequence analyser since counting began, as the
// server last reported them, as OutOfSequence.ResultGet returns them. Refresh,
// or Burstmill.ResultsRefresh with the other results of its server, fetches
// them anew.
//
// The cumulative counters of one out-of-sequence analyser, as its server last
// reported them ("OutOfSequence.GetCounters", alone or batched with the other
// out-of-sequence snapshots of the server). When a record lacks the interval
// duration, the analyser's history supplies it (and is created for that if the
// analyser has none yet). Behaviour and errors: api/core/CounterResultSnapshot.h
// and api/results/OutOfSequenceCounters.h.
//
// Created by OutOfSequence::ResultGet (the constructor refreshes once and throws
// what that refresh throws); owned by the analyser, which outlives it.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/results/OutOfSequenceCounters.h"
#include "communication/commands/OutOfSequenceResults.h"

namespace API {

class OutOfSequenceResultSnapshot
    : public CounterResultSnapshot<OutOfSequenceResultSnapshot,
                                   Korbalux::Communication::OutOfSequence::Results::GetCounters, ResultOutOfSequence>,
      public proxy::Proxiable<OutOfSequenceResultSnapshot> {
public:
    // `owner`: the port's out-of-sequence analyser.
    explicit OutOfSequenceResultSnapshot(Owner& owner);
    ~OutOfSequenceResultSnapshot() override;
};

} // namespace API
