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
// one (a removal that must end although its server stopped answering). A
// bound on a server's silence (rpc/ServerSilence.h) runs out once that server
// has owed a reply and said nothing for its limit, so that a server that keeps
// answering is waited for however long its work takes; once it ran out, every
// later wait in its scope ends at once, so that a removal's waits never add up
// to more than one limit of silence.
//
// Threads that take turns at library code (the connections of a teardown,
// removed side by side) give their turn up while they wait for a reply
// (TurnGivenUpWhileWaiting), so that their servers' waits overlap.

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "rpc/ReplySlot.h"
#include "rpc/ServerSilence.h"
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

// For the lifetime of the object, every wait for a reply on this thread ends
// by `limit` from the bound's making: one whose reply is not there by then
// throws WaitInterrupted, as an interruption would, the request left pending,
// and so does every later one at once. Scopes nest; the earlier end holds.
// Without one a wait has no bound of its own.
class WaitBound {
public:
    explicit WaitBound(std::chrono::steady_clock::duration limit) noexcept;
    // Ends the waits in its scope once `silence`'s server has owed a reply and
    // said nothing for `limit`, counted from no earlier than the bound's making.
    WaitBound(std::chrono::steady_clock::duration limit, std::shared_ptr<const ServerSilence> silence) noexcept;
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

    // When the waits in its scope end (the earlier of its own and an
    // enclosing bound's end), as things stand: a bound on silence moves on
    // with every reply, and lies beyond any wait while nothing is owed.
    std::chrono::steady_clock::time_point end() const noexcept;
    // Whether a wait in its scope gave up on its server: one that the bound
    // ended, or one with a shorter limit of its own that ended first (a
    // connection's close, NoteWaitGaveUp).
    bool ranOut() const noexcept { return ranOut_; }

private:
    friend void NoteWaitGaveUp() noexcept;
    friend bool WaitBoundOnSilence() noexcept;
    friend std::optional<std::chrono::steady_clock::time_point> WaitBoundGaveUpAt() noexcept;

    std::chrono::steady_clock::time_point end_;
    std::chrono::steady_clock::duration silenceLimit_{};
    std::shared_ptr<const ServerSilence> silence_;
    bool ranOut_ = false;
    std::chrono::steady_clock::time_point ranOutAt_{};
    WaitBound* outer_;
};

// When a wait for a reply on this thread must end under the WaitBound in
// force; nullopt without one.
std::optional<std::chrono::steady_clock::time_point> WaitBoundEnd() noexcept;

// Whether the innermost WaitBound in force bounds a server's silence (rather
// than fixing a moment); false without one.
bool WaitBoundOnSilence() noexcept;

// Notes, for the WaitBound in force and those enclosing it (nothing without
// one), that a wait of this thread gave up on its server before its reply.
void NoteWaitGaveUp() noexcept;

// When a wait of this thread first gave up under the innermost WaitBound in
// force; nullopt without one or before any gave up.
std::optional<std::chrono::steady_clock::time_point> WaitBoundGaveUpAt() noexcept;

// For the lifetime of the object, this thread gives `turn`, which it holds, up
// while it waits for a reply (AwaitReply, a call read on this thread, a
// connection's close) and takes it back before it goes on, so that threads
// taking turns at library code wait for their servers at the same time. What
// a thread does off its turn touches nothing but the reply it waits for and
// its connection. Scopes nest; the innermost holds.
class TurnGivenUpWhileWaiting {
public:
    explicit TurnGivenUpWhileWaiting(std::mutex& turn) noexcept;
    ~TurnGivenUpWhileWaiting();
    TurnGivenUpWhileWaiting(const TurnGivenUpWhileWaiting&) = delete;
    TurnGivenUpWhileWaiting& operator=(const TurnGivenUpWhileWaiting&) = delete;

private:
    std::mutex* outer_;
};

// Within a wait for a reply: this thread's turn (TurnGivenUpWhileWaiting)
// given up for the object's lifetime, and taken back when it goes; nothing
// without one.
class OffTurn {
public:
    OffTurn() noexcept;
    ~OffTurn();
    OffTurn(const OffTurn&) = delete;
    OffTurn& operator=(const OffTurn&) = delete;

private:
    std::mutex* turn_;
};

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
