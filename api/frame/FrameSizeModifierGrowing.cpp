/*
 * Holds four values that travel to the server as one setting. The constructor and the setters go
 * through apply, which checks the sizes, sends all four values and only then replaces fSettings,
 * so the getters show the last accepted setting. A setter changes one field of the stored setting
 * and keeps the other three.
 */
#include "api/frame/FrameSizeModifierGrowing.h"

#include <cstdint>

#include "api/core/RemoteSetting.h"
#include "api/core/WithField.h"
#include "api/frame/Frame.h"
#include "communication/commands/Frame.h"
#include "rpc/Client.h"

namespace API {

struct FrameSizeModifierGrowing::Settings {
    std::int64_t minimum = DEFAULT_MIN_SIZE;
    std::int64_t maximum = DEFAULT_MAX_SIZE;
    std::int64_t step = DEFAULT_STEP_SIZE;
    std::int64_t iteration = DEFAULT_ITERATION;
};

FrameSizeModifierGrowing::FrameSizeModifierGrowing(Frame& frame) : FrameSizeModifier(frame, "FrameSizeModifierGrowing")
{
    // fSettings is still null here; apply does not read it and fills it on success. The getters
    // and setters dereference it unchecked and rely on this call, since a throw means that no
    // object exists.
    apply(Settings{});
}

FrameSizeModifierGrowing::~FrameSizeModifierGrowing() = default;

void FrameSizeModifierGrowing::apply(const Settings& wanted)
{
    // Runs on each change, so even StepSet or IterationSet can fail on a size if the port's limit
    // is now below the stored maximum.
    checkSize(wanted.minimum);
    checkSize(wanted.maximum);
    const Frame& frame = *FrameGet();
    sendSizes(wanted.minimum, wanted.maximum, [&] {
        RemoteSet<Korbalux::Communication::Frame::SetGrowingSizeModifier>(frame, wanted.minimum, wanted.maximum,
                                                                          wanted.step, wanted.iteration);
    });
    // Last, because a throw above must leave the previous setting in place.
    fSettings = std::make_unique<Settings>(wanted);
}

bool FrameSizeModifierGrowing::Initialize() { return FrameSizeModifier::Initialize(); }

const AttributeTable& FrameSizeModifierGrowing::DescriptionAttributes() const
{
    static const AttributeTable table = FrameSizeModifier::DescriptionAttributes().With<FrameSizeModifierGrowing>({
        {"Minimum", &FrameSizeModifierGrowing::MinimumGet},
        {"Maximum", &FrameSizeModifierGrowing::MaximumGet},
        {"Step", &FrameSizeModifierGrowing::StepGet},
        {"Iteration", &FrameSizeModifierGrowing::IterationGet},
    });
    return table;
}

bool FrameSizeModifierGrowing::Finalize() { return FrameSizeModifier::Finalize(); }

// Every stored value came from an int argument (or a default), so narrowing
// gives it back unchanged.
int FrameSizeModifierGrowing::MinimumGet() const { return static_cast<int>(fSettings->minimum); }
int FrameSizeModifierGrowing::MaximumGet() const { return static_cast<int>(fSettings->maximum); }
int FrameSizeModifierGrowing::StepGet() const { return static_cast<int>(fSettings->step); }
int FrameSizeModifierGrowing::IterationGet() const { return static_cast<int>(fSettings->iteration); }

// On the defaults, MinimumSet(100) sends 100, 1514, 1, 1.
void FrameSizeModifierGrowing::MinimumSet(int minimum) { apply(WithField(*fSettings, &Settings::minimum, minimum)); }

void FrameSizeModifierGrowing::MaximumSet(int maximum) { apply(WithField(*fSettings, &Settings::maximum, maximum)); }

void FrameSizeModifierGrowing::StepSet(int step) { apply(WithField(*fSettings, &Settings::step, step)); }

void FrameSizeModifierGrowing::IterationSet(int iteration)
{
    apply(WithField(*fSettings, &Settings::iteration, iteration));
}

} // namespace API
