/*
 * Caches a tag's format and metrics and guards the range of its position. FormatGet and MetricsGet
 * fetch a record through the subclass's virtual methods and wrap it in a child object.
 * FormatStringGet reads the cached format, so it shows a changed one only after FormatDestroy.
 */
#include "api/frame/FrameTag.h"

#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"

namespace API {

std::int32_t TagPositionToWire(unsigned int position)
{
    // 2147483647 passes; 2147483648 would become -2147483648 in the cast below.
    if (position > kMaxTagPosition) {
        throw PrivateExceptions::OutOfRange(position);
    }
    return static_cast<std::int32_t>(position);
}

FrameTag::FrameTag(AbstractObject& owner, const std::string& name, FrameTagType type)
    : AbstractObject(owner, name), fType(type)
{
}

FrameTag::~FrameTag() = default;

FrameTagType FrameTag::TypeGet() const { return fType; }

FrameTagFormat* FrameTag::FormatGet()
{
    if (!fFormat) {
        // GetFormat runs before the assignment, so if it throws, fFormat stays empty and the next
        // call tries again.
        fFormat = MakeChildObject<FrameTagFormat>(this, GetFormat());
    }
    return fFormat->Get();
}

FrameTagMetrics* FrameTag::MetricsGet()
{
    if (!fMetrics) {
        fMetrics = MakeChildObject<FrameTagMetrics>(this, GetMetrics());
    }
    return fMetrics->Get();
}

std::string FrameTag::FormatStringGet() { return FormatGet()->FormatStringGet(); }

void FrameTag::FormatDestroy() { fFormat.reset(); }

void FrameTag::MetricsDestroy() { fMetrics.reset(); }

bool FrameTag::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& FrameTag::DescriptionAttributes() const
{
    // The Position entry calls a virtual method, so the one shared table still reads each
    // subclass's own position.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<FrameTag>({
        {"Type", &FrameTag::TypeGet},
        {"Position", [](FrameTag& self) { return self.PositionGet(); }},
    });
    return table;
}

bool FrameTag::Finalize()
{
    MetricsDestroy();
    FormatDestroy();
    return AbstractObject::Finalize();
}

} // namespace API
