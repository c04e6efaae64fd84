/*
 * Answers for a tag's length and alignment from the metrics handed to the constructor, without
 * asking the tag or the server. FrameTag makes this object on the first MetricsGet and drops it in
 * MetricsDestroy, so fresh metrics need a new object.
 */
#include "api/frame/FrameTagMetrics.h"

#include "api/frame/FrameTag.h"

namespace API {

// The tag serves twice: as the parent given to the base class and as the pointer FrameTagGet
// returns.
FrameTagMetrics::FrameTagMetrics(FrameTag* tag, const packet::TagMetrics& metrics)
    : AbstractObject(tag, "FrameTagMetrics"), fTag(tag), fMetrics(metrics)
{
}

FrameTagMetrics::~FrameTagMetrics() = default;

unsigned int FrameTagMetrics::LengthGet() const { return fMetrics.length; }

unsigned int FrameTagMetrics::AlignmentGet() const { return fMetrics.alignment; }

FrameTag* FrameTagMetrics::FrameTagGet() { return fTag; }

const FrameTag* FrameTagMetrics::FrameTagGet() const { return fTag; }

const packet::TagMetrics& FrameTagMetrics::GetPacketTagMetrics() const { return fMetrics; }

bool FrameTagMetrics::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& FrameTagMetrics::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<FrameTagMetrics>({
        {"Length", &FrameTagMetrics::LengthGet},
        {"Alignment", &FrameTagMetrics::AlignmentGet},
    });
    return table;
}

bool FrameTagMetrics::Finalize() { return AbstractObject::Finalize(); }

} // namespace API
