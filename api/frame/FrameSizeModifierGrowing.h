#pragma once

// A frame's size modifier, as Frame.ModifierSizeGrowingSet makes it: the size
// starts at the minimum and grows by a step of bytes after every so many frames
// (the iteration), up to the maximum.
//
// Construction checks 60 and 1514 and sends "Frame.SetGrowingSizeModifier"
// (frame id, 60, 1514, 1, 1); a failure leaves no modifier. Each setter checks
// the resulting minimum and maximum (FrameSizeModifier::checkSize: two maximum-
// MDL requests), sends the whole new setting and stores it once accepted.
// Neither minimum <= maximum nor step or iteration is checked on the client.

#include <memory>

#include "api/core/Proxy.h"
#include "api/frame/FrameSizeModifier.h"

namespace API {

class FrameSizeModifierGrowing : public FrameSizeModifier, public proxy::Proxiable<FrameSizeModifierGrowing> {
public:
    // Bytes.
    static constexpr int DEFAULT_STEP_SIZE = 1;
    // Frames sent with one size.
    static constexpr int DEFAULT_ITERATION = 1;

    explicit FrameSizeModifierGrowing(Frame& frame);
    ~FrameSizeModifierGrowing() override;

    bool Initialize() override;
    // Description attributes: "Minimum", "Maximum", "Step", "Iteration".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The first and smallest frame size, in bytes (60 until set). The setter
    // checks the sizes, sends the whole setting and waits, keeping it once the
    // server accepted it; the getter sends nothing.
    int MinimumGet() const;
    void MinimumSet(int minimum);
    // The largest frame size, in bytes (1514 until set). The setter checks the
    // sizes, sends the whole setting and waits, keeping it once the server
    // accepted it; the getter sends nothing.
    int MaximumGet() const;
    void MaximumSet(int maximum);
    // How many bytes the size grows by at each step (1 until set). The setter
    // sends the whole setting and waits, keeping it once the server accepted
    // it; the getter sends nothing.
    int StepGet() const;
    void StepSet(int step);
    // How many frames go out with one size before it grows (1 until set). The
    // setter sends the whole setting and waits, keeping it once the server
    // accepted it; the getter sends nothing.
    int IterationGet() const;
    void IterationSet(int iteration);

    struct Settings;

private:
    // Checks, sends and, once accepted, stores `wanted`.
    void apply(const Settings& wanted);

    std::unique_ptr<Settings> fSettings;
};

} // namespace API
