/*
 * Keeps one frame's time stamp and bytes, fixed at construction, and offers them to descriptions
 * through a table that pairs attribute names with getters.
 */
#include "api/capture/CapturedFrame.h"

#include <utility>

#include "common/DataSize.h"
#include "common/Utils.h"

namespace API {

CapturedFrame::CapturedFrame(AbstractObject& parent, long long timestampNs, std::vector<unsigned char> bytes)
    : AbstractObject(parent, "CapturedFrame"), fTimestampNs(timestampNs), fBytes(std::move(bytes))
{
}

CapturedFrame::~CapturedFrame() = default;

bool CapturedFrame::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& CapturedFrame::DescriptionAttributes() const
{
    // Built on the first call and shared by all frames, so an entry must read from the frame
    // passed to it and never capture one.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<CapturedFrame>({
        {"Length", [](const CapturedFrame& self) { return DataSize(static_cast<long long>(self.LengthGet())); }},
        {"Timestamp", &CapturedFrame::TimestampGet},
        {"Bytes", &CapturedFrame::BytesGet},
    });
    return table;
}

bool CapturedFrame::Finalize() { return AbstractObject::Finalize(); }

std::string CapturedFrame::BytesGet() const { return ToHexString(fBytes); }

} // namespace API
