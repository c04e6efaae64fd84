#pragma once

// The one place where a caller blocks for a server's reply, and the hook through
// which whoever embeds the library (the Python module) can end such a wait, for
// instance when the user presses Ctrl-C.
//
// Without a check installed a wait blocks until the reply (or the error that
// replaced it) is there. With one, a wait for a reply not there yet asks the
// check first, then waits in slices of kInterruptionSliceMs and asks it after
// each slice, on the waiting thread; when the check reports an interruption the
// wait throws WaitInterrupted. Asking first makes a loop of quickly answered
// calls stop at its next call. The request itself stays pending in the client
// like any unanswered one: its reply, when it comes, goes to a future nobody
// reads and is dropped. A reply already there is taken without asking.
//
// A synchronous call's reply (ReplySlot) is first polled for the length of the
// caller's SpinWindow (tens of microseconds at most), then waited for as above.
//
// A WaitBound bounds the waits of one thread whatever the check says: a wait
// for a reply still not there when the bound runs out ends as an interrupted
// one (a teardown that must end although its server stopped answering).

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "rpc/ReplySlot.h"
#include "rpc/SpinWindow.h"

namespace Korbalux::RPC {

// Thrown out of a wait that the interruption check ended. Deliberately not a
// std::exception: code that catches std::exception to translate, log or retry
// must let it through to the caller that installed the check, whose own error
// (a Python KeyboardInterrupt) is what the user sees.
class WaitInterrupted {};

// True when the wait must end. Called from the waiting thread only, between two
// slices; it must neither throw nor wait.
using InterruptionCheck = bool (*)() noexcept;

// How long one slice of an interruptible wait lasts: the longest a pending
// interruption goes unnoticed.
inline constexpr int kInterruptionSliceMs = 50;

// Installs `check` for the whole process (nullptr removes it); any thread.
void SetInterruptionCheck(InterruptionCheck check) noexcept;

// Asks the installed check (false without one), for a caller's own waits that
// do not go through AwaitReply; the check's thread rules apply.
bool InterruptionRequested() noexcept;

// For the lifetime of the object, every wait for a reply that this thread
// begins ends within `limit`: one whose reply is not there by then throws
// WaitInterrupted, as an interruption would, the request left pending. Scopes
// nest; the innermost holds. Without one a wait has no bound of its own.
class WaitBound {
public:
    explicit WaitBound(std::chrono::steady_clock::duration limit) noexcept;
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

private:
    std::optional<std::chrono::steady_clock::duration> outer_;
};

// When a wait for a reply that this thread begins now must end under the
// WaitBound in force; nullopt without one.
std::optional<std::chrono::steady_clock::time_point> WaitBoundEnd() noexcept;

// Blocks until `reply` is ready or, when given, `deadline` (steady clock) has
// passed; returns whether it is ready. Throws WaitInterrupted as described above;
// `reply` is left untouched then, so it can still be waited for or read. A
// WaitBound in force ends it the same way.
bool AwaitReply(const std::future<std::string>& reply,
                std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// The same for a synchronous call's reply, polled first within `spin`.
bool AwaitReply(const ReplySlot& reply, SpinWindow& spin,
                std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

} // namespace Korbalux::RPC
