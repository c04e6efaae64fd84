// The Python module of the API: `burstmill` (shadow classes) over `_burstmill`
// (the wrappers). This file holds the module, the checked handles every API
// object travels in, and the one translation of C++ errors into Python errors;
// each area of the API has its own interface file, included at the end.
//
// The wrappers keep the interpreter lock for the whole call, waits for a server
// included (no -threads): the API is used from the interpreter's thread only.
%module burstmill

// Scripts see each function's overloads, argument names and types in help().
%feature("autodoc", "1");

// Before the first container is seen: SWIG's unchecked iterator methods stay
// out, containers.i publishes checked ones under their names.
#define SWIG_NO_EXPORT_ITERATOR_METHODS

%include <std_string.i>
%include <stdint.i>

%{
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "api/core/Exception.h"
#include "api/core/PublicExceptions.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/Demangle.h"
%}

%include "handles.i"
%include "interrupts.i"
%include "exceptions.i"

// Every API call runs inside this handler: whatever the API throws becomes the
// matching Python exception at the call, never a crash of the interpreter. The
// containers and their iterators (SwigPyIterator) come after it, so that their
// checks reach scripts the same way.
%exception {
    try {
        $action
    } catch (...) {
        bmpy::SetPythonException();
        SWIG_fail;
    }
}

%include "containers.i"
%include "foundation.i"
%include "values.i"
%include "objects.i"
%include "frameworkhandles.i"
%include "traffichandles.i"
%include "resulthandles.i"
%include "servers.i"
%include "layers.i"
%include "vlan.i"
%include "ipv4.i"
%include "ipv6.i"
%include "ports.i"
%include "schedules.i"
%include "capabilities.i"
%include "results.i"
%include "portresults.i"
%include "txresults.i"
%include "streams.i"
%include "frames.i"
%include "lists.i"
%include "constants.i"
