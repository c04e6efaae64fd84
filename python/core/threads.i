// Python threads and the library.
//
// The library is single-threaded: one call at a time, whichever Python thread
// makes it. A call that waits for a server must not stop the interpreter,
// though: other threads (a watchdog, a GUI or asyncio loop, a second server's
// refresh loop) go on while it waits. So:
//
// - One library lock serialises the calls. A wrapper takes it as soon as it
//   touches an API object (resolving a handle argument, or running an API
//   function) and keeps it until it returns to Python, so that no other thread
//   destroys an object between the handle check, the call and the conversion of
//   its result; a second thread's call waits for the first. It is taken with
//   the interpreter lock released (never the other way round), in slices, so
//   that Ctrl-C still ends a call waiting for it.
// - The API function itself runs with the interpreter lock released. Whatever
//   runs Python code from inside it (the Ctrl-C check, a callback) takes the
//   interpreter lock back while holding the library lock: that order (library,
//   then interpreter) is the only one in which a thread waits holding the
//   other lock, so the two cannot deadlock. A thread that already holds the
//   library lock (a callback calling the API again) does not wait for it.
//
// The release point is the wrapper's return to Python: every function of the
// module is entered through CallUnderFrame below, which gives the lock back
// when the call that took it returns.
//
// At exit (the module's atexit function, which Python runs once the script's
// non-daemon threads have ended or Ctrl-C ended the wait for them, and before
// the exit steps that may wait for a thread of the script for ever), the call
// of any other thread still in the library is given up: its wait ends as an
// interruption would end it (interrupts.i), the thread parks instead of taking
// the interpreter lock back, and the main thread keeps the library and tears
// it down there and then. From then on SIGINT, SIGTERM and SIGHUP end the
// process as their default actions do, but while the teardown itself runs,
// when they are ignored, so that a second Ctrl-C or a second termination
// signal cannot cut it short and leave the script's objects on its servers;
// the teardown's waits for its servers are bounded, so that it always ends. A
// call whose Python code (a warning's or a log record's handler) still has not
// returned after kExitWaitForOtherCall does not hold the exit up: the teardown
// takes the library from it and goes ahead without it, and the call never
// returns into the library. Such code never runs in the middle of a removal
// (librarylog.i), whose objects would be neither in the tree nor gone.

%{
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cxxabi.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "api/core/LeftAtExit.h"
#include "api/server/Burstmill.h"
#include "rpc/ReplyWait.h"

namespace bmpy {

namespace {

std::timed_mutex gLibraryLock;
// Whether this thread holds gLibraryLock.
thread_local bool tHoldsLibrary = false;
// While this thread runs an API function: its Python thread state, saved when
// the interpreter lock was released (null otherwise).
thread_local PyThreadState* tReleasedState = nullptr;
// The thread the interpreter shuts down on (its main thread), by identity: asking
// the interpreter is not possible without its lock.
std::atomic<unsigned long> gMainThread{0};
// Set by the module's exit function (TearDownAtExitFunction), before the
// interpreter shuts down: other threads no longer take its lock back.
std::atomic<bool> gExiting{false};
// Other threads between deciding to take the interpreter lock back and having it.
std::atomic<int> gEntering{0};

// Who ends the process: nobody yet, the module's exit function on the main
// thread (atexit, or the interpreter's last step), or the library's own
// thread, for a termination signal the script's Python code cannot act on
// (termination.i), which ends every call, the main thread's included.
enum class ExitOwner { Nobody, ExitFunction, Watcher };
std::atomic<ExitOwner> gExitOwner{ExitOwner::Nobody};

// Takes the exit for `owner`; false when the other owner has it. Also from a
// signal handler: the atomic takes no lock.
static_assert(std::atomic<ExitOwner>::is_always_lock_free);
bool ClaimExit(ExitOwner owner) noexcept
{
    ExitOwner expected = ExitOwner::Nobody;
    return gExitOwner.compare_exchange_strong(expected, owner) || expected == owner;
}

// Whether this thread's Python code may go on as the exit proceeds: the main
// thread's, unless the library's own thread ends the process.
bool GoesOnAtExit() noexcept
{
    return PyThread_get_thread_ident() == gMainThread.load() && gExitOwner.load() != ExitOwner::Watcher;
}

// How long the exit waits for a call of another thread that runs Python code
// (RunPythonInCall) before it takes the library from that call.
constexpr auto kExitWaitForOtherCall = std::chrono::seconds(5);

// Where the thread that holds the library is, as the exit sees it: in the
// library, or in Python code its call runs, which may never return (a warning
// handler writing to a pipe nobody reads); TakenOver once the exit took the
// library from that call (TearDownAtExitFunction), the holder's thread never to
// run library code again. Changed by the holder only, but for TakenOver.
enum class Holder { InLibrary, InPython, TakenOver };
std::atomic<Holder> gHolder{Holder::InLibrary};
// How many RunPythonInCall this thread is inside.
thread_local int tPythonInCall = 0;

// Gives the library lock up and waits for the process to end. A call the exit
// took the library from keeps the lock, so that no other thread gets it while
// the main thread tears the library down.
[[noreturn]] void Park()
{
    if (tHoldsLibrary && gHolder.load() != Holder::TakenOver) {
        tHoldsLibrary = false;
        gLibraryLock.unlock();
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// Park, for a thread that holds the interpreter lock.
[[noreturn]] void ParkReleasingInterpreter()
{
    PyEval_SaveThread();
    Park();
}

// For the thread holding the library while in Python code its call runs: the
// same thread entering library code again (a call of the module, an object's
// deletion), and returning to that Python code afterwards. False when the exit
// took the library over meanwhile: the thread must not enter.
bool BackIntoLibrary() noexcept
{
    if (tPythonInCall == 0) {
        return true;
    }
    Holder expected = Holder::InPython;
    return gHolder.compare_exchange_strong(expected, Holder::InLibrary) || expected == Holder::InLibrary;
}

void BackIntoPython() noexcept
{
    if (tPythonInCall > 0) {
        gHolder.store(Holder::InPython);
    }
}

} // namespace

// Takes the interpreter lock back for this thread. Once the interpreter shuts
// down, Python ends any other thread that asks for it (pthread_exit), which in
// the middle of a call would unwind through the library and the wrappers (and,
// under AddressSanitizer, trip its stack bookkeeping, which does not expect an
// unwinding it did not start); such a thread (a daemon thread whose call was
// still waiting at exit) stays parked here instead until the process has ended.
// The module's exit function runs before the shutdown and lets every thread
// already on its way in arrive first, so that none is ever ended in here.
// A parked thread gives the library lock up first: the teardown at exit takes
// it (TearDownAtExitFunction).
void RestoreInterpreter(PyThreadState* state)
{
    if (GoesOnAtExit()) {
        PyEval_RestoreThread(state);
        return;
    }
    gEntering.fetch_add(1);
    if (gExiting.load() || _Py_IsFinalizing()) {
        gEntering.fetch_sub(1);
        Park();
    }
    PyEval_RestoreThread(state);
    gEntering.fetch_sub(1);
}

// Runs `python`, Python code a call of this thread runs from inside the
// library (a warning's or a log record's handlers), with the interpreter lock.
// Should the code not return before the exit has taken the library over, the
// thread never returns into the library: it parks when the code returns, or
// when Python ends it (once shut down) from inside the code.
template <typename Python>
void RunPythonInCall(Python python)
{
    if (!tHoldsLibrary) {
        python();
        return;
    }
    ++tPythonInCall;
    gHolder.store(Holder::InPython);
    try {
        python();
    } catch (...) {
        // Python ending the thread unwinds with an exception of no C++ type.
        if (!std::current_exception() && gHolder.load() == Holder::TakenOver) {
            Park();
        }
        --tPythonInCall;
        gHolder.store(Holder::InLibrary);
        throw;
    }
    --tPythonInCall;
    Holder expected = Holder::InPython;
    if (!gHolder.compare_exchange_strong(expected, Holder::InLibrary)) {
        ParkReleasingInterpreter();
    }
}

// Whether this thread's call is given up because the process is ending: a
// thread other than the main one, in an API function, once the module's exit
// function has run; any thread's once the library's own thread ends the
// process. Any thread, without the interpreter lock.
bool CallGivenUpAtExit() noexcept
{
    return gExiting.load() && tReleasedState != nullptr && !GoesOnAtExit();
}

namespace {

// The signals that would end the process during the teardown at exit, and
// whether each was ignored already when the exit began (then it stays so).
constexpr std::array<int, 3> kTeardownSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<bool, kTeardownSignals.size()> gIgnoredBeforeExit{};
bool gExitSignalsNoted = false;
// Set once the teardown at exit began: it runs once, and nothing is handed
// to Python from then on (librarylog.i).
std::atomic<bool> gTornDown{false};
// Set in the child of a fork (fork.i): the library is the parent's, and the
// child's exit leaves it alone.
std::atomic<bool> gParentsLibrary{false};

// Gives every teardown signal that was not ignored when the exit began
// `action` (SIG_DFL or HoldDuringTeardown), at the system's level: from the exit on, a
// Python handler would run only once the main thread runs Python code again,
// which a wait in the library or a hung exit step may never let it do.
void SetExitSignals(void (*action)(int)) noexcept
{
    if (!gExitSignalsNoted) {
        for (std::size_t i = 0; i < kTeardownSignals.size(); ++i) {
            struct sigaction before = {};
            gIgnoredBeforeExit[i] =
                sigaction(kTeardownSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
        }
        gExitSignalsNoted = true;
    }
    struct sigaction next = {};
    next.sa_handler = action;
    // A handler that holds the signal must not fail the teardown's system calls.
    next.sa_flags = SA_RESTART;
    sigemptyset(&next.sa_mask);
    for (std::size_t i = 0; i < kTeardownSignals.size(); ++i) {
        if (!gIgnoredBeforeExit[i]) {
            sigaction(kTeardownSignals[i], &next, nullptr);
        }
    }
}

// Takes the library for the exit: at once when it is free; otherwise waits for
// the call that holds it, which ends as given up at exit (CallGivenUpAtExit).
// Once that call has run Python code for kExitWaitForOtherCall, takes the
// library from it instead (Holder::TakenOver) and returns false, the lock left
// to that call. Without the interpreter lock.
bool TakeLibraryAtExit()
{
    if (gLibraryLock.try_lock()) {
        return true;
    }
    const auto patience = std::chrono::steady_clock::now() + kExitWaitForOtherCall;
    const auto slice = std::chrono::milliseconds(Korbalux::RPC::kInterruptionSliceMs);
    for (;;) {
        if (gLibraryLock.try_lock_for(slice)) {
            return true;
        }
        Holder expected = Holder::InPython;
        if (std::chrono::steady_clock::now() >= patience &&
            gHolder.compare_exchange_strong(expected, Holder::TakenOver)) {
            return false;
        }
    }
}

// For the main thread once the library's own thread ends the process: waits
// for that end.
[[noreturn]] void AwaitTheWatchersEnd()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// Writes `text` on standard error without waiting (a script's standard error
// may be the pipe nobody reads): what the pipe has no room for is lost.
void SayWithoutWaiting(const std::string& text)
{
    pollfd error = {STDERR_FILENO, POLLOUT, 0};
    if (poll(&error, 1, 0) == 1 && (error.revents & POLLOUT) != 0) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        static_cast<void>(written);
    }
}

// Says on standard error that the teardown goes ahead without a call.
void SayTeardownGoesAheadWithoutCall()
{
    static_assert(kExitWaitForOtherCall == std::chrono::seconds(5), "the text names the wait");
    SayWithoutWaiting("burstmill: another thread's call still ran Python code (a warning or logging handler) 5 s "
                      "after the script ended; the teardown at exit goes ahead without it, and that call never "
                      "returns\n");
}

} // namespace

// The first teardown signal that came while the teardown ran, held until it
// ended; 0 for none.
std::atomic<int> gHeldDuringTeardown{0};

// The teardown signals' system-level handler while the teardown runs:
// async-signal-safe.
void HoldDuringTeardown(int number)
{
    int none = 0;
    gHeldDuringTeardown.compare_exchange_strong(none, number);
}

// The teardown at exit, once, by the thread that holds the library: destroys
// the root with everything the script left on its servers, each wait for a
// server bounded by its connection's time limit (API::Detail::TearDownAtExit),
// with the teardown signals held meanwhile, so that a second Ctrl-C or
// termination signal cannot cut it short; then they end the process as their
// default actions do. Says on standard error how many objects may be left on
// each server that did not answer their removal. Returns the first of them
// that came while it ran (0 for none): the process is to end with its status
// (EndWithSignalsStatus), never as a success. Without the interpreter lock.
int TearDownOnce()
{
    if (gTornDown.exchange(true)) {
        return 0;
    }
    SetExitSignals(&HoldDuringTeardown);
    for (const API::Detail::LeftOnServer& left : API::Detail::TearDownAtExit()) {
        SayWithoutWaiting("burstmill: the teardown at exit " + left.Words() + "\n");
    }
    SetExitSignals(SIG_DFL);
    return gHeldDuringTeardown.exchange(0);
}

// Ends the process with the status a shell reports for signal `number`
// (128 + its number); after Ctrl-C by SIGINT itself, as Python ends after an
// uncaught KeyboardInterrupt.
[[noreturn]] void EndWithSignalsStatus(int number)
{
    if (number == SIGINT) {
        signal(SIGINT, SIG_DFL);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
        raise(SIGINT);
    }
    _exit(128 + number);
}

// Python's exit function of the module (atexit, run on the main thread with
// the interpreter lock once the script's non-daemon threads have ended or
// Ctrl-C ended the wait for them, after the exit functions registered after
// the module's import, before those registered earlier, logging's among them,
// and before the interpreter shuts down): from now on the teardown signals end
// the process as their default actions do; other threads park rather than
// take the interpreter lock back (those already on their way in get it first),
// and their calls end (CallGivenUpAtExit); then this thread takes the library
// (TakeLibraryAtExit), keeps it for good, and tears down (TearDownOnce), all
// before the exit steps that may wait for ever on what a thread of the script
// left blocked (a logging handler's lock, a standard error nobody reads).
PyObject* TearDownAtExitFunction(PyObject*, PyObject*)
{
    if (gParentsLibrary.load()) {
        Py_RETURN_NONE;
    }
    if (!ClaimExit(ExitOwner::ExitFunction)) {
        Py_BEGIN_ALLOW_THREADS
        AwaitTheWatchersEnd();
        Py_END_ALLOW_THREADS
    }
    SetExitSignals(SIG_DFL);
    gExiting.store(true);
    API::Detail::NoteCallsGivenUpAtExit();
    while (gEntering.load() > 0) {
        Py_BEGIN_ALLOW_THREADS
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Py_END_ALLOW_THREADS
    }
    Py_BEGIN_ALLOW_THREADS
    if (!tHoldsLibrary) {
        const bool taken = TakeLibraryAtExit();
        // Also when taken from a call: this thread acts as the holder from
        // now on, and nothing unlocks the lock that call keeps.
        tHoldsLibrary = true;
        if (!taken) {
            SayTeardownGoesAheadWithoutCall();
        }
    }
    if (const int held = TearDownOnce(); held != 0) {
        EndWithSignalsStatus(held);
    }
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
}

// Registers TearDownAtExitFunction with Python's atexit; false with a Python
// error set on failure. Python runs exit functions in the reverse order of
// their registration: logging's, which takes every handler's lock (one that a
// thread of the script may hold for ever, blocked in its handler), is
// registered first, so that it runs after the teardown.
bool RegisterExitFunction()
{
    PyObject* logging = PyImport_ImportModule("logging");
    Py_XDECREF(logging);
    if (logging == nullptr) {
        return false;
    }
    static PyMethodDef definition = {"_tear_down_at_exit", &TearDownAtExitFunction, METH_NOARGS, nullptr};
    PyObject* function = PyCFunction_New(&definition, nullptr);
    PyObject* atexit = function ? PyImport_ImportModule("atexit") : nullptr;
    PyObject* result = atexit ? PyObject_CallMethod(atexit, "register", "O", function) : nullptr;
    Py_XDECREF(result);
    Py_XDECREF(atexit);
    Py_XDECREF(function);
    return result != nullptr;
}

// Hands what the removals of this thread's call logged to Python, once no
// removal runs any more (librarylog.i). Needs the interpreter lock.
void DeliverLogOfRemovals();

// Runs `work` holding the library lock, for what Python does outside a call of
// the module: an object the script owns going away, whose deletion changes the
// library's object tree. Waits for the lock as long as a call of another thread
// takes (Ctrl-C does not end the wait: the deletion must happen), with the
// interpreter lock released meanwhile; a thread that holds the library already
// runs `work` at once. Needs the interpreter lock and returns with it, but for a
// thread other than the main one at exit, which stays parked (RestoreInterpreter).
// `work` must not throw.
template <typename Work>
void WithLibraryHeld(Work work) noexcept
{
    if (tHoldsLibrary) {
        if (!BackIntoLibrary()) {
            ParkReleasingInterpreter();
        }
        work();
        DeliverLogOfRemovals();
        BackIntoPython();
        return;
    }
    PyThreadState* state = PyEval_SaveThread();
    gLibraryLock.lock();
    tHoldsLibrary = true;
    work();
    tHoldsLibrary = false;
    gLibraryLock.unlock();
    RestoreInterpreter(state);
}

// Takes the library lock for the running wrapper, unless this thread holds it
// already; false with KeyboardInterrupt (or a signal handler's error) set when
// Ctrl-C ended the wait for it. Needs the interpreter lock; returns with it.
bool HoldLibrary()
{
    if (tHoldsLibrary) {
        if (!BackIntoLibrary()) {
            ParkReleasingInterpreter();
        }
        return true;
    }
    if (!gLibraryLock.try_lock()) {
        // An error already set (a wait ended by Ctrl-C earlier in this call)
        // ends the call rather than wait again.
        if (PyErr_Occurred()) {
            return false;
        }
        constexpr auto slice = std::chrono::milliseconds(Korbalux::RPC::kInterruptionSliceMs);
        for (;;) {
            PyThreadState* state = PyEval_SaveThread();
            tHoldsLibrary = gLibraryLock.try_lock_for(slice);
            RestoreInterpreter(state);
            if (tHoldsLibrary) {
                return true;
            }
            if (PyErr_CheckSignals() != 0) {
                return false;
            }
        }
    }
    tHoldsLibrary = true;
    return true;
}

// The interpreter lock released for the lifetime of the object (the API
// function's run); the library lock must be held.
class InterpreterReleased {
public:
    InterpreterReleased() : fOuter(tReleasedState) { tReleasedState = PyEval_SaveThread(); }
    // May end the thread at exit (RestoreInterpreter): that unwinding must
    // pass. Hands what the function's removals logged to Python.
    ~InterpreterReleased() noexcept(false)
    {
        PyThreadState* state = tReleasedState;
        tReleasedState = fOuter;
        RestoreInterpreter(state);
        DeliverLogOfRemovals();
    }
    InterpreterReleased(const InterpreterReleased&) = delete;
    InterpreterReleased& operator=(const InterpreterReleased&) = delete;

private:
    PyThreadState* fOuter;
};

// Runs `check` with the interpreter lock taken back, when this thread released
// it for an API function; `fallback` otherwise.
//
// Only the main thread takes it back: Python runs signal handlers there alone,
// and the check is called where nothing may throw, while taking the interpreter
// lock back on another thread may end that thread (at exit, see below).
template <typename Check>
bool WithInterpreter(Check check, bool fallback)
{
    PyThreadState* state = tReleasedState;
    if (state == nullptr || PyThread_get_thread_ident() != gMainThread.load()) {
        return fallback;
    }
    RestoreInterpreter(state);
    const bool result = check();
    tReleasedState = PyEval_SaveThread();
    return result;
}

// Notes the interpreter's main thread; false with a Python error set on failure.
bool NoteMainThread()
{
    PyObject* threading = PyImport_ImportModule("threading");
    PyObject* main = threading ? PyObject_CallMethod(threading, "main_thread", nullptr) : nullptr;
    PyObject* ident = main ? PyObject_GetAttrString(main, "ident") : nullptr;
    const unsigned long value = ident ? PyLong_AsUnsignedLong(ident) : 0;
    Py_XDECREF(ident);
    Py_XDECREF(main);
    Py_XDECREF(threading);
    if (PyErr_Occurred()) {
        return false;
    }
    gMainThread.store(value);
    return true;
}

// Runs when the interpreter has shut down: the teardown, should the module's
// exit function not have run (the script emptied atexit's list). Here rather
// than with the process's static objects: after an uncaught KeyboardInterrupt
// Python ends the process with SIGINT once finalised, and static objects are
// never destroyed.
void FinalLibraryHold()
{
    if (gParentsLibrary.load()) {
        return;
    }
    if (!ClaimExit(ExitOwner::ExitFunction)) {
        AwaitTheWatchersEnd();
    }
    gExiting.store(true);
    API::Detail::NoteCallsGivenUpAtExit();
    if (!tHoldsLibrary) {
        gLibraryLock.lock();
        tHoldsLibrary = true;
    }
    if (const int held = TearDownOnce(); held != 0) {
        EndWithSignalsStatus(held);
    }
}

namespace {

// Each function of the module as the interpreter sees it: the SWIG function it
// stands for, and its module.
struct FrameEntry {
    PyMethodDef definition;
    PyCFunction function;
    PyObject* module;
};

// The frame of one call from Python: gives the library lock back if this call
// took it, and words a wrong argument's error in Python's terms
// (argumenterrors.i). Calls made while it is held (a callback, a handle's
// Python code) are frames of their own that find it held and leave it.
PyObject* CallUnderFrame(PyObject* capsule, PyObject* arguments)
{
    auto* entry = static_cast<FrameEntry*>(PyCapsule_GetPointer(capsule, nullptr));
    // Also when the thread is unwound (ended at exit) rather than returning.
    struct Frame {
        const bool heldBefore = tHoldsLibrary;
        ~Frame()
        {
            if (!heldBefore && tHoldsLibrary) {
                tHoldsLibrary = false;
                gLibraryLock.unlock();
            } else if (heldBefore) {
                // Back in the Python code that made this call.
                BackIntoPython();
            }
        }
    } frame;
    PyObject* result = entry->function(entry->module, arguments);
    if (result == nullptr) {
        WordArgumentError(entry->definition.ml_name, arguments, entry->definition.ml_flags);
        return nullptr;
    }
    // A wait the library does not let fail the call (a removal's request: the
    // removal goes on whatever it gives) may still have met Ctrl-C, whose
    // KeyboardInterrupt is then set behind a normal return; the script gets it
    // as from any call Ctrl-C ends.
    if (PyErr_Occurred()) {
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

} // namespace

// Replaces every function of `module` by one entered through CallUnderFrame,
// with the same name, flags and documentation. The entries live as long as
// the process: a module is initialised once.
bool FramedModuleFunctions(PyObject* module)
{
    PyObject* dictionary = PyModule_GetDict(module);
    PyObject* name = PyModule_GetNameObject(module);
    PyObject* items = name ? PyDict_Items(dictionary) : nullptr;
    bool ok = items != nullptr;
    for (Py_ssize_t i = 0; ok && i < PyList_GET_SIZE(items); ++i) {
        PyObject* key = PyTuple_GET_ITEM(PyList_GET_ITEM(items, i), 0);
        PyObject* value = PyTuple_GET_ITEM(PyList_GET_ITEM(items, i), 1);
        if (!PyCFunction_Check(value) || PyCFunction_GET_SELF(value) != module) {
            continue;
        }
        PyMethodDef* original = reinterpret_cast<PyCFunctionObject*>(value)->m_ml;
        auto* entry = new FrameEntry{*original, original->ml_meth, module};
        entry->definition.ml_meth = &CallUnderFrame;
        PyObject* capsule = PyCapsule_New(entry, nullptr, nullptr);
        PyObject* framed = capsule ? PyCFunction_NewEx(&entry->definition, capsule, name) : nullptr;
        Py_XDECREF(capsule);
        ok = framed != nullptr && PyDict_SetItem(dictionary, key, framed) == 0;
        Py_XDECREF(framed);
    }
    Py_XDECREF(items);
    Py_XDECREF(name);
    return ok;
}

} // namespace bmpy
%}

%init %{
    if (!bmpy::FramedModuleFunctions(m) || !bmpy::NoteMainThread() || !bmpy::RegisterExitFunction()) {
        return NULL;
    }
    if (Py_AtExit(&bmpy::FinalLibraryHold) != 0) {
        PyErr_SetString(PyExc_RuntimeError, "no room left for the library's teardown at exit (Py_AtExit)");
        return NULL;
    }
%}
