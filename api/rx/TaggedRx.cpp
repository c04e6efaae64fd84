/*
 * Holds an analyser's tag type and its receive tag, and fills that tag from a transmit tag or from
 * the server's defaults. The setters go through FrameTagGet, so they make the tag if it is
 * missing. TagTypeGet and the FrameTag methods dereference fImpl and may not be called after
 * Finalize.
 */
#include "api/rx/TaggedRx.h"

#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"
#include "api/rx/FrameTagRx.h"
#include "api/frame/FrameTagTx.h"

namespace API {

struct TaggedRx::Impl {
    explicit Impl(FrameTagType type) : type(type) {}

    const FrameTagType type;
    LazyChild<FrameTagRx> receiveTag;
};

TaggedRx::TaggedRx(AbstractObject& parent, const std::string& name, FrameTagType type)
    : Rx(parent, name), fImpl(std::make_unique<Impl>(type))
{
}

TaggedRx::~TaggedRx() = default;

bool TaggedRx::Initialize() { return Rx::Initialize(); }

bool TaggedRx::Finalize()
{
    // The receive tag is a child of this object, so it goes before Rx finalises its parent.
    fImpl.reset();
    return Rx::Finalize();
}

FrameTagType TaggedRx::TagTypeGet() const { return fImpl->type; }

FrameTagRx* TaggedRx::FrameTagGet()
{
    return fImpl->receiveTag.Get([this] { return MakeChildObject<FrameTagRx>(*this, fImpl->type); });
}

void TaggedRx::FrameTagSet(FrameTagTx& tag)
{
    if (tag.TypeGet() != fImpl->type) {
        throw PrivateExceptions::InvalidArgumentException("FrameTag is of incorrect Type");
    }
    // Format and metrics are references, so the transmit tag must stay alive until both are
    // applied.
    const FrameTagFormat& format = *tag.FormatGet();
    const FrameTagMetrics& metrics = *tag.MetricsGet();
    const unsigned int position = tag.PositionGet();

    FrameTagRx& receiveTag = *FrameTagGet();
    receiveTag.FormatSet(format);
    receiveTag.MetricsSet(metrics);
    receiveTag.PositionSet(position);
}

void TaggedRx::FrameTagDefaultSet()
{
    FrameTagRx& receiveTag = *FrameTagGet();
    receiveTag.FormatDefaultSet();
    receiveTag.MetricsDefaultSet();
    receiveTag.PositionDefaultSet();
}

} // namespace API
