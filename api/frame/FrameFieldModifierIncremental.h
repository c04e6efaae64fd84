#pragma once

// A frame's field modifier, as Frame.ModifierFieldIncrementalAdd makes it: the
// field starts at an initial value and changes by a signed step each frame,
// between a minimum and a maximum (all signed 64-bit).
//
// Creation: "FrameModifier.AddIncrementalFieldModifier" (only when the server
// lists it, else UnsupportedFeature "Frame Field Modifiers" with nothing sent),
// then six awaited reads of the server's defaults. A failing read removes the
// new server object again and propagates.
//
// InitialValueSet, MinimumSet and MaximumSet read the initial value, minimum
// and maximum back after the server accepted (the server may adjust them);
// the other setters cache the value as sent. A failing read-back propagates
// and leaves the values not yet read as they were.
//
// Finalize (or deletion) sends "FrameModifier.DestroyFieldModifier", not
// awaited, once. Owned by its frame. Threads: the API thread only.

#include <memory>

#include "api/core/Proxy.h"
#include "api/frame/FrameFieldModifier.h"

namespace API {

class FrameFieldModifierIncremental : public FrameFieldModifier,
                                      public proxy::Proxiable<FrameFieldModifierIncremental> {
public:
    explicit FrameFieldModifierIncremental(Frame& frame);
    ~FrameFieldModifierIncremental() override;

    bool Initialize() override;
    // Description attributes: "Offset", "Length", "Initial value", "Minimum value", "Maximum
    // value", "Step" (cached values, in decimal).
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "FrameModifier.DestroyFieldModifier" without waiting, once.
    bool Finalize() override;

    int OffsetGet() const override;
    void OffsetSet(int offset) override;
    int LengthGet() const override;
    void LengthSet(int length) override;

    // The field's value in the first frame. The setter sends it and waits,
    // then reads back the initial value, minimum and maximum the server kept;
    // the getter sends nothing.
    long long InitialValueGet() const;
    void InitialValueSet(long long value);
    // The least value the field takes. The setter sends it and waits, then
    // reads back the initial value, minimum and maximum the server kept; the
    // getter sends nothing.
    long long MinimumGet() const;
    void MinimumSet(long long value);
    // The greatest value the field takes. The setter sends it and waits, then
    // reads back the initial value, minimum and maximum the server kept; the
    // getter sends nothing.
    long long MaximumGet() const;
    void MaximumSet(long long value);
    // What the field's value changes by from one frame to the next (signed).
    // The setter sends it and waits, keeping it once the server accepted it;
    // the getter sends nothing.
    long long StepGet() const;
    void StepSet(long long step);

    class Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
