#pragma once

// Grows the size of every frame of its stream step by step from a minimum to a
// maximum, sending each size a number of times (the iteration), as
// Stream.GrowingSizeModifierAdd adds it.
//
// Every setter checks the would-be minimum and maximum
// (SizeModifier::checkSize) and refuses values outside 32 bits
// (PrivateExceptions::OutOfRange) before it stores anything; then it stores the
// whole setting and applies it to each frame of the stream, in order, through
// the frame's growing size modifier (created where a frame has none of that
// kind, replacing one of the other kind). The first frame-level failure ends
// the walk and propagates: the setting stays stored, frames before the failing
// one carry it, frames after it keep what they had.
//
// Frames added later keep their own size until ReCommitValues or the next
// setter. Owned by its stream (Stream::GrowingSizeModifierAdd); dropping it
// sends nothing and leaves the frames' size modifiers in place.
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/stream/SizeModifier.h"

namespace API {

class Frame;

class StreamGrowingSizeModifier : public SizeModifier, public proxy::Proxiable<StreamGrowingSizeModifier> {
public:
    // Checks 60 and 1514 bytes against the port and applies the defaults
    // (60, 1514, step 1, iteration 1) to every frame; a failure propagates and
    // no modifier is made (frames handled before it keep the defaults).
    explicit StreamGrowingSizeModifier(Stream& stream);

    bool Initialize() override;
    // Description attributes: "Minimum", "Maximum", "Step", "Iteration".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The setters check the sizes against the port, store the setting, then
    // apply it to every frame of the stream, waiting for each.

    // The first and smallest frame size, in bytes (60 at first); checked
    // against the port, then applied to every frame.
    void MinimumSet(long long bytes);
    // The largest frame size, in bytes (1514 at first); checked against the
    // port, then applied to every frame.
    void MaximumSet(long long bytes);
    // The bytes added per step (1 at first), not checked beyond the 32-bit
    // range; applied to every frame.
    void StepSet(long long bytes);
    // The frames sent at one size (1 at first), not checked beyond the 32-bit
    // range; applied to every frame.
    void IterationSet(long long frames);
    // The first and smallest frame size, in bytes, as last applied; sends
    // nothing.
    long long MinimumGet() const;
    // The largest frame size, in bytes, as last applied; sends nothing.
    long long MaximumGet() const;
    // The bytes added per step, as last applied; sends nothing.
    long long StepGet() const;
    // The frames sent at one size, as last applied; sends nothing.
    long long IterationGet() const;

    // Applies the stored setting to `frame` only, whichever stream it is of.
    void ReCommitValues(Frame& frame);

private:
    struct Setting {
        long long minimum;
        long long maximum;
        long long step;
        long long iteration;
    };

    // Checks, stores, then applies to every frame of the stream.
    void Change(const Setting& setting);
    void Apply(Frame& frame) const;

    Setting fSetting;
};

} // namespace API
