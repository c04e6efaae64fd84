/*
 * Stores the frame by reference for both kinds of field modifier, so FrameGet never returns null;
 * Initialize and Finalize add nothing to AbstractObject's.
 */
#include "api/frame/FrameFieldModifier.h"

#include "api/frame/Frame.h"

namespace API {

FrameFieldModifier::FrameFieldModifier(Frame& frame, const char* objectName)
    : AbstractObject(static_cast<AbstractObject&>(frame), objectName), fFrame(frame)
{
}

Frame* FrameFieldModifier::FrameGet() { return &fFrame; }

const Frame* FrameFieldModifier::FrameGet() const { return &fFrame; }

bool FrameFieldModifier::Initialize() { return AbstractObject::Initialize(); }

bool FrameFieldModifier::Finalize() { return AbstractObject::Finalize(); }

} // namespace API
