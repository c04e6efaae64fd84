#pragma once

// Gives every frame of its stream a random size between a minimum and a
// maximum, as Stream.RandomSizeModifierAdd adds it.
//
// Checks, storage and the walk over the frames are those of
// StreamGrowingSizeModifier, through each frame's random size modifier.
//
// Owned by its stream (Stream::RandomSizeModifierAdd); dropping it sends
// nothing and leaves the frames' size modifiers in place.
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/stream/SizeModifier.h"

namespace API {

class Frame;

class StreamRandomSizeModifier : public SizeModifier, public proxy::Proxiable<StreamRandomSizeModifier> {
public:
    // Checks 60 and 1514 bytes against the port and applies them to every
    // frame; a failure propagates and no modifier is made.
    explicit StreamRandomSizeModifier(Stream& stream);

    bool Initialize() override;
    // Description attributes: "Minimum" and "Maximum".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The smallest frame size drawn, in bytes: the setter checks it against
    // the port and applies it to every frame of the stream, waiting for each.
    void MinimumSet(long long bytes);
    // The largest frame size drawn, in bytes: the setter checks it against
    // the port and applies it to every frame of the stream, waiting for each.
    void MaximumSet(long long bytes);
    // The smallest frame size drawn, in bytes, as last applied; sends nothing.
    long long MinimumGet() const;
    // The largest frame size drawn, in bytes, as last applied; sends nothing.
    long long MaximumGet() const;

    // Applies the stored setting to `frame` only, whichever stream it is of.
    void ReCommitValues(Frame& frame);

private:
    struct Setting {
        long long minimum;
        long long maximum;
    };

    void Change(const Setting& setting);
    void Apply(Frame& frame) const;

    Setting fSetting;
};

} // namespace API
