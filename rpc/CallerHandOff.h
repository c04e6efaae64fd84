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

#include <stdexcept>
#include <string>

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

// Thrown by a call whose own object another caller destroyed while the call
// let them in: the call can neither go on nor report on the object. Its text
// names the call; the embedding raises it as the call on a destroyed object it
// has become (the Python module: ReferenceError).
class CalledObjectDestroyed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `wait` (which must touch nothing of the library but what the caller
// owns alone) with other callers let in, takes the lock back and returns what
// `wait` returned; throws CalledObjectDestroyed naming `call` when `exists()`,
// asked once the lock is back, says the caller's object is gone. What `wait`
// throws, and WaitInterrupted from the retaking, leave without the lock.
template <typename Wait, typename Exists>
auto WhileOtherCallersIn(Wait&& wait, Exists&& exists, const char* call)
{
    OtherCallersIn others;
    auto result = wait();
    others.retake();
    if (!exists()) {
        throw CalledObjectDestroyed(std::string(call) + ": the object was destroyed by another thread during the call");
    }
    return result;
}

} // namespace Korbalux::RPC
