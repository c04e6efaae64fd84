#pragma once

// A frame's field modifier, as Frame.ModifierFieldRandomAdd makes it: the field
// takes random values between a minimum and a maximum (signed 64-bit), each
// frame its own.
//
// Creation: "FrameModifier.AddRandomFieldModifier" (only when the server lists
// it, else UnsupportedFeature "Frame Field Modifiers" with nothing sent), then
// four awaited reads of the server's defaults; a failing read removes the new
// server object again and propagates. MinimumSet and MaximumSet read the
// minimum, then the maximum back once the server accepted; OffsetSet and
// LengthSet cache the value as sent.
//
// Finalize (or deletion) sends "FrameModifier.DestroyFieldModifier", not
// awaited, once. Owned by its frame. Threads: the API thread only.

#include <memory>

#include "api/core/Proxy.h"
#include "api/frame/FrameFieldModifier.h"

namespace API {

class FrameFieldModifierRandom : public FrameFieldModifier, public proxy::Proxiable<FrameFieldModifierRandom> {
public:
    explicit FrameFieldModifierRandom(Frame& frame);
    ~FrameFieldModifierRandom() override;

    bool Initialize() override;
    // Description attributes: "Offset", "Length", "Minimum value", "Maximum value".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "FrameModifier.DestroyFieldModifier" without waiting, once.
    bool Finalize() override;

    int OffsetGet() const override;
    void OffsetSet(int offset) override;
    int LengthGet() const override;
    void LengthSet(int length) override;

    // The least value the field takes. The setter sends it and waits, then
    // reads back the minimum and maximum the server kept; the getter sends
    // nothing.
    long long MinimumGet() const;
    void MinimumSet(long long value);
    // The greatest value the field takes. The setter sends it and waits, then
    // reads back the minimum and maximum the server kept; the getter sends
    // nothing.
    long long MaximumGet() const;
    void MaximumSet(long long value);

    class Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
