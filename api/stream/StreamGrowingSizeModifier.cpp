#include "api/stream/StreamGrowingSizeModifier.h"

#include "api/core/WithField.h"
#include "api/frame/Frame.h"
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/stream/Stream.h"

namespace API {

namespace {

constexpr long long kGrowingDefaultMinimumBytes = 60;
constexpr long long kGrowingDefaultMaximumBytes = 1514;
constexpr long long kDefaultStepBytes = 1;
constexpr long long kDefaultIteration = 1;

} // namespace

StreamGrowingSizeModifier::StreamGrowingSizeModifier(Stream& stream)
    : SizeModifier(stream, "StreamGrowingSizeModifier", ModifierType::GrowingSize),
      fSetting{kGrowingDefaultMinimumBytes, kGrowingDefaultMaximumBytes, kDefaultStepBytes, kDefaultIteration}
{
    Change(fSetting);
}

bool StreamGrowingSizeModifier::Initialize() { return SizeModifier::Initialize(); }

const AttributeTable& StreamGrowingSizeModifier::DescriptionAttributes() const
{
    static const AttributeTable table = SizeModifier::DescriptionAttributes().With<StreamGrowingSizeModifier>({
        {"Minimum", &StreamGrowingSizeModifier::MinimumGet},
        {"Maximum", &StreamGrowingSizeModifier::MaximumGet},
        {"Step", &StreamGrowingSizeModifier::StepGet},
        {"Iteration", &StreamGrowingSizeModifier::IterationGet},
    });
    return table;
}

bool StreamGrowingSizeModifier::Finalize() { return SizeModifier::Finalize(); }

void StreamGrowingSizeModifier::MinimumSet(long long bytes) { Change(WithField(fSetting, &Setting::minimum, bytes)); }

void StreamGrowingSizeModifier::MaximumSet(long long bytes) { Change(WithField(fSetting, &Setting::maximum, bytes)); }

void StreamGrowingSizeModifier::StepSet(long long bytes) { Change(WithField(fSetting, &Setting::step, bytes)); }

void StreamGrowingSizeModifier::IterationSet(long long frames)
{
    Change(WithField(fSetting, &Setting::iteration, frames));
}

long long StreamGrowingSizeModifier::MinimumGet() const { return fSetting.minimum; }
long long StreamGrowingSizeModifier::MaximumGet() const { return fSetting.maximum; }
long long StreamGrowingSizeModifier::StepGet() const { return fSetting.step; }
long long StreamGrowingSizeModifier::IterationGet() const { return fSetting.iteration; }

void StreamGrowingSizeModifier::ReCommitValues(Frame& frame) { Apply(frame); }

void StreamGrowingSizeModifier::Change(const Setting& setting)
{
    for (long long value : {setting.minimum, setting.maximum, setting.step, setting.iteration}) {
        checkRange(value);
    }
    checkSize(setting.minimum);
    checkSize(setting.maximum);
    fSetting = setting;
    for (Frame* frame : GetBurstmillStream()->FrameGet()) {
        Apply(*frame);
    }
}

void StreamGrowingSizeModifier::Apply(Frame& frame) const
{
    FrameSizeModifierGrowing* modifier = frame.ModifierSizeGrowingGet();
    if (modifier == nullptr) {
        modifier = frame.ModifierSizeGrowingSet();
    }
    // checkRange made every stored value fit.
    modifier->MinimumSet(static_cast<int>(fSetting.minimum));
    modifier->MaximumSet(static_cast<int>(fSetting.maximum));
    modifier->StepSet(static_cast<int>(fSetting.step));
    modifier->IterationSet(static_cast<int>(fSetting.iteration));
}

} // namespace API
