/*
 * Forwards each tag operation to the analyser and keeps the base's cached snapshots in step with
 * it. Setters call the analyser first and drop snapshots afterwards, so a request that throws
 * leaves them untouched. Formats given as text or as an object both end in SetFormat.
 */
#include "api/rx/FrameTagRx.h"

#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"
#include "api/frame/FrameTagWire.h"
#include "api/rx/TaggedRx.h"

namespace API {

FrameTagRx::FrameTagRx(TaggedRx& analyser, FrameTagType type)
    : FrameTag(analyser, "FrameTagRx", type), fAnalyser(analyser)
{
}

FrameTagRx::~FrameTagRx() = default;

unsigned int FrameTagRx::PositionGet() { return fAnalyser.GetTagPosition(); }

void FrameTagRx::PositionSet(unsigned int position)
{
    // Called only for its range check: the result is discarded and the analyser gets the unsigned
    // value.
    TagPositionToWire(position);
    fAnalyser.SetTagPosition(position);
}

void FrameTagRx::PositionDefaultSet() { fAnalyser.SetDefaultTagPosition(); }

packet::TagFormat FrameTagRx::GetFormat() { return fAnalyser.GetTagFormat(); }

packet::TagMetrics FrameTagRx::GetMetrics() { return fAnalyser.GetTagMetrics(); }

void FrameTagRx::SetFormat(const packet::TagFormat& format)
{
    fAnalyser.SetTagFormat(format);
    MetricsDestroy();
    FormatDestroy();
}

void FrameTagRx::FormatDefaultSet()
{
    fAnalyser.SetDefaultTagFormat();
    MetricsDestroy();
    FormatDestroy();
}

void FrameTagRx::FormatSet(const FrameTagFormat& format)
{
    const FrameTagFormat* current = FormatGet();
    // Past this check, the snapshot SetFormat destroys is not the caller's `format`.
    if (current == &format) {
        return;
    }
    const packet::TagFormat& held = current->GetPacketTagFormat();
    const packet::TagFormat& wanted = format.GetPacketTagFormat();
    // Equal records skip the request only for these two types; any other type goes on to the
    // comparison below.
    const bool knownType = held.type == packet::TimeStamp || held.type == packet::SequenceNumber;
    if (knownType && held == wanted) {
        return;
    }
    if (current->TypeGet() != format.TypeGet()) {
        throw PrivateExceptions::InvalidArgumentException("FrameTagFormat is for different Frame Tag Type");
    }
    SetFormat(wanted);
}

packet::TagFormat FrameTagRx::GetFormatFromString(const std::string& text)
{
    packet::TagFormat format;
    // Any type but TimeStamp is parsed as a sequence number. A parse error leaves before a caller
    // can send anything.
    if (FormatGet()->TypeGet() == FrameTagType::TimeStamp) {
        format.type = packet::TimeStamp;
        format.format = static_cast<std::int32_t>(ToWire(ConvertTimeStampFormatFromString(text)));
    } else {
        format.type = packet::SequenceNumber;
        format.format = static_cast<std::int32_t>(ToWire(ConvertSequenceNumberFormatFromString(text)));
    }
    return format;
}

// Naming the format already in use still drops both snapshots, so pointers to them become invalid.
void FrameTagRx::FormatSetFromString(const std::string& text) { SetFormat(GetFormatFromString(text)); }

void FrameTagRx::MetricsSet(const FrameTagMetrics& metrics)
{
    fAnalyser.SetTagMetrics(metrics.GetPacketTagMetrics());
    MetricsDestroy();
}

void FrameTagRx::MetricsDefaultSet()
{
    fAnalyser.SetDefaultTagMetrics();
    MetricsDestroy();
}

TaggedRx* FrameTagRx::GetBurstmillTaggedRx() const
{
    // A null parent and one of another class both give a null cast, hence the same exception.
    auto* analyser = dynamic_cast<TaggedRx*>(const_cast<AbstractObject*>(ParentGet()));
    if (analyser == nullptr) {
        throw PrivateExceptions::BadCastException("BurstmillTaggedRx");
    }
    return analyser;
}

bool FrameTagRx::Initialize() { return FrameTag::Initialize(); }

bool FrameTagRx::Finalize() { return FrameTag::Finalize(); }

} // namespace API
