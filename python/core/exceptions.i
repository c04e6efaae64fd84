// The API's error classes as Python exceptions, and the one ladder that turns
// whatever a call threw into a Python error.
//
// The root API::Exception is BurstmillAPIException and derives from Python's
// Exception; the twenty public classes keep their names and their tree. A
// private class reaches Python as the nearest public class above it.
//
// Whatever else the library throws reaches scripts as one of those classes too,
// with its value in the text, never as a RuntimeError naming a C++ type: what a
// script's input got wrong (an address or payload text that does not parse, an
// enumeration value outside its table, a setting the library refuses in the
// servers' own words) is a ConfigError; anything else is a TechnicalError.

%{
#include <optional>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "api/core/InvalidEnumException.h"
#include "api/server/ServerErrorTranslation.h"
#include "common/IPAddress.h"
#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "rpc/CallerHandOff.h"
#include "rpc/Exception.h"
%}

%rename(BurstmillAPIException) API::Exception;
%exceptionclass API::Exception;

// A script's print(error) shows the API's message, never an empty line; its
// repr() the class and the message, as Python's own errors show theirs.
%extend API::Exception {
%pythoncode %{
    def __str__(self):
        return self.what()

    def _shown_as(self):
        return "%s(%r)" % (type(self).__name__, self.what())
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

// The name scripts know an enumeration by: its qualified C++ name without the
// namespace, "::" as "_" (API::HTTPClient::RequestStartType is
// HTTPClient_RequestStartType, as its constants are named).
inline std::string PublishedEnumerationName(std::string name)
{
    static const std::string kNamespace = "API::";
    if (name.compare(0, kNamespace.size(), kNamespace) == 0) {
        name.erase(0, kNamespace.size());
    }
    for (std::size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at)) {
        name.replace(at, 2, "_");
    }
    return name;
}

// A rejected text as the error shows it; an empty one would leave no mark.
inline std::string RejectedText(const std::string& text)
{
    return text.empty() ? std::string("an empty text") : text;
}

// A value of a wire enumeration that none of its values has, met after its
// reply was read (a tag format's code, read by the getter): said as a malformed
// reply says it, in a user's words, never with the enumeration's C++ name.
inline std::string UnknownReplyValueText(const ::RemoteException& error, const API::Detail::InvalidEnumValue& value)
{
    const auto* invalid = dynamic_cast<const API::Detail::InvalidEnumExceptionBase*>(&error);
    if (invalid != nullptr && !invalid->WireProblem().empty()) {
        return "Malformed reply: " + invalid->WireProblem();
    }
    return "Malformed reply: " + value.number + ", a value the library does not know";
}

// Must run inside a catch handler for an error outside the API's classes:
// throws the API error it stands for, with its value.
[[noreturn]] void ThrowAsApiError()
{
    try {
        throw;
    } catch (const API::Exception& error) {
        // The root itself, built without a public class: its message is its
        // name's, or (with no name yet) the server text and the info alone.
        throw API::TechnicalError(error.GetCode().empty() ? error.getInfo() : error.getMessage());
    } catch (const ::RemoteException& error) {
        const std::optional<API::Detail::InvalidEnumValue> value = API::Detail::ReadInvalidEnumValue(error);
        if (!value) {
            throw API::TechnicalError(error.GetCode() + ": " + error.GetAdditionalInfo());
        }
        // A value of the API's own enumerations came from the script; one of the
        // wire's came from a server.
        if (value->enumeration.compare(0, 5, "API::") == 0) {
            throw API::PrivateExceptions::OutOfRange(PublishedEnumerationName(value->enumeration) +
                                                     " has no value " + value->number);
        }
        throw API::TechnicalError(UnknownReplyValueText(error, *value));
    } catch (const Korbalux::RPC::Exception& error) {
        // The servers' error classes, also where the library raises them itself
        // (a Roamling's port of 0 is the servers' InvalidConfig): the API error
        // of the same name, as from a server, raised inside the library.
        API::ServerErrorTranslation(API::LocalServerName).Rethrow(error);
    } catch (const Korbalux::IPv4Address::ParseError& error) {
        throw API::PrivateExceptions::BadIPv4Address(RejectedText(error.text()));
    } catch (const Korbalux::IPv6Address::ParseError& error) {
        throw API::PrivateExceptions::BadIPv6Address(RejectedText(error.text()));
    } catch (const Korbalux::IPAddress::ParseError& error) {
        throw API::PrivateExceptions::BadIPAddress(RejectedText(error.text()));
    } catch (const Korbalux::MACAddress::ParseError& error) {
        throw API::PrivateExceptions::BadMACAddress(RejectedText(error.text()));
    } catch (const boost::bad_lexical_cast& error) {
        // Digits that make no number of their type (beyond its range).
        throw API::PrivateExceptions::InvalidArgumentException(error.what());
    } catch (const std::invalid_argument& error) {
        // A text or number the library cannot take (a payload of an odd
        // number of hexadecimal digits, ...), as the message says.
        throw API::PrivateExceptions::InvalidArgumentException(error.what());
    } catch (const std::out_of_range& error) {
        throw API::PrivateExceptions::OutOfRange(error.what());
    } catch (const std::exception& error) {
        throw API::TechnicalError(error.what());
    } catch (...) {
        throw API::TechnicalError("an error of no known kind");
    }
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
        } catch (const Korbalux::RPC::CalledObjectDestroyed& gone) {
            // Another thread destroyed the object while the call let it run:
            // the call ends as a call on a destroyed object does.
            PyErr_SetString(PyExc_ReferenceError, gone.what());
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
        catch (const std::bad_alloc&) {
            PyErr_NoMemory();
        } catch (...) {
            // Anything else: as the API error it stands for, once more up the
            // ladder (which that error leaves at one of the steps above).
            try {
                ThrowAsApiError();
            } catch (const API::Exception&) {
                SetPythonException();
            }
        }
    } catch (...) {
        // Building the Python error failed (out of memory); say so rather than
        // let an exception cross into the interpreter.
        PyErr_NoMemory();
    }
#undef BURSTMILL_LADDER_STEP
    if (!PyErr_Occurred()) {
        RaiseApiError(API::TechnicalError("an error of no known kind"), SWIGTYPE_p_API__TechnicalError,
                      "TechnicalError");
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
