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

bool CapturedFrame::Initialize()
{
    RegisterAttribute("Length", [this] { return DataSize(static_cast<long long>(LengthGet())); });
    RegisterAttribute("Timestamp", &CapturedFrame::TimestampGet);
    RegisterAttribute("Bytes", &CapturedFrame::BytesGet);
    return AbstractObject::Initialize();
}

bool CapturedFrame::Finalize() { return AbstractObject::Finalize(); }

std::string CapturedFrame::BytesGet() const { return ToHexString(fBytes); }

} // namespace API
