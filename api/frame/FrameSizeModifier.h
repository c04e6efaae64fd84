#pragma once

// What a frame's size modifiers share: while the stream runs, the server varies
// the length of the frames it sends, each size checked against the port's
// limits before anything is sent. Frame.ModifierSizeGrowingSet and
// Frame.ModifierSizeRandomSet make the two kinds; ResultGet counts the frames
// sent per size.
//
// On the server it is a setting of the frame's object, not an object of its
// own: every change sends the whole setting, addressed by the frame's id, and
// dropping the modifier sends nothing.
//
// Every size is checked on the client before anything is sent: below
// DEFAULT_MIN_SIZE is PrivateExceptions::FrameTooSmall, above the port's
// maximum MDL (asked of the server at each check) FrameSizeExceedsMDL; both
// carry the size. The stored values are the last ones the server accepted.
//
// Two kinds: FrameSizeModifierGrowing and FrameSizeModifierRandom. Owned by
// the frame (Frame::ModifierSize...Set), which outlives it. Threads: the API
// thread only; every remote call blocks until its reply.

#include <functional>

#include "api/core/BurstmillObject.h"
#include "api/core/LazyChild.h"
#include "api/core/Owner.h"

namespace API {

class Frame;
class FrameSizeModifierResultSnapshot;

class FrameSizeModifier : public AbstractObject, public Owner {
public:
    // Bytes: the default minimum, and the smallest size the check accepts.
    static constexpr int DEFAULT_MIN_SIZE = 60;
    // Bytes.
    static constexpr int DEFAULT_MAX_SIZE = 1514;

    // The frame whose size the modifier changes; sends nothing.
    Frame* FrameGet();
    const Frame* FrameGet() const;

    // Returns when 60 <= size <= the port's maximum MDL; throws as above. A size
    // below 60 is refused without asking the server.
    void checkSize(long long size) const;

    bool Initialize() override;
    // Sends nothing.
    bool Finalize() override;

    // The modifier's counters: made (and refreshed once) on the first call,
    // the same object afterwards; a failed first refresh keeps nothing.
    FrameSizeModifierResultSnapshot* ResultGet();
    // Makes the snapshot (where it exists) forget its counters; sends nothing
    // (the frame's ResultClear clears them on the server).
    void ResultClear();

protected:
    // `objectName` is the concrete class's name.
    FrameSizeModifier(Frame& frame, const char* objectName);

    // Runs `send`, the request carrying the sizes `minimum` and `maximum`. The
    // server checks them against the port's own MDL, which may be below the
    // maximum checked here; its refusal comes without the size, so the size it
    // refused is added: the smaller one for FrameTooSmall, the larger one for
    // FrameSizeExceedsMDL.
    void sendSizes(long long minimum, long long maximum, const std::function<void()>& send) const;

private:
    // As the owner of its snapshot: the modifier in the tree, its frame's
    // connection, id and history (the server counts the modifier under the
    // frame's id).
    AbstractObject& NodeGet() override;
    Korbalux::RPC::Client& getClient() const override;
    const Korbalux::RPC::RemoteId& getRemoteId() const override;
    const SampledHistory* SampledHistoryGet() override;

    Frame& fFrame;
    LazyChild<FrameSizeModifierResultSnapshot> fResult;
};

} // namespace API
