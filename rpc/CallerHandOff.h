#pragma once

// Letting other callers in while a call waits.
//
// Whoever embeds the library may let one call run at a time (the Python module
// holds one library lock for the whole of each call). A call that waits for its
// server on behalf of work only another caller can do (a telnet Send waiting
// for the room a Receive on another thread makes) lets the other callers in for
// that wait: OtherCallersIn gives the embedding's lock up for its lifetime,
// through the hooks the embedding installs. Without hooks it does nothing.
//
// Another caller may destroy anything meanwhile, the object waiting and its
// connection included: after the wait a caller checks, through a proxy, that
// what it uses still exists before touching it.
//
// Threads: the hooks are process-wide; OtherCallersIn is used on the calling
// thread only.

namespace Korbalux::RPC {

struct CallerHandOff {
    // Gives the calling thread's lock up; false when it does not (the thread
    // holds none, or it runs inside another call, which must not see others
    // run). Must not throw.
    bool (*release)() noexcept = nullptr;
    // Takes the lock back, waiting for other callers; false when the
    // interruption check (rpc/ReplyWait.h) ended that wait, the lock not taken.
    // Must not throw.
    bool (*retake)() noexcept = nullptr;
};

// Installs `hooks` for the whole process (empty hooks remove them).
void SetCallerHandOff(CallerHandOff hooks) noexcept;

class OtherCallersIn {
public:
    // Lets other callers in, when the embedding does.
    OtherCallersIn() noexcept;
    // Leaving the scope by an exception before retake() returns to the
    // embedding without its lock: nothing of the library may be touched on the
    // way out (the Python module then gives back only a lock it holds).
    ~OtherCallersIn() = default;
    OtherCallersIn(const OtherCallersIn&) = delete;
    OtherCallersIn& operator=(const OtherCallersIn&) = delete;

    // Whether other callers were let in.
    bool released() const noexcept { return retake_ != nullptr; }
    // Takes the lock back (nothing when it was not given up); throws
    // WaitInterrupted (rpc/ReplyWait.h), the lock not taken, when an
    // interruption ends the wait for it.
    void retake();

private:
    // The hook that takes the lock back, while it is given up.
    bool (*retake_)() noexcept = nullptr;
};

} // namespace Korbalux::RPC
