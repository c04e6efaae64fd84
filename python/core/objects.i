// The object framework's published bases: every API object is an
// AbstractObject; each connection's service information is a ServiceInfo.

%{
#include <optional>

#include "api/core/SamplePlace.h"
#include "api/core/ServiceInfo.h"
#include "api/hubstead/Hubstead.h"
#include "api/hubstead/HubsteadServiceInfo.h"
#include "api/server/BurstmillServer.h"
#include "api/server/BurstmillServerServiceInfo.h"
#include "rpc/ClientObject.h"

namespace bmpy {

// A server's text id between quotes, its control characters, quotes and
// backslashes escaped: a device names its own ids.
inline std::string QuotedId(const std::string& text)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string quoted = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '\'') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            quoted += "\\x";
            quoted += kDigits[byte >> 4];
            quoted += kDigits[byte & 0xf];
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// A connection's host and port, as the script gave them (both are kept by its
// service information, which asks nothing for them).
template <typename Connection>
std::optional<std::string> ConnectionIdentity(API::AbstractObject& object)
{
    auto* connection = dynamic_cast<Connection*>(&object);
    if (!connection) {
        return std::nullopt;
    }
    const auto* info = connection->ServiceInfoGet();
    return info->ConnectionHostGet() + ":" + std::to_string(info->ConnectionPortNumberGet());
}

// What tells `object` apart, where it has that of its own: its server's id,
// or a connection's host and port.
inline std::optional<std::string> OwnIdentity(API::AbstractObject& object)
{
    if (const auto* identified = dynamic_cast<const Korbalux::RPC::RemoteIdGetter*>(&object)) {
        const Korbalux::RPC::RemoteId& id = identified->getRemoteId();
        if (id.isInt64()) {
            return "id " + std::to_string(id.asInt64());
        }
        if (id.isString()) {
            return "id " + QuotedId(id.asString());
        }
    }
    if (auto connection = ConnectionIdentity<API::BurstmillServer>(object)) {
        return connection;
    }
    return ConnectionIdentity<API::Hubstead>(object);
}

// Where `object` stands among the objects of its own class that its parent
// holds: (its place from 1, how many there are).
inline std::pair<std::size_t, std::size_t> PlaceAmongSiblings(API::AbstractObject& object)
{
    const API::MetaData* parent = object.GetMetaDataParent();
    if (!parent) {
        return {1, 1};
    }
    std::size_t place = 0;
    std::size_t count = 0;
    for (const API::MetaData* sibling : parent->GetMetaDataChildren()) {
        if (sibling && typeid(*sibling) == typeid(object)) {
            ++count;
            if (sibling == &object) {
                place = count;
            }
        }
    }
    return {place, count};
}

// Whether the module publishes the class of that C++ name ("API::Stream").
inline bool Published(const std::string& qualified)
{
    const swig_type_info* type = SWIG_TypeQuery((qualified + " *").c_str());
    return type != nullptr && type->clientdata != nullptr;
}

// The class of `object` as scripts name it. An object of a class the library
// keeps to itself (a multi-session server's history, which batches apart from
// a client's) goes by the published class its descriptions name.
inline std::string PublishedClassName(const API::AbstractObject& object)
{
    const char* name = typeid(object).name();
    std::string shown = API::Demangle(*name == '*' ? name + 1 : name);
    if (!Published(shown) && Published("API::" + object.GetMetaDataName())) {
        return object.GetMetaDataName();
    }
    if (shown.compare(0, 5, "API::") == 0) {
        shown.erase(0, 5);
    }
    return shown;
}

// A new Python object for `object` in its published class (PublishedClassName:
// a port's parent arrives as BurstmillServer, not as a bare AbstractObject),
// else as an AbstractObject; None for null.
inline PyObject* ObjectToPythonAsPublished(API::AbstractObject* object)
{
    swig_type_info* classType = SWIGTYPE_p_API__AbstractObject;
    if (object) {
        swig_type_info* own = SWIG_TypeQuery(("API::" + PublishedClassName(*object) + " *").c_str());
        if (own && own->clientdata) {
            classType = own;
        }
    }
    return ObjectToPython(object, classType, SWIGTYPE_p_bmpy__CheckedHandle);
}

// The identity repr() shows: the object's own; else (results, layers,
// capabilities, ...) its place: a history's sample its list and place there
// and its history ("interval #3 of StreamResultHistory"), another object its
// place among its siblings of its class where it has any or nothing else
// tells it apart ("#2"); then "of", the class and the identity of the nearest
// object above it that has one. Empty for the root. Reads only what the
// library holds: asks no server.
inline std::string IdentityText(API::AbstractObject& object)
{
    if (auto own = OwnIdentity(object)) {
        return *own;
    }
    std::string owner;
    for (API::AbstractObject* above = object.ParentGet(); above && owner.empty(); above = above->ParentGet()) {
        if (auto theirs = OwnIdentity(*above)) {
            owner = "of " + PublishedClassName(*above) + " " + *theirs;
        }
    }
    if (const auto sample = API::Detail::PlaceInHistory(object)) {
        const std::string place = std::string(sample->list) + " #" + std::to_string(sample->place) + " of " +
                                  PublishedClassName(*object.ParentGet());
        return owner.empty() ? place : place + " " + owner;
    }
    const auto [place, count] = PlaceAmongSiblings(object);
    if (count < 2 && (!owner.empty() || !object.ParentGet())) {
        return owner;
    }
    const std::string position = "#" + std::to_string(place);
    return owner.empty() ? position : position + " " + owner;
}

} // namespace bmpy
%}

%checked_handle(API::AbstractObject)
%checked_handle(API::ServiceInfo)

// A parent is handed out as what it is, so that a script can call its own
// methods (a port's ParentGet() is its BurstmillServer).
%typemap(out, noblock=1) API::AbstractObject* ParentGet {
    $result = bmpy::ObjectToPythonAsPublished($1);
}

// Uses Python's own API: outside the library calls' interpreter release.
%python_errors_from(bmpy::SetPythonException)
%inline %{
// What tells the object behind a handle apart (bmpy::IdentityText); None
// when the object is gone or `input` is no handle.
PyObject* _ObjectIdentity(PyObject* input)
{
    API::AbstractObject* object = nullptr;
    switch (bmpy::LookUpHandle(input, SWIGTYPE_p_bmpy__CheckedHandle, object)) {
    case bmpy::HandleState::Live:
        break;
    case bmpy::HandleState::Interrupted:
        return nullptr;
    default:
        Py_RETURN_NONE;
    }
    const std::string text = bmpy::IdentityText(*object);
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}
%}
%library_calls_raise(bmpy::SetPythonException)

%extend API::AbstractObject {
%pythoncode %{
    def __eq__(self, other):
        return isinstance(other, AbstractObject) and _HandleIdentity(self) == _HandleIdentity(other)

    def __hash__(self):
        return hash(_HandleIdentity(self))

    # repr() and print(): the class and what tells the object apart (its
    # server's id, a connection's host and port, or the owner's), without
    # asking any server; a handle whose object is gone says so.
    def _shown_as(self):
        identity = _ObjectIdentity(self)
        if identity is None:
            return "<burstmill.%s, gone: its owner destroyed it>" % type(self).__name__
        return "<burstmill.%s%s>" % (type(self).__name__, " " + identity if identity else "")
%}
}

namespace API {
class AbstractObject {
public:
    void Refresh();
    AbstractObject* ParentGet();
    std::string DescriptionGet(DescriptionFormat format = DescriptionFormat::PlainText);
};

class ServiceInfo : public AbstractObject {
public:
    std::string TypeGet() const;
    std::string SeriesGet() const;
    std::string VersionGet() const;
    std::string MachineIDGet() const;
    std::string ServiceIDGet() const;
};
}
