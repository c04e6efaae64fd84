// The library's own log (common/Logger.h) in Python. The library logs what a
// script should know and no call raises: a tunnel that listens beyond
// loopback, a relayed connection that could not be made. A script gets it
//
// - as a Python warning of class BurstmillWarning when it was logged during
//   one of the script's calls, on that call's thread (WARNING and above): it
//   points at the line of the call, Python's warning filters apply (an
//   "error" filter makes the call raise it once it returns);
// - as a record of Python's logging logger "burstmill" otherwise (logged by
//   a thread of the library: a tunnel's, a download's, a connection's), handed
//   over on the main thread as soon as it runs Python code. Without logging
//   configured, Python prints warnings and errors to stderr. What a signal's
//   handler raises in a handler's code meanwhile (SystemExit, KeyboardInterrupt)
//   is raised in the script's code there; a handler's own error is reported
//   as logging reports it.
//
// What a removal (api/core/ChildObject.h) logs is handed over once it is
// over: a handler that never returns (one writing to a pipe nobody reads)
// would otherwise leave the exit to take over from a call whose objects are
// neither in the tree nor gone from their server.
//
// The library logs WARNING and above. Before the interpreter starts and from
// the teardown at exit on, nothing is handed over.

%{
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "common/Logger.h"

namespace bmpy {

namespace {

PyObject* gBurstmillWarning = nullptr;

// Records logged by the library's threads, until the main thread takes them;
// a flood beyond the bound is dropped (and counted in the next record).
constexpr std::size_t kPendingLogRecords = 1000;
std::mutex gPendingLogMutex;
std::deque<Korbalux::Logging::LogMessage> gPendingLog;
std::size_t gDroppedLogRecords = 0;
bool gDeliveryScheduled = false;

// What the removal running on this thread logged for its call, kept until it is over.
thread_local std::vector<Korbalux::Logging::LogMessage> tLogOfRemovals;

int PythonLevel(Korbalux::Logging::LogLevel level)
{
    switch (level) {
    case Korbalux::Logging::TRACE:
        return 10;
    case Korbalux::Logging::INFO:
        return 20;
    case Korbalux::Logging::WARNING:
        return 30;
    case Korbalux::Logging::ERROR:
        return 40;
    default:
        return 50;
    }
}

// The stack level of the script's frame that made the call: the frames of the
// module's own Python code (its classes' methods) are skipped.
int ScriptStackLevel()
{
    static PyObject* moduleFile = nullptr;
    if (moduleFile == nullptr) {
        PyObject* name = PyUnicode_FromString("burstmill");
        PyObject* module = name ? PyImport_GetModule(name) : nullptr;
        moduleFile = module ? PyObject_GetAttrString(module, "__file__") : nullptr;
        Py_XDECREF(module);
        Py_XDECREF(name);
        PyErr_Clear();
    }
    int level = 1;
    PyFrameObject* frame = PyEval_GetFrame();
    Py_XINCREF(frame);
    while (frame != nullptr && moduleFile != nullptr) {
        PyCodeObject* code = PyFrame_GetCode(frame);
        const bool inModule = PyUnicode_Compare(code->co_filename, moduleFile) == 0;
        Py_DECREF(code);
        if (!inModule) {
            break;
        }
        ++level;
        PyFrameObject* back = PyFrame_GetBack(frame);
        Py_DECREF(frame);
        frame = back;
    }
    Py_XDECREF(frame);
    PyErr_Clear();
    return level;
}

// Needs the interpreter lock. An error set before is kept; one the warning
// raises (an "error" filter) stays set for the call to raise.
void WarnInPython(const std::string& text)
{
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    const int failed = PyErr_WarnEx(gBurstmillWarning, text.c_str(), ScriptStackLevel());
    if (type != nullptr) {
        if (failed) {
            PyErr_Clear();
        }
        PyErr_Restore(type, value, traceback);
    }
}

// Whether the error set ends the script rather than reports a handler's
// failure: what a signal's handler raises in the handler's code (SystemExit,
// KeyboardInterrupt), which must reach the script.
bool EndsTheScript()
{
    return PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_Exception);
}

// Needs the interpreter lock. The module's _hand_over_library_record gives the
// record to each handler on its own (see there); before the module has it, the
// logger's log does. Leaves the error state as it was, but for an error that
// ends the script (EndsTheScript), which replaces it: then false.
bool LogInPython(const Korbalux::Logging::LogMessage& message)
{
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* name = PyUnicode_FromString("burstmill");
    PyObject* module = name ? PyImport_GetModule(name) : nullptr;
    PyObject* handOver = module ? PyObject_GetAttrString(module, "_hand_over_library_record") : nullptr;
    PyErr_Clear();
    PyObject* done = nullptr;
    if (handOver != nullptr) {
        done = PyObject_CallFunction(handOver, "is", PythonLevel(message.first), message.second.c_str());
    } else {
        PyObject* logging = PyImport_ImportModule("logging");
        PyObject* logger = logging ? PyObject_CallMethod(logging, "getLogger", "s", "burstmill") : nullptr;
        done = logger ? PyObject_CallMethod(logger, "log", "iss", PythonLevel(message.first), "%s",
                                            message.second.c_str())
                      : nullptr;
        Py_XDECREF(logger);
        Py_XDECREF(logging);
    }
    Py_XDECREF(done);
    Py_XDECREF(handOver);
    Py_XDECREF(module);
    Py_XDECREF(name);
    if (done == nullptr && EndsTheScript()) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return false;
    }
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return true;
}

int DeliverPendingLog(void*);

// Puts `records`, not handed over, back in front of the pending ones. A
// SystemExit leaves them there until the next record is logged: a handler
// that blocks must not hold up the unwinding it started; after Ctrl-C, which
// the script may catch and carry on from, they are handed over again soon.
void KeepUndelivered(std::deque<Korbalux::Logging::LogMessage>& records)
{
    const bool again = !PyErr_ExceptionMatches(PyExc_SystemExit);
    const std::lock_guard<std::mutex> lock(gPendingLogMutex);
    records.insert(records.end(), std::make_move_iterator(gPendingLog.begin()),
                   std::make_move_iterator(gPendingLog.end()));
    gPendingLog.swap(records);
    while (gPendingLog.size() > kPendingLogRecords) {
        gPendingLog.pop_back();
        ++gDroppedLogRecords;
    }
    if (again && !gDeliveryScheduled && Py_AddPendingCall(&DeliverPendingLog, nullptr) == 0) {
        gDeliveryScheduled = true;
    }
}

// Hands the pending records over, on the main thread as Python runs its
// pending calls; a signal's error raised in a handler (EndsTheScript) ends the
// delivery and is raised in the script's code from there.
int DeliverPendingLog(void*)
{
    std::deque<Korbalux::Logging::LogMessage> records;
    std::size_t dropped = 0;
    {
        const std::lock_guard<std::mutex> lock(gPendingLogMutex);
        records.swap(gPendingLog);
        std::swap(dropped, gDroppedLogRecords);
        gDeliveryScheduled = false;
    }
    if (dropped > 0 &&
        !LogInPython({Korbalux::Logging::WARNING, std::to_string(dropped) + " records of the library's log were dropped"})) {
        KeepUndelivered(records);
        return -1;
    }
    while (!records.empty()) {
        if (!LogInPython(records.front())) {
            records.pop_front();
            KeepUndelivered(records);
            return -1;
        }
        records.pop_front();
    }
    return 0;
}

// The part of a C++ type name a script knows: "API::ChildObject<API::Port>*"
// becomes "Port".
std::string ScriptClassName(std::string name)
{
    const std::size_t open = name.find('<');
    if (open != std::string::npos) {
        const std::size_t close = name.rfind('>');
        name = name.substr(open + 1, close == std::string::npos || close < open ? std::string::npos : close - open - 1);
    }
    const std::size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

// The line a removal's failure leaves in the library's log names the C++ types
// involved ("API::ChildObject<API::Port>*: Caught API::ConfigError(...) during
// finalize"); a script reads it in its own terms: the class it removed and the
// exception class it knows, or none for an error of the library's own.
Korbalux::Logging::LogMessage InScriptTerms(const Korbalux::Logging::LogMessage& message)
{
    static const std::string kCaught = ": Caught ";
    static const std::string kEnd = ") during finalize";
    static const std::string kUnknown = "unknown exception during finalize.";
    const std::string& text = message.second;
    const std::size_t caught = text.find(kCaught);
    if (text.rfind("API::ChildObject<", 0) != 0 || caught == std::string::npos) {
        return message;
    }
    const std::string removed = ScriptClassName(text.substr(0, caught));
    const std::string rest = text.substr(caught + kCaught.size());
    if (rest == kUnknown) {
        return {message.first, removed + ": its removal failed with an unknown error"};
    }
    const std::size_t open = rest.find('(');
    if (open == std::string::npos || rest.size() < kEnd.size() ||
        rest.compare(rest.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
        return message;
    }
    const std::string errorType = rest.substr(0, open);
    const std::string errorText = rest.substr(open + 1, rest.size() - kEnd.size() - open - 1);
    if (errorType.rfind("API::", 0) == 0) {
        return {message.first,
                removed + ": its removal failed with " + ScriptClassName(errorType) + "(" + errorText + ")"};
    }
    return {message.first, removed + ": its removal failed (" + errorText + ")"};
}

// Hands `message`, logged during a call of this thread, to Python: a warning
// at the call, a record of the logger below WARNING. Needs the interpreter lock.
void HandOverInCall(const Korbalux::Logging::LogMessage& message)
{
    const bool warning = message.first >= Korbalux::Logging::WARNING;
    // The handlers are Python code that may not return (threads.i).
    // An error that ends the script stays set for the call to raise.
    RunPythonInCall([&message, warning] {
        if (warning) {
            WarnInPython(message.second);
        } else {
            static_cast<void>(LogInPython(message));
        }
    });
}

// The library's log callback, on whichever thread logs.
void ForwardLibraryLog(const Korbalux::Logging::LogMessage& logged)
{
    if (!Py_IsInitialized() || _Py_IsFinalizing() || gTornDown.load()) {
        return;
    }
    const Korbalux::Logging::LogMessage message = InScriptTerms(logged);
    if ((PyGILState_Check() || tReleasedState != nullptr) && API::Detail::RemovalRunning()) {
        tLogOfRemovals.push_back(message);
        return;
    }
    if (PyGILState_Check()) {
        HandOverInCall(message);
        return;
    }
    if (tReleasedState != nullptr) {
        // During a call of this thread, which released the interpreter lock.
        PyThreadState* state = tReleasedState;
        RestoreInterpreter(state);
        HandOverInCall(message);
        tReleasedState = PyEval_SaveThread();
        return;
    }
    const std::lock_guard<std::mutex> lock(gPendingLogMutex);
    if (gPendingLog.size() >= kPendingLogRecords) {
        ++gDroppedLogRecords;
        return;
    }
    gPendingLog.push_back(message);
    if (!gDeliveryScheduled && Py_AddPendingCall(&DeliverPendingLog, nullptr) == 0) {
        gDeliveryScheduled = true;
    }
}

} // namespace

void DeliverLogOfRemovals()
{
    if (tLogOfRemovals.empty() || API::Detail::RemovalRunning()) {
        return;
    }
    std::vector<Korbalux::Logging::LogMessage> messages;
    messages.swap(tLogOfRemovals);
    if (!Py_IsInitialized() || _Py_IsFinalizing() || gTornDown.load()) {
        return;
    }
    for (const Korbalux::Logging::LogMessage& message : messages) {
        HandOverInCall(message);
    }
}

// Makes BurstmillWarning and installs the log callback; false with a Python
// error set on failure.
bool ForwardLibraryLogToPython(PyObject* module)
{
    gBurstmillWarning = PyErr_NewExceptionWithDoc(
        "burstmill.BurstmillWarning", "A warning the library logged during a call of the script.",
        PyExc_UserWarning, nullptr);
    if (gBurstmillWarning == nullptr || PyModule_AddObjectRef(module, "BurstmillWarning", gBurstmillWarning) != 0) {
        return false;
    }
    Korbalux::Logging::Logger::Instance().setFlushFunction(&ForwardLibraryLog);
    return true;
}

} // namespace bmpy
%}

%init %{
    if (!bmpy::ForwardLibraryLogToPython(m)) {
        return NULL;
    }
%}

%pythoncode %{
BurstmillWarning = _burstmill.BurstmillWarning


def _hand_over_library_record(level, text):
    # A record of the library's threads, handed to the "burstmill" logger's
    # handlers as Logger.handle does, but each handler on its own: there is no
    # caller to raise a handler's error to, so it is reported as the standard
    # handlers report theirs (Handler.handleError) and the handlers after it
    # still get the record.
    import logging
    import sys

    logger = logging.getLogger("burstmill")
    if logger.disabled or not logger.isEnabledFor(level):
        return
    # Where the main thread is as the record reaches Python, as Logger.log has it.
    try:
        caller = sys._getframe(1)
        place = (caller.f_code.co_filename, caller.f_lineno, caller.f_code.co_name)
    except ValueError:
        place = ("(unknown file)", 0, "(unknown function)")
    record = logger.makeRecord(logger.name, level, place[0], place[1], "%s", (text,), None, place[2])
    kept = logger.filter(record)
    if not kept:
        return
    if isinstance(kept, logging.LogRecord):
        record = kept
    found = 0
    current = logger
    while current:
        for handler in current.handlers:
            found += 1
            if record.levelno >= handler.level:
                try:
                    handler.handle(record)
                except Exception:
                    handler.handleError(record)
        current = current.parent if current.propagate else None
    if found == 0 and logging.lastResort is not None and record.levelno >= logging.lastResort.level:
        logging.lastResort.handle(record)
%}
