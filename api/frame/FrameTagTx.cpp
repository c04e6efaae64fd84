/*
 * Turns the settings and queries of a transmit tag into blocking remote commands, each addressed
 * by the owning frame and the wire code of the tag type. The code is worked out before the command
 * goes out, so a type without a wire row throws with nothing sent. Only the enabled flag is kept
 * locally; position, format and metrics are fetched afresh on every call.
 */
#include "api/frame/FrameTagTx.h"

#include <cstdint>

#include "api/core/InvalidEnumException.h"
#include "api/core/RemoteSetting.h"
#include "api/frame/FrameTagWire.h"
#include "communication/commands/Frame.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Frame;

// Holds the frame by reference, so the frame must outlive the tag.
class FrameTagTx::Impl {
public:
    Impl(FrameTagType type, const Owner& frame) : type(type), frame(frame) {}

    // Checked before anything is sent; the commands carry the code as a number.
    std::int32_t wireType() const { return static_cast<std::int32_t>(ToWire(type)); }

    const FrameTagType type;
    bool enabled = false;
    // The owning frame: its client and id.
    const Owner& frame;
};

FrameTagTx::FrameTagTx(Owner& frame, FrameTagType type)
    : FrameTag(frame.NodeGet(), "FrameTagTx", type), fImpl(std::make_unique<Impl>(type, frame))
{
}

FrameTagTx::~FrameTagTx() = default;

bool FrameTagTx::Initialize()
{
    // Runs before the base set-up: if the server refuses, the exception leaves here and
    // FrameTag::Initialize is not reached.
    Enable(IsEnabled());
    return FrameTag::Initialize();
}

const AttributeTable& FrameTagTx::DescriptionAttributes() const
{
    static const AttributeTable table = FrameTag::DescriptionAttributes().With<FrameTagTx>({
        {"Enabled", &FrameTagTx::IsEnabled},
    });
    return table;
}

bool FrameTagTx::Finalize() { return FrameTag::Finalize(); }

bool FrameTagTx::IsEnabled() const { return fImpl->enabled; }

void FrameTagTx::Enable(bool enable)
{
    const std::int32_t type = fImpl->wireType();
    RemoteSet<Commands::EnableTag>(fImpl->frame, type, enable ? 1 : 0);
    // Reached only when the command succeeded; a refusal throws above and IsEnabled keeps its
    // earlier answer.
    fImpl->enabled = enable;
}

unsigned int FrameTagTx::PositionGet()
{
    const std::int32_t type = fImpl->wireType();
    return static_cast<unsigned int>(RemoteGet<Commands::GetTagPosition>(fImpl->frame, type));
}

void FrameTagTx::PositionSet(unsigned int position)
{
    const std::int32_t type = fImpl->wireType();
    // Converted before the send: 2147483647 still goes out, 2147483648 throws here.
    const std::int32_t wirePosition = TagPositionToWire(position);
    RemoteSet<Commands::SetTagPosition>(fImpl->frame, type, wirePosition);
}

void FrameTagTx::PositionAutomaticSet()
{
    const std::int32_t type = fImpl->wireType();
    RemoteSet<Commands::SetAutomaticTagPosition>(fImpl->frame, type);
}

packet::TagFormat FrameTagTx::GetFormat()
{
    const std::int32_t type = fImpl->wireType();
    return RemoteGet<Commands::GetTagFormat>(fImpl->frame, type);
}

packet::TagMetrics FrameTagTx::GetMetrics()
{
    const std::int32_t type = fImpl->wireType();
    return RemoteGet<Commands::GetTagMetrics>(fImpl->frame, type);
}

} // namespace API
