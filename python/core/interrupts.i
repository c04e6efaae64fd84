// Ctrl-C during a blocking call. An API function runs with the interpreter
// lock released (threads.i), so Python's own signal handling cannot run on its
// thread meanwhile; instead the library's waits ask this check between short
// slices (rpc/ReplyWait.h), and the check takes the interpreter lock back for
// its slice. A signal whose Python handler raises ends the wait with that error
// already set (KeyboardInterrupt for SIGINT), and the exception ladder leaves
// it in place. Python runs signal handlers on its main thread only: a call
// from another thread is not interrupted, but at exit, where its thread is
// given up (threads.i).
//
// SIGTERM and SIGHUP end a Python process at once by default, without any of
// its exit functions: the library's teardown at exit (threads.i) would never
// destroy what the script made on its servers. Where the script's process
// still has those defaults when the module is imported, they raise SystemExit
// with the exit status a shell reports for the signal (128 + its number)
// instead, so that the script unwinds, its `finally` blocks run, and the
// teardown runs at exit; where the script cannot act on them any more, the
// library ends the process itself (termination.i). A handler the script sets
// is its own; an ignored signal stays ignored.
%{
#include "rpc/ReplyWait.h"

namespace bmpy {

// Runs the Python handlers of pending signals; true when one raised, and for
// a call given up at exit (threads.i), whose wait ends then.
bool PythonSignalRaised() noexcept
{
    if (CallGivenUpAtExit()) {
        return true;
    }
    // Not once the interpreter is shutting down; on a thread that holds the
    // interpreter lock, at once; on one that released it for an API function,
    // with it taken back; any other thread's wait (the library's own) just goes on.
    if (!Py_IsInitialized() || _Py_IsFinalizing()) {
        return false;
    }
    if (PyGILState_Check()) {
        return PyErr_CheckSignals() != 0;
    }
    return WithInterpreter([] { return PyErr_CheckSignals() != 0; }, false);
}

} // namespace bmpy
%}

%init %{
    Korbalux::RPC::SetInterruptionCheck(&bmpy::PythonSignalRaised);
%}
