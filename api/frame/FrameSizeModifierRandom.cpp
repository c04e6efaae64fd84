/*
 * Keeps a pair of sizes and sends both together whenever one is set. The constructor and the
 * setters share one path, apply: check, send, then store, so a refused change leaves the stored
 * pair alone. The accessors need fSettings, which the constructor fills before any of them can
 * run.
 */
#include "api/frame/FrameSizeModifierRandom.h"

#include <cstdint>

#include "api/core/RemoteSetting.h"
#include "api/core/WithField.h"
#include "api/frame/Frame.h"
#include "communication/commands/Frame.h"
#include "rpc/Client.h"

namespace API {

struct FrameSizeModifierRandom::Settings {
    std::int64_t minimum = DEFAULT_MIN_SIZE;
    std::int64_t maximum = DEFAULT_MAX_SIZE;
};

FrameSizeModifierRandom::FrameSizeModifierRandom(Frame& frame) : FrameSizeModifier(frame, "FrameSizeModifierRandom")
{
    apply(Settings{});
}

// Defined here, where Settings is complete, because the deleter of unique_ptr needs the full type.
FrameSizeModifierRandom::~FrameSizeModifierRandom() = default;

void FrameSizeModifierRandom::apply(const Settings& wanted)
{
    // The sizes are checked one by one and not against each other: a minimum of 1000 and a maximum
    // of 500 pass both checks on a port whose limit is at least 1000, and go to the server.
    checkSize(wanted.minimum);
    checkSize(wanted.maximum);
    const Frame& frame = *FrameGet();
    sendSizes(wanted.minimum, wanted.maximum, [&] {
        RemoteSet<Korbalux::Communication::Frame::SetRandomSizeModifier>(frame, wanted.minimum, wanted.maximum);
    });
    fSettings = std::make_unique<Settings>(wanted);
}

bool FrameSizeModifierRandom::Initialize() { return FrameSizeModifier::Initialize(); }

const AttributeTable& FrameSizeModifierRandom::DescriptionAttributes() const
{
    static const AttributeTable table = FrameSizeModifier::DescriptionAttributes().With<FrameSizeModifierRandom>({
        {"Minimum", &FrameSizeModifierRandom::MinimumGet},
        {"Maximum", &FrameSizeModifierRandom::MaximumGet},
    });
    return table;
}

bool FrameSizeModifierRandom::Finalize() { return FrameSizeModifier::Finalize(); }

// Every stored value came from an int argument (or a default).
int FrameSizeModifierRandom::MinimumGet() const { return static_cast<int>(fSettings->minimum); }
int FrameSizeModifierRandom::MaximumGet() const { return static_cast<int>(fSettings->maximum); }

void FrameSizeModifierRandom::MinimumSet(int minimum) { apply(WithField(*fSettings, &Settings::minimum, minimum)); }

// After MinimumSet(100) on the defaults, MaximumSet(900) sends 100 and 900.
void FrameSizeModifierRandom::MaximumSet(int maximum) { apply(WithField(*fSettings, &Settings::maximum, maximum)); }

Stream* FrameSizeModifierRandom::StreamGet() { return FrameGet()->StreamGet(); }

} // namespace API
