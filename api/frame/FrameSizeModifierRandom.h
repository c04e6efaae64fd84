#pragma once

// A frame's size modifier, as Frame.ModifierSizeRandomSet makes it: each frame
// gets a random size between the minimum and the maximum.
//
// Construction checks 60 and 1514 and sends "Frame.SetRandomSizeModifier"
// (frame id, 60, 1514); a failure leaves no modifier. Each setter checks the
// resulting minimum and maximum (FrameSizeModifier::checkSize: two maximum-MDL
// requests), sends both and stores them once accepted. Minimum <= maximum is
// the server's to judge.

#include <memory>

#include "api/core/Proxy.h"
#include "api/frame/FrameSizeModifier.h"

namespace API {

class Stream;

class FrameSizeModifierRandom : public FrameSizeModifier, public proxy::Proxiable<FrameSizeModifierRandom> {
public:
    explicit FrameSizeModifierRandom(Frame& frame);
    ~FrameSizeModifierRandom() override;

    bool Initialize() override;
    // Description attributes: "Minimum", "Maximum".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The smallest frame size drawn, in bytes. The setter checks the sizes,
    // sends the whole setting and waits, keeping it once the server accepted
    // it; the getter sends nothing.
    int MinimumGet() const;
    void MinimumSet(int minimum);
    // The largest frame size drawn, in bytes. The setter checks the sizes,
    // sends the whole setting and waits, keeping it once the server accepted
    // it; the getter sends nothing.
    int MaximumGet() const;
    void MaximumSet(int maximum);

    // The stream of the modifier's frame; sends nothing.
    Stream* StreamGet();

    struct Settings;

private:
    // Checks, sends and, once accepted, stores `wanted`.
    void apply(const Settings& wanted);

    std::unique_ptr<Settings> fSettings;
};

} // namespace API
