#include "api/stream/StreamRandomSizeModifier.h"

#include "api/frame/Frame.h"
#include "api/frame/FrameSizeModifierRandom.h"
#include "api/stream/Stream.h"

namespace API {

namespace {

constexpr long long kRandomDefaultMinimumBytes = 60;
constexpr long long kRandomDefaultMaximumBytes = 1514;

} // namespace

StreamRandomSizeModifier::StreamRandomSizeModifier(Stream& stream)
    : SizeModifier(stream, "StreamRandomSizeModifier", ModifierType::RandomSize),
      fSetting{kRandomDefaultMinimumBytes, kRandomDefaultMaximumBytes}
{
    Change(fSetting);
}

bool StreamRandomSizeModifier::Initialize() { return SizeModifier::Initialize(); }

const AttributeTable& StreamRandomSizeModifier::DescriptionAttributes() const
{
    static const AttributeTable table = SizeModifier::DescriptionAttributes().With<StreamRandomSizeModifier>({
        {"Minimum", &StreamRandomSizeModifier::MinimumGet},
        {"Maximum", &StreamRandomSizeModifier::MaximumGet},
    });
    return table;
}

bool StreamRandomSizeModifier::Finalize() { return SizeModifier::Finalize(); }

void StreamRandomSizeModifier::MinimumSet(long long bytes) { Change({bytes, fSetting.maximum}); }

void StreamRandomSizeModifier::MaximumSet(long long bytes) { Change({fSetting.minimum, bytes}); }

long long StreamRandomSizeModifier::MinimumGet() const { return fSetting.minimum; }
long long StreamRandomSizeModifier::MaximumGet() const { return fSetting.maximum; }

void StreamRandomSizeModifier::ReCommitValues(Frame& frame) { Apply(frame); }

void StreamRandomSizeModifier::Change(const Setting& setting)
{
    checkRange(setting.minimum);
    checkRange(setting.maximum);
    checkSize(setting.minimum);
    checkSize(setting.maximum);
    fSetting = setting;
    for (Frame* frame : GetBurstmillStream()->FrameGet()) {
        Apply(*frame);
    }
}

void StreamRandomSizeModifier::Apply(Frame& frame) const
{
    FrameSizeModifierRandom* modifier = frame.ModifierSizeRandomGet();
    if (modifier == nullptr) {
        modifier = frame.ModifierSizeRandomSet();
    }
    // checkRange made every stored value fit.
    modifier->MinimumSet(static_cast<int>(fSetting.minimum));
    modifier->MaximumSet(static_cast<int>(fSetting.maximum));
}

} // namespace API
