#pragma once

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
#include "api/core/Proxy.h"
#include "communication/commands/StreamResults.h"

namespace API {

class Stream;
class StreamMobile;

class StreamResultSnapshot
    : public CounterResultSnapshot<StreamResultSnapshot, Korbalux::Communication::Stream::Results::GetCounters,
                                   ResultCounters>,
      public proxy::Proxiable<StreamResultSnapshot> {
public:
    explicit StreamResultSnapshot(Stream& owner);
    // The same for a Roamling's stream, on its Hubstead connection.
    explicit StreamResultSnapshot(StreamMobile& owner);
    ~StreamResultSnapshot() override;
};

} // namespace API
