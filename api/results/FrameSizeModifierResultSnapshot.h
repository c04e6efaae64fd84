#pragma once

// The transmit counters of a frame's size modifier as the server last reported
// them, with the number of frames sent per frame size, as
// FrameSizeModifier.ResultGet returns them.
//
// "Frame.GetFrameSizeModifierResult" names the modifier's frame (the modifier
// has no id of its own); batched with the other size-modifier snapshots of the
// server. A record without the interval duration takes the frame history's
// sampling interval (creating that history when the frame has none). Behaviour
// and errors: api/core/CounterResultSnapshot.h.
//
// Created by FrameSizeModifier::ResultGet (the constructor refreshes once and
// throws what that refresh throws); owned by the modifier.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "communication/commands/FrameResults.h"

namespace API {

class FrameSizeModifierResultSnapshot
    : public CounterResultSnapshot<FrameSizeModifierResultSnapshot,
                                   Korbalux::Communication::Frame::GetFrameSizeModifierResult,
                                   ResultCountersSizeDistribution>,
      public proxy::Proxiable<FrameSizeModifierResultSnapshot> {
public:
    // `owner`: the size modifier, which names its frame's connection, id and history.
    explicit FrameSizeModifierResultSnapshot(Owner& owner);
    ~FrameSizeModifierResultSnapshot() override;

    using ResultCountersSizeDistribution::PacketCountGet;
    long long PacketCountGet() const override;
    // Packets sent with exactly `size` bytes; 0 for a size the last record
    // did not list (and after Clear). Sends nothing.
    long long PacketCountGet(int size) const override;
    // Packets sent below the modifier's minimum size: always 0, the server
    // counts no packets outside the modifier's range. Sends nothing.
    long long PacketCountBelowMinimumGet() const override;
    // Packets sent above the modifier's maximum size: always 0, the server
    // counts no packets outside the modifier's range. Sends nothing.
    long long PacketCountAboveMaximumGet() const override;
};

} // namespace API
