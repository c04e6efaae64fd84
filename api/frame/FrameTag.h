#pragma once

// What a frame's transmit tags (FrameTagTx) and a receive analyser's tag
// settings (FrameTagRx) share: the tag's type (a time stamp or a sequence
// number), its position in the frame, and its format and metrics (FormatGet,
// MetricsGet).
//
// The tag type is fixed at construction; the two snapshots of the tag's format
// and metrics are made on first request from the subclass's
// GetFormat/GetMetrics and kept until dropped.
//
// Snapshots are owned by the tag; the pointers handed out stay valid until
// FormatDestroy/MetricsDestroy (or a receive tag's setter) drops them, or the
// tag goes. Threads: the API thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"
#include "api/frame/FrameTagType.h"
#include "communication/FrameTagRecords.h"

namespace API {

class FrameTagFormat;
class FrameTagMetrics;

// Tag positions travel as signed 32-bit values; a larger position would reach
// the server as a negative one, so it is refused instead.
inline constexpr unsigned int kMaxTagPosition = std::numeric_limits<std::int32_t>::max();

// The wire form of a position; PrivateExceptions::OutOfRange (info: the
// position in decimal) above kMaxTagPosition.
std::int32_t TagPositionToWire(unsigned int position);

class FrameTag : public AbstractObject {
public:
    // Sends nothing; both snapshots start empty.
    FrameTag(AbstractObject& owner, const std::string& name, FrameTagType type);
    ~FrameTag() override;

    // Whether this is a time-stamp or a sequence-number tag; sends nothing.
    FrameTagType TypeGet() const;

    // The format snapshot, made from the tag's format on the first call (which
    // may ask the server) and returned unchanged afterwards. When that read
    // fails the error is raised and nothing is kept.
    FrameTagFormat* FormatGet();
    // The metrics snapshot (the tag's length and alignment), made from the
    // tag's metrics on the first call (which may ask the server) and returned
    // unchanged afterwards. When that read fails the error is raised and
    // nothing is kept.
    FrameTagMetrics* MetricsGet();
    // The text of FormatGet()'s format code ("TimeStamp-10Nanoseconds"); like
    // FormatGet, asks the server only on the first call.
    std::string FormatStringGet();
    // Drop the format (metrics) snapshot (no-op without one); the next get
    // makes a new one. Sends nothing.
    void FormatDestroy();
    void MetricsDestroy();

    // Bytes from the end of the frame back to the start of the tag. The setter
    // refuses a position above 2147483647 (OutOfRange) before anything is sent.
    virtual unsigned int PositionGet() = 0;
    virtual void PositionSet(unsigned int position) = 0;
    // The owner's current format (metrics) settings, not the snapshots.
    virtual packet::TagFormat GetFormat() = 0;
    virtual packet::TagMetrics GetMetrics() = 0;

    bool Initialize() override;
    // Description attributes: "Type" and "Position" (the latter may ask the server whenever a
    // description is made).
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the metrics snapshot, then the format snapshot. Sends nothing.
    bool Finalize() override;

private:
    const FrameTagType fType;
    // Declared so that the metrics snapshot goes first.
    std::optional<ChildObject<FrameTagFormat>> fFormat;
    std::optional<ChildObject<FrameTagMetrics>> fMetrics;
};

} // namespace API
