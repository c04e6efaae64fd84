#pragma once

// What a frame's field modifiers share: one field of the frame (so many bytes
// at an offset from the frame's start) changes from one transmitted frame to
// the next, the server doing the changing. Frame.ModifierFieldIncrementalAdd
// and Frame.ModifierFieldRandomAdd make the two kinds.
//
// The client object mirrors one modifier object on the server and caches every
// value it sent or read, so getters and the description never contact the
// server.
//
// Two kinds: FrameFieldModifierIncremental and FrameFieldModifierRandom. A
// frame holds at most one (Frame::ModifierField...Add); the frame owns it and
// outlives it. Setters send, wait, and change the cache only once the server
// accepted; the server judges every value. Threads: the API thread only.

#include "api/core/BurstmillObject.h"

namespace API {

class Frame;

class FrameFieldModifier : public AbstractObject {
public:
    // The frame whose field the modifier changes; sends nothing.
    Frame* FrameGet();
    const Frame* FrameGet() const;

    bool Initialize() override;
    bool Finalize() override;

    // Where the changed field starts, in bytes from the start of the frame.
    // The setter sends it and waits, keeping it once the server accepted it;
    // the getter sends nothing.
    virtual int OffsetGet() const = 0;
    virtual void OffsetSet(int offset) = 0;
    // The length of the changed field, in bytes. The setter sends it and
    // waits, keeping it once the server accepted it; the getter sends nothing.
    virtual int LengthGet() const = 0;
    virtual void LengthSet(int length) = 0;

protected:
    // `objectName` is the concrete class's name.
    FrameFieldModifier(Frame& frame, const char* objectName);

private:
    Frame& fFrame;
};

} // namespace API
