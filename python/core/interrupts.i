// Ctrl-C during a blocking call. The wrappers keep the interpreter lock while
// the library waits for a server, so Python's own signal handling cannot run
// then; instead the library's waits ask this check between short slices
// (rpc/ReplyWait.h). A signal whose Python handler raises ends the wait with
// that error already set (KeyboardInterrupt for SIGINT), and the exception
// ladder leaves it in place.

%{
#include "rpc/ReplyWait.h"

namespace bmpy {

// Runs the Python handlers of pending signals; true when one raised.
bool PythonSignalRaised() noexcept
{
    // Python code may run only on a thread that holds the interpreter lock, and
    // not once the interpreter is shutting down; any other wait just goes on.
    if (!Py_IsInitialized() || !PyGILState_Check()) {
        return false;
    }
    return PyErr_CheckSignals() != 0;
}

} // namespace bmpy
%}

%init %{
    Korbalux::RPC::SetInterruptionCheck(&bmpy::PythonSignalRaised);
%}
