#pragma once

// The metrics of a frame tag, as FrameTag.MetricsGet returns them: the bytes
// the tag takes in the frame and the alignment of its start. A copy taken once,
// which never changes and sends nothing.
//
// Owned by its tag, which outlives it.

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "communication/FrameTagRecords.h"

namespace API {

class FrameTag;

class FrameTagMetrics : public AbstractObject, public proxy::Proxiable<FrameTagMetrics> {
public:
    FrameTagMetrics(FrameTag* tag, const packet::TagMetrics& metrics);
    ~FrameTagMetrics() override;

    // The tag's length in the frame, in bytes, as the snapshot holds it; sends
    // nothing.
    unsigned int LengthGet() const;
    // The boundary the tag is aligned to in the frame, in bytes, as the
    // snapshot holds it; sends nothing.
    unsigned int AlignmentGet() const;
    // The tag the metrics were read from; sends nothing.
    FrameTag* FrameTagGet();
    const FrameTag* FrameTagGet() const;
    // The record the snapshot holds; sends nothing.
    const packet::TagMetrics& GetPacketTagMetrics() const;

    bool Initialize() override;
    // Description attributes: "Length" and "Alignment".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

private:
    FrameTag* const fTag;
    const packet::TagMetrics fMetrics;
};

} // namespace API
