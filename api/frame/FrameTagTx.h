#pragma once

// A transmit tag of a frame, as Frame.FrameTagTimeGet or
// Frame.FrameTagSequenceGet returns it: once enabled (Enable), the server
// writes a time stamp or a sequence number into every copy of the frame it
// sends, for receive analysers to read.
//
// The tag has no server object of its own: every command names the owning
// frame's id and the tag type. Only the enabled state is cached (the last state
// the server accepted); position, format and metrics are asked of the server on
// every call (FrameTag keeps the snapshots).
//
// Owned by its frame (Frame::FrameTagTimeGet / FrameTagSequenceGet), which
// outlives it. Every remote call blocks until its reply; server errors arrive
// as the translated API exception. Threads: the API thread only.

#include <memory>

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/frame/FrameTag.h"

namespace API {

class FrameTagTx : public FrameTag, public proxy::Proxiable<FrameTagTx> {
public:
    // Sends nothing; the tag starts disabled. `frame`: a port stream's frame
    // or a Roamling stream's, whose connection and id every command names.
    FrameTagTx(Owner& frame, FrameTagType type);
    ~FrameTagTx() override;

    // Sends "Frame.EnableTag" with the cached state (false for a new tag), so
    // the server's tag is disabled once set-up is done.
    bool Initialize() override;
    // Adds "Enabled" to the base's attributes.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing: the server's tag goes with its frame.
    bool Finalize() override;

    // Whether the frame carries the tag, as last accepted by the server;
    // sends nothing.
    bool IsEnabled() const;
    // Sends whether the frame carries the tag ("Frame.EnableTag") and waits;
    // sent also when the state does not change, cached once accepted.
    void Enable(bool enable);

    // The position the server uses now (explicit or automatic), asked each call.
    unsigned int PositionGet() override;
    // Fixes the position; OutOfRange above 2147483647, nothing sent.
    void PositionSet(unsigned int position) override;
    // Has the server place the tag automatically again, and waits for its
    // answer.
    void PositionAutomaticSet();

    packet::TagFormat GetFormat() override;
    packet::TagMetrics GetMetrics() override;

    class Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
