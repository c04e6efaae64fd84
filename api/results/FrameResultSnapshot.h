#pragma once

// The transmit counters of one frame since counting began, as the server last
// reported them, as Frame.ResultGet returns them. Refresh, or
// Burstmill.ResultsRefresh with the other results of its server, fetches them
// anew.
//
// Fetched by "Frame.GetCumulativeSnapshot", alone or batched with the other
// frame snapshots of the server. When a record lacks the interval duration, the
// frame's history supplies it (and is created for that if the frame has none
// yet). Behaviour and errors: api/core/CounterResultSnapshot.h.
//
// Created by Frame::ResultGet (the constructor refreshes once and throws what
// that refresh throws); owned by the frame, which outlives it.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "communication/commands/FrameResults.h"

namespace API {

class FrameResultSnapshot
    : public CounterResultSnapshot<FrameResultSnapshot, Korbalux::Communication::Frame::Results::GetCounters,
                                   ResultCounters>,
      public proxy::Proxiable<FrameResultSnapshot> {
public:
    // `owner`: a port stream's frame or a Roamling stream's.
    explicit FrameResultSnapshot(Owner& owner);
    ~FrameResultSnapshot() override;
};

} // namespace API
