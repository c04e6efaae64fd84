// The API's error classes as Python exceptions, and the one ladder that turns
// whatever a call threw into a Python error.
//
// The root API::Exception is BurstmillAPIException and derives from Python's
// Exception; the twenty public classes keep their names and their tree. A
// private class reaches Python as the nearest public class above it.

%rename(BurstmillAPIException) API::Exception;
%exceptionclass API::Exception;

// A script's print(error) shows the API's message, never an empty line.
%extend API::Exception {
%pythoncode %{
    def __str__(self):
        return self.what()
%}
}

namespace API {
class Exception {
public:
    Exception();
    explicit Exception(const std::string& info);
    ~Exception();
    const char* what() const;
    void setServer(const std::string& server);
    void setPublicName(const std::string& name);
    void setPrivateName(const std::string& name);
    void setInfo(const std::string& info);
    std::string getPublicName() const;
    std::string getMessage() const;
    std::string getInfo() const;
};
}

%define %public_exception(NAME, BASE)
%exceptionclass API::NAME;
namespace API {
class NAME : public BASE {
public:
    NAME();
    explicit NAME(const std::string& info);
    ~NAME();
};
}
%enddef

%public_exception(TechnicalError, Exception)
%public_exception(DomainError, Exception)
%public_exception(ConfigError, DomainError)
%public_exception(InitializationError, DomainError)
%public_exception(InProgressError, DomainError)
%public_exception(UnsupportedFeature, DomainError)
%public_exception(ResponseTimeout, DomainError)
%public_exception(TCPConnectionResetByPeer, DomainError)
%public_exception(TCPConnectionAborted, DomainError)
%public_exception(BurstmillServerUnreachable, DomainError)
%public_exception(HubsteadUnreachable, DomainError)
%public_exception(BurstmillServerIncompatible, DomainError)
%public_exception(PortNumberAlreadyUsed, ConfigError)
%public_exception(AddressResolutionFailed, InitializationError)
%public_exception(DHCPFailed, InitializationError)
%public_exception(RouterRequired, InitializationError)
%public_exception(RouterSolicitationFailed, InitializationError)
%public_exception(TCPAlreadyConnected, InitializationError)
%public_exception(TCPConnectionRefused, InitializationError)
%public_exception(TCPConnectionTimout, InitializationError)

%{
namespace bmpy {

// A script's misuse of a list, a map or an iterator (an empty list's front(),
// an iterator of another container, ...), raised as the Python error `type`.
// Thrown by the module's own container code only, never by the API.
class ContainerMisuse : public std::logic_error {
public:
    ContainerMisuse(PyObject* type, const std::string& text) : std::logic_error(text), type_(type) {}
    PyObject* Type() const { return type_; }

private:
    PyObject* type_;
};

// Raises `error` as its Python class, the value owning a copy of the matched
// class (so a private class arrives as its public base).
template <typename T>
void RaiseApiError(const T& error, swig_type_info* type, const char* name)
{
    PyObject* value = SWIG_NewPointerObj(new T(error), type, SWIG_POINTER_OWN);
    if (value) {
        // Takes over the reference to `value`.
        SWIG_Python_Raise(value, name, type);
    }
}

// The name of an error's dynamic class, readable; "*" marks names the compiler
// keeps local and is not part of the name.
inline std::string DynamicTypeName(const std::exception& error)
{
    const char* name = typeid(error).name();
    if (*name == '*') {
        ++name;
    }
    return API::Demangle(name);
}

// Must run inside a catch handler; leaves a Python error set and never throws.
// The first matching case decides, so the more specific classes come first.
// Texts reach Python as values, never as format strings: they come from servers.
void SetPythonException()
{
#define BURSTMILL_LADDER_STEP(NAME)                                              \
    catch (const API::NAME& error)                                               \
    {                                                                            \
        RaiseApiError(error, SWIGTYPE_p_API__##NAME, #NAME);                     \
    }
    try {
        try {
            throw;
        } catch (const Korbalux::RPC::WaitInterrupted&) {
            // A signal ended the wait; its handler's error is the one to raise.
        } catch (const ContainerMisuse& misuse) {
            PyErr_SetString(misuse.Type(), misuse.what());
        }
        BURSTMILL_LADDER_STEP(BurstmillServerUnreachable)
        BURSTMILL_LADDER_STEP(HubsteadUnreachable)
        BURSTMILL_LADDER_STEP(BurstmillServerIncompatible)
        BURSTMILL_LADDER_STEP(UnsupportedFeature)
        BURSTMILL_LADDER_STEP(ResponseTimeout)
        BURSTMILL_LADDER_STEP(AddressResolutionFailed)
        BURSTMILL_LADDER_STEP(DHCPFailed)
        BURSTMILL_LADDER_STEP(RouterRequired)
        BURSTMILL_LADDER_STEP(RouterSolicitationFailed)
        BURSTMILL_LADDER_STEP(TCPAlreadyConnected)
        BURSTMILL_LADDER_STEP(TCPConnectionRefused)
        BURSTMILL_LADDER_STEP(TCPConnectionTimout)
        BURSTMILL_LADDER_STEP(TCPConnectionResetByPeer)
        BURSTMILL_LADDER_STEP(TCPConnectionAborted)
        BURSTMILL_LADDER_STEP(PortNumberAlreadyUsed)
        BURSTMILL_LADDER_STEP(ConfigError)
        BURSTMILL_LADDER_STEP(InitializationError)
        BURSTMILL_LADDER_STEP(InProgressError)
        BURSTMILL_LADDER_STEP(TechnicalError)
        BURSTMILL_LADDER_STEP(DomainError)
        catch (const std::exception& error) {
            const std::string text = DynamicTypeName(error) + ": " + error.what();
            PyObject* value = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                                   "surrogateescape");
            if (value) {
                PyErr_SetObject(PyExc_RuntimeError, value);
                Py_DECREF(value);
            }
        } catch (...) {
            PyErr_SetString(PyExc_RuntimeError, "C++ anonymous exception");
        }
    } catch (...) {
        // Building the Python error failed (out of memory); say so rather than
        // let an exception cross into the interpreter.
        PyErr_NoMemory();
    }
#undef BURSTMILL_LADDER_STEP
    if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_RuntimeError, "C++ anonymous exception");
    }
}

// For the module's lists and maps, inside a catch handler as above: a size
// they cannot reach (beyond their largest, or more than memory holds) is
// MemoryError, as a Python list's is; anything else goes up the ladder.
void SetContainerException()
{
    try {
        throw;
    } catch (const std::length_error&) {
        PyErr_SetString(PyExc_MemoryError, "a list cannot hold that many items");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (...) {
        SetPythonException();
    }
}

} // namespace bmpy
%}
