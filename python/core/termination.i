// Termination signals that the script's Python code cannot act on.
//
// The module's SIGTERM and SIGHUP handlers raise SystemExit in the script, so
// that it unwinds and the teardown at exit (threads.i) runs. A handler written
// in Python runs only where the main thread runs Python code, though, and
// Python drops what it raises wherever it cannot hand it to the script: once
// the script's own code has ended, while Python writes a traceback, the text of
// sys.exit or what ended its wait for the script's threads, and goes on writing,
// on a standard error nobody reads for ever. So the library ends the process
// itself, from a thread of its own (the watcher), which runs the teardown
// (bounded) and exits with the status a shell reports for the signal
// (128 + its number; after Ctrl-C, by SIGINT itself, as Python does), when
//
// - the module's handler finds no Python code running on the main thread (the
//   script's own code has ended), or finds Python's exit begun (its wait for
//   the script's non-daemon threads, an exit function), where Python reports
//   the SystemExit as ignored and exits with status 0,
// - Python's exit begins after a termination signal while a non-daemon thread
//   of the script runs on, which Python would wait for for ever, where the
//   signal's default action ends the process at once,
// - a termination signal (or Ctrl-C) comes after an earlier termination signal,
//   whatever became of that one's SystemExit,
// - a termination signal comes after Ctrl-C, whatever became of its
//   KeyboardInterrupt (Python, writing it out on a standard error nobody reads,
//   runs no handler any more), or
// - the module was imported on another thread than the main one, and the main
//   thread has not run Python code since: its handlers are installed there as
//   soon as it does (Python installs handlers on its main thread only).
//
// A system-level handler of the library's sees each of these signals first:
// it counts a termination signal, and either writes the signal's number to
// the pipe the watcher reads (all a signal handler may safely do to hand work
// on) or passes the signal on to Python's own handler, which sets the Python
// handler to run. Only signals whose Python handler is the module's (SIGTERM,
// SIGHUP) or Python's default (SIGINT) are watched: a handler the script sets
// is its own, and replaces the library's at the system's level too. A process
// forked from the script has no watcher: there the signals go to Python as
// before.

%{
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace bmpy {

namespace {

// How a watched signal goes on when the library does not end the process: the
// handler it replaced at the system's level (Python's), when `passOn`.
struct WatchedSignal {
    struct sigaction python = {};
    std::atomic<bool> passOn{false};
};
std::array<WatchedSignal, NSIG> gWatchedSignals;

// The watcher's pipe, and the process it runs in.
int gWakeRead = -1;
int gWakeWrite = -1;
pid_t gWatcherProcess = 0;
// Termination signals (SIGTERM, SIGHUP) and Ctrl-Cs (SIGINT) the system-level
// handler has seen.
std::atomic<int> gTerminationSignals{0};
std::atomic<int> gInterrupts{0};

void PassOn(const struct sigaction& handler, int number, siginfo_t* info, void* context)
{
    if ((handler.sa_flags & SA_SIGINFO) != 0) {
        handler.sa_sigaction(number, info, context);
    } else if (handler.sa_handler != SIG_DFL && handler.sa_handler != SIG_IGN) {
        handler.sa_handler(number);
    }
}

// The system-level handler of the watched signals: async-signal-safe.
void OnWatchedSignal(int number, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const WatchedSignal& watched = gWatchedSignals[number];
    const bool terminating = number != SIGINT;
    const int before = terminating ? gTerminationSignals.fetch_add(1) : gTerminationSignals.load();
    const int interruptsBefore = terminating ? gInterrupts.load() : gInterrupts.fetch_add(1);
    const bool passOn = watched.passOn.load();
    const bool watcherHere = gWakeWrite >= 0 && getpid() == gWatcherProcess;
    const bool watchersEnd = before > 0 || (terminating && (!passOn || interruptsBefore > 0));
    // The exit is the watcher's from this moment: a script that ends on its
    // own meanwhile waits for it at its exit function (threads.i).
    if (watcherHere && watchersEnd && ClaimExit(ExitOwner::Watcher)) {
        const unsigned char byte = static_cast<unsigned char>(number);
        const ssize_t written = write(gWakeWrite, &byte, 1);
        static_cast<void>(written);
    } else if (passOn) {
        PassOn(watched.python, number, info, context);
    } else {
        // No watcher in this process and no Python handler yet: the signal's
        // default action, as before the module was imported.
        signal(number, SIG_DFL);
        raise(number);
    }
    errno = savedErrno;
}

// Puts OnWatchedSignal in front of the signal's system-level handler, which it
// passes the signal on to when `passOn` (Python's; otherwise the default is
// in place and nothing is passed on).
void WatchSignal(int number, bool passOn) noexcept
{
    struct sigaction current = {};
    if (number <= 0 || number >= NSIG || sigaction(number, nullptr, &current) != 0) {
        return;
    }
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &OnWatchedSignal) {
        return;
    }
    WatchedSignal& watched = gWatchedSignals[static_cast<std::size_t>(number)];
    watched.passOn.store(false);
    watched.python = current;
    watched.passOn.store(passOn);
    struct sigaction mine = {};
    mine.sa_sigaction = &OnWatchedSignal;
    // Python's flags: no restart, so that a blocked system call of the main
    // thread returns and Python runs its handler.
    mine.sa_flags = SA_SIGINFO | (current.sa_flags & SA_ONSTACK);
    sigemptyset(&mine.sa_mask);
    sigaction(number, &mine, nullptr);
}

// The watcher's end of the process for `number`: the teardown, then the
// signal's status.
[[noreturn]] void EndProcessBySignal(int number)
{
    gExiting.store(true);
    API::Detail::NoteCallsGivenUpAtExit();
    const bool taken = TakeLibraryAtExit();
    tHoldsLibrary = true;
    if (!taken) {
        SayTeardownGoesAheadWithoutCall();
    }
    // Its own signal's status, whatever came during the teardown.
    TearDownOnce();
    EndWithSignalsStatus(number);
}

void Watch() noexcept
{
    for (;;) {
        pollfd wake = {gWakeRead, POLLIN, 0};
        unsigned char number = 0;
        // Whoever wrote the byte took the exit for the watcher (ClaimExit).
        if (poll(&wake, 1, -1) == 1 && read(gWakeRead, &number, 1) == 1) {
            EndProcessBySignal(number);
        }
    }
}

// Starts the watcher, with the watched signals blocked on its thread (the
// system then hands them to a thread of the script's, the main one first).
// Without a pipe or a thread the signals go on to Python as before.
void StartWatcher() noexcept
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    sigset_t watched;
    sigset_t before;
    sigemptyset(&watched);
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        sigaddset(&watched, number);
    }
    pthread_sigmask(SIG_BLOCK, &watched, &before);
    gWakeRead = ends[0];
    try {
        std::thread(&Watch).detach();
        gWatcherProcess = getpid();
        gWakeWrite = ends[1];
    } catch (...) {
        close(ends[0]);
        close(ends[1]);
        gWakeRead = -1;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// _burstmill._end_process_by_signal(number), for the module's handler that
// finds the script's code ended: wakes the watcher; False when there is none
// in this process or the exit is under way already.
PyObject* EndProcessBySignalFromPython(PyObject*, PyObject* argument)
{
    const long number = PyLong_AsLong(argument);
    if (number == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    if (gWakeWrite < 0 || getpid() != gWatcherProcess || number <= 0 || number >= NSIG ||
        !ClaimExit(ExitOwner::Watcher)) {
        Py_RETURN_FALSE;
    }
    // The pipe is empty but for a byte already there, which ends the process
    // as well.
    const unsigned char byte = static_cast<unsigned char>(number);
    const ssize_t written = write(gWakeWrite, &byte, 1);
    static_cast<void>(written);
    Py_RETURN_TRUE;
}

// Calls each item of `numbers` `watch(number)`; false with a Python error set.
template <typename Watch>
bool ForEachNumber(PyObject* numbers, Watch watch)
{
    PyObject* items = PySequence_Fast(numbers, "a sequence of signal numbers");
    if (items == nullptr) {
        return false;
    }
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items); ++i) {
        const long number = PyLong_AsLong(PySequence_Fast_GET_ITEM(items, i));
        if (number == -1 && PyErr_Occurred()) {
            Py_DECREF(items);
            return false;
        }
        watch(static_cast<int>(number));
    }
    Py_DECREF(items);
    return true;
}

// _burstmill._watch_signals(numbers), on the main thread once Python's
// handlers of `numbers` are set: watches them, passing them on to Python.
PyObject* WatchSignalsFromPython(PyObject*, PyObject* numbers)
{
    if (!ForEachNumber(numbers, [](int number) { WatchSignal(number, true); })) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Runs the installation a worker thread's import left for the main thread.
int InstallOnMainThread(void* install)
{
    auto* function = static_cast<PyObject*>(install);
    if (gExitOwner.load() == ExitOwner::Nobody) {
        PyObject* done = PyObject_CallNoArgs(function);
        if (done == nullptr) {
            PyErr_WriteUnraisable(function);
        }
        Py_XDECREF(done);
    }
    Py_DECREF(function);
    return 0;
}

// _burstmill._watch_signals_until_installed(numbers, install), for an import
// on a thread other than the main one: `numbers` (still at their defaults)
// are watched at once, the watcher ending the process at the first one, and
// `install` runs on the main thread as soon as it runs Python code.
PyObject* WatchSignalsUntilInstalled(PyObject*, PyObject* arguments)
{
    PyObject* numbers = nullptr;
    PyObject* install = nullptr;
    if (!PyArg_ParseTuple(arguments, "OO", &numbers, &install)) {
        return nullptr;
    }
    if (!ForEachNumber(numbers, [](int number) { WatchSignal(number, false); })) {
        return nullptr;
    }
    Py_INCREF(install);
    if (Py_AddPendingCall(&InstallOnMainThread, install) != 0) {
        Py_DECREF(install);
    }
    Py_RETURN_NONE;
}

// _burstmill._await_the_end(), for the main thread once it woke the watcher
// (_end_process_by_signal): nothing of the script runs on it any more while
// the watcher tears down and ends the process, as none would have after the
// signal's default action.
PyObject* AwaitTheEndFromPython(PyObject*, PyObject*)
{
    Py_BEGIN_ALLOW_THREADS
    AwaitTheWatchersEnd();
    Py_END_ALLOW_THREADS
}

PyMethodDef gTerminationFunctions[] = {
    {"_await_the_end", &AwaitTheEndFromPython, METH_NOARGS, nullptr},
    {"_end_process_by_signal", &EndProcessBySignalFromPython, METH_O, nullptr},
    {"_watch_signals", &WatchSignalsFromPython, METH_O, nullptr},
    {"_watch_signals_until_installed", &WatchSignalsUntilInstalled, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

// Starts the watcher and adds the functions above to `module` (not framed:
// they take no library lock). False with a Python error set on failure.
bool WatchTerminationSignals(PyObject* module)
{
    StartWatcher();
    return PyModule_AddFunctions(module, gTerminationFunctions) == 0;
}

} // namespace bmpy
%}

%init %{
    if (!bmpy::WatchTerminationSignals(m)) {
        return NULL;
    }
%}

%pythoncode %{
def _end_scripts_by_termination_signals():
    import signal
    import threading

    # Termination signals whose SystemExit was raised in the script, and
    # whether the script's code has ended (Python's exit has begun).
    received = []
    code_ended = False

    def ended(number, frame):
        # No Python frame: the script's code has ended, and Python, writing
        # what ended it, would drop the SystemExit raised here. Once its exit
        # has begun (the wait for the script's threads, its exit functions),
        # Python reports such an exception as ignored and exits with status 0.
        if frame is None and _burstmill._end_process_by_signal(number):
            return
        if code_ended and _burstmill._end_process_by_signal(number):
            _burstmill._await_the_end()
        received.append(number)
        raise SystemExit(128 + number)

    def non_daemon_threads_run():
        main = threading.main_thread()
        return any(thread is not main and not thread.daemon and thread.is_alive() for thread in threading.enumerate())

    def exit_begins(shutdown):
        # Python's exit calls threading._shutdown first of all, to wait for the
        # script's non-daemon threads (its threads' exit functions, an
        # executor's wait for its tasks, come first there). After a
        # termination signal that wait would last as long as a thread runs
        # on, where the signal's default action ends the process at once.
        def begin():
            nonlocal code_ended
            code_ended = True
            if received and non_daemon_threads_run() and _burstmill._end_process_by_signal(received[-1]):
                _burstmill._await_the_end()
            shutdown()

        return begin

    def at_defaults():
        numbers = (getattr(signal, name, None) for name in ("SIGTERM", "SIGHUP"))
        return [number for number in numbers if number is not None and signal.getsignal(number) == signal.SIG_DFL]

    def install():
        watched = at_defaults()
        for number in watched:
            signal.signal(number, ended)
        if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
            watched.append(signal.SIGINT)
        _burstmill._watch_signals(watched)

    if callable(getattr(threading, "_shutdown", None)):
        threading._shutdown = exit_begins(threading._shutdown)
    if threading.current_thread() is threading.main_thread():
        install()
    else:
        _burstmill._watch_signals_until_installed(at_defaults(), install)


_end_scripts_by_termination_signals()
del _end_scripts_by_termination_signals
%}
