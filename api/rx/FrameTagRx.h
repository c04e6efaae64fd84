#pragma once

// The tag settings of a receive analyser (a latency or out-of-sequence
// analyser), as its FrameTagGet returns them: where in the received frames the
// analyser reads the tag, and in which format and metrics. Every call asks or
// changes the server.
//
// It keeps none of its own: every operation forwards to one tag operation of
// the analyser (TaggedRx), which asks or changes the server. The only
// client-side state is FrameTag's two snapshots, which the setters drop once
// the analyser accepted the change: a format change drops both, a metrics
// change the metrics one, a position change none. Pointers to a dropped
// snapshot are invalid.
//
// Owned by its analyser, which outlives it. Threads: the API thread only.

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/frame/FrameTag.h"

namespace API {

class TaggedRx;

class FrameTagRx : public FrameTag, public proxy::Proxiable<FrameTagRx> {
public:
    // Sends nothing.
    FrameTagRx(TaggedRx& analyser, FrameTagType type);
    ~FrameTagRx() override;

    // Asks the analyser (the server) on every call.
    unsigned int PositionGet() override;
    // Sends the tag's position (bytes from the end of the frame back to the
    // start of the tag) to the analyser and waits; OutOfRange above
    // 2147483647, nothing forwarded.
    void PositionSet(unsigned int position) override;
    // Has the analyser look for the tag at the server's default position, and
    // waits for its answer.
    void PositionDefaultSet();

    packet::TagFormat GetFormat() override;
    packet::TagMetrics GetMetrics() override;

    // Sends the format record to the analyser and waits; then drops the
    // format and metrics snapshots.
    void SetFormat(const packet::TagFormat& format);
    // Has the analyser read the tag in the server's default format, and waits
    // for its answer; then drops the format and metrics snapshots.
    void FormatDefaultSet();
    // Forwards nothing when `format` is the current snapshot or holds the same
    // type and code; PrivateExceptions::InvalidArgumentException "FrameTagFormat
    // is for different Frame Tag Type" when its type differs from the current one.
    void FormatSet(const FrameTagFormat& format);
    // Always forwards. A text that is not a format of this tag's type throws
    // PrivateExceptions::ParseEnumException and forwards nothing.
    void FormatSetFromString(const std::string& text);
    // The record for a format text of this tag's type; sends nothing itself, but
    // may make the format snapshot (one read) to learn the type.
    packet::TagFormat GetFormatFromString(const std::string& text);

    // Sends the tag's length and alignment, as `metrics` holds them, to the
    // analyser and waits; then drops the metrics snapshot.
    void MetricsSet(const FrameTagMetrics& metrics);
    // Has the analyser use the server's default tag length and alignment, and
    // waits for its answer; then drops the metrics snapshot.
    void MetricsDefaultSet();

    // The tree parent as a TaggedRx; PrivateExceptions::BadCastException
    // "BurstmillTaggedRx" when it is none.
    TaggedRx* GetBurstmillTaggedRx() const;

    bool Initialize() override;
    bool Finalize() override;

private:
    TaggedRx& fAnalyser;
};

} // namespace API
