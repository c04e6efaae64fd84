// The Python module of the API: `burstmill` (shadow classes) over `_burstmill`
// (the wrappers). This file holds the module, the checked handles every API
// object travels in, and the one translation of C++ errors into Python errors;
// each area of the API has its own interface file, included at the end.
//
// Calls from several Python threads take turns through one library lock, and
// an API function runs with the interpreter lock released (core/threads.i).
%module burstmill

// Scripts see each function's overloads, argument names and types in help(),
// then what it does, its units and its errors: the header comments, gathered by
// docstrings.py before the wrappers are generated.
%feature("autodoc", "1");
%include "docstrings.i"

// Before the first container is seen: SWIG's unchecked iterator methods stay
// out, containers.i publishes checked ones under their names.
#define SWIG_NO_EXPORT_ITERATOR_METHODS

%include <std_string.i>
%include <stdint.i>

// Before the first class: what repr() and print() show of the module's objects.
%include "core/reprs.i"

%{
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "api/core/Exception.h"
#include "api/core/PublicExceptions.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "common/Demangle.h"
%}

// Before the frame every call returns through (core/threads.i), which uses it.
%include "core/argumenterrors.i"
%include "core/threads.i"
%include "core/interrupts.i"
%include "core/termination.i"
%include "core/fork.i"
%include "core/handoff.i"
%include "core/librarylog.i"
%include "core/handles.i"
%include "core/exceptions.i"

// Every call runs inside this handler: whatever it throws becomes the
// matching Python exception at the call, never a crash of the interpreter.
%define %python_errors_from(SET)
%exception {
    try {
        $action
    } catch (...) {
        SET();
        SWIG_fail;
    }
}
%enddef

// The API's calls: under the library lock, the interpreter lock released while
// the function runs (core/threads.i). An action that uses Python's own API
// (%extend or %inline code taking PyObject*) must stay under %python_errors_from.
// FIRST runs before the lock is taken (a scope of the call's own).
%define %library_call(SET, FIRST)
{
    FIRST
    if (!bmpy::HoldLibrary()) SWIG_fail;
    try {
        bmpy::InterpreterReleased released;
        $action
    } catch (...) {
        // A thread being ended (at exit, core/threads.i) unwinds with an
        // exception of no C++ type, which has no exception_ptr: let it go.
        // (Caught as abi::__forced_unwind& it would bind a reference to no object.)
        if (!std::current_exception()) {
            throw;
        }
        SET();
        SWIG_fail;
    }
}
%enddef
%define %library_calls_raise(SET)
%exception %library_call(SET, )
%enddef

// The containers and their iterators (SwigPyIterator): their checks reach
// scripts through the same ladder, and a size they cannot reach as MemoryError.
%python_errors_from(bmpy::SetContainerException)
%include "core/containers.i"
%python_errors_from(bmpy::SetPythonException)
%include "core/values.i"
// Before the first enumeration: each value an int of its enumeration's class.
%include "core/enumerations.i"
%library_calls_raise(bmpy::SetPythonException)
%include "core/foundation.i"
%include "core/objects.i"
%include "core/frameworkhandles.i"
// Before the families: their snapshots and counters derive from it.
%include "core/results.i"
%include "stream/traffichandles.i"
%include "rx/rxhandles.i"
%include "rx/latencyhandles.i"
%include "results/resulthandles.i"
%include "http/httphandles.i"
%include "tcp/tcphandles.i"
%include "hubstead/hubsteadhandles.i"
%include "server/servers.i"
%include "port/layers.i"
%include "port/vlan.i"
%include "dhcp/retransmission.i"
%include "dhcp/dhcpv4.i"
%include "dhcp/dhcpv6.i"
%include "icmp/icmp.i"
%include "igmp/igmphandles.i"
%include "mld/mldhandles.i"
%include "port/ipv4.i"
%include "port/ipv6.i"
%include "ppp/ppp.i"
%include "ppp/pppoe.i"
%include "capture/packetdump.i"
%include "capture/capturehandles.i"
%include "port/ports.i"
%include "core/schedules.i"
%include "tcp/tcp.i"
%include "http/http.i"
%include "igmp/igmp.i"
%include "mld/mld.i"
%include "core/capabilities.i"
%include "results/portresults.i"
%include "results/txresults.i"
%include "results/rxresults.i"
%include "tcp/sessions.i"
%include "http/sessions.i"
%include "stream/streams.i"
%include "frame/frames.i"
%include "rx/receivers.i"
%include "capture/capture.i"
%include "rx/latency.i"
%include "core/lists.i"
%include "core/constants.i"
// Last: its lists join core/lists.i's, and its text decoding stays its own.
%include "hubstead/hubstead.i"
// Once every constant and class exists: the enumerations' classes and their
// conversions to text.
%include "core/enumerationclasses.i"
