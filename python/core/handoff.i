// Other threads' calls while one call waits (rpc/CallerHandOff.h): a call that
// waits for its server on behalf of another thread's work (a telnet Send
// waiting for the room that a Receive on another thread makes), or for long (an
// HTTP client's waits between and during their polls, a Roamling's run
// control and the bulk run control of Roamlings, the sleep until their start
// included), gives the library lock (threads.i) up for that wait and takes it
// back afterwards, interruptibly; a call whose object another thread destroyed
// meanwhile raises ReferenceError (exceptions.i). Only a call whose wrapper
// allows it does (%lets_other_callers_in below), and only one made
// from Python directly: a call made from within another (by a signal handler
// or a warning filter that runs during it) keeps the lock, since the outer
// call's objects must not change under it.

%{
#include "rpc/CallerHandOff.h"

namespace bmpy {

// Whether the running call may give the library lock up while it waits; set
// by the wrappers of the calls that do (HandOffForThisCall).
thread_local bool tHandOffAllowed = false;

// For a wrapper's argument conversion, where the library lock is held and the
// interpreter lock not yet released: allows the hand-off for this call when
// no other call of this thread runs beneath it. Returns the previous setting,
// for the wrapper to restore when it returns.
inline bool HandOffForThisCall()
{
    const bool previous = tHandOffAllowed;
    tHandOffAllowed = tReleasedState == nullptr;
    return previous;
}

// Allows the hand-off for the call whose wrapper it scopes (as
// HandOffForThisCall does), restoring the setting before it when the wrapper
// returns.
class HandOffScope {
public:
    HandOffScope() : fOuter(HandOffForThisCall()) {}
    ~HandOffScope() { tHandOffAllowed = fOuter; }
    HandOffScope(const HandOffScope&) = delete;
    HandOffScope& operator=(const HandOffScope&) = delete;

private:
    bool fOuter;
};

bool GiveLibraryUp() noexcept
{
    // Once the exit took the library from another thread's call, the main
    // thread holds it without its lock (threads.i): nothing to give up.
    if (!tHandOffAllowed || !tHoldsLibrary || gHolder.load() == Holder::TakenOver) {
        return false;
    }
    tHoldsLibrary = false;
    gLibraryLock.unlock();
    return true;
}

bool TakeLibraryBack() noexcept
{
    const auto slice = std::chrono::milliseconds(Korbalux::RPC::kInterruptionSliceMs);
    while (!gLibraryLock.try_lock_for(slice)) {
        if (Korbalux::RPC::InterruptionRequested()) {
            return false;
        }
    }
    tHoldsLibrary = true;
    return true;
}

} // namespace bmpy
%}

%init %{
    Korbalux::RPC::SetCallerHandOff({&bmpy::GiveLibraryUp, &bmpy::TakeLibraryBack});
%}

// The API call METHOD (Class::Method, as named where the class is declared)
// lets other threads' calls run while it waits: its wrapper allows the
// hand-off. Before METHOD's declaration.
%define %lets_other_callers_in(METHOD)
%exception METHOD %library_call(bmpy::SetPythonException, bmpy::HandOffScope handOff;)
%enddef
