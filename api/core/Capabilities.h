#pragma once

// One capability of a port or a Roamling, as scripts read it: name,
// description, the server version that added it, and a typed value child.
//
// A capability copies what it shows from the record it was made from, so the
// capability list it came from may be replaced or dropped at any time. Nothing
// is refreshed and no request is ever sent.
//
// Threads: the thread that owns the tree.

#include <memory>
#include <ostream>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"
#include "api/core/Proxy.h"
#include "communication/Capabilities.h"

namespace API {

// The value of a capability, as Capability.ValueGet returns it: a flag, a
// number or a text, as TypeGet says (BooleanGet, IntegerGet, StringGet); the
// other two read false, 0 and empty.
//
// Object name "Capability.Value".
class CapabilityValue : public AbstractObject, public proxy::Proxiable<CapabilityValue> {
public:
    enum class Type {
        BOOLEAN = 0,
        INTEGER = 1,
        STRING = 2,
    };

    CapabilityValue(AbstractObject* parent, bool value);
    CapabilityValue(AbstractObject* parent, long long value);
    CapabilityValue(AbstractObject* parent, const std::string& value);
    // A string literal would otherwise silently pick the bool constructor.
    CapabilityValue(AbstractObject* parent, const char* value) = delete;
    ~CapabilityValue() override;

    bool Initialize() override;
    // Description attributes "Type" and "Value" ("yes"/"no", the decimal integer, or the text).
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // Which of the three values is meaningful: BOOLEAN, INTEGER or STRING;
    // sends nothing.
    Type TypeGet() const;
    // The value of a BOOLEAN capability; PrivateExceptions::BadCastException
    // for another type. Sends nothing.
    bool BooleanGet() const;
    // The value of an INTEGER capability; a BOOLEAN value reads as 1 or 0, a
    // STRING value throws PrivateExceptions::BadCastException. Sends nothing.
    long long IntegerGet() const;
    // The text of a STRING capability; PrivateExceptions::BadCastException for
    // another type. Sends nothing.
    std::string StringGet() const;

private:
    std::string ValueText() const;

    Type fType;
    bool fBoolean = false;
    long long fInteger = 0;
    std::string fText;
};

// "Boolean", "Integer", "String"; any other value "Unknown capability value type <n>".
std::ostream& operator<<(std::ostream& out, CapabilityValue::Type type);

// One capability of a port or a Roamling, as their CapabilityListGet and
// CapabilityGetByName return it: what the server or device can do, by name
// (NameGet), with its value (ValueGet).
//
// Object name "Capability"; a child of the port or Roamling that read the
// capability list. Its value child is created with it; the creator calls
// Initialize, as for every child.
class Capability : public AbstractObject, public proxy::Proxiable<Capability> {
public:
    Capability(AbstractObject* parent, const Korbalux::Communication::Capability<bool>& record);
    Capability(AbstractObject* parent, const Korbalux::Communication::Capability<long long>& record);
    Capability(AbstractObject* parent, const Korbalux::Communication::Capability<std::string>& record);
    ~Capability() override;

    bool Initialize() override;
    // Description attributes "Name", "Description" and "Version Added".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the value child and the private state; the getters must not be
    // called afterwards (the object is deleted right after).
    bool Finalize() override;

    // The name of the record's type ("IPv4", "Vlan.Stacking", "UNKNOWN" for an
    // unknown number); sends nothing.
    std::string NameGet() const;
    // What the capability stands for, in the server's words; sends nothing.
    std::string CapabilityDescriptionGet() const;
    // The server version that added the capability, as the record says;
    // sends nothing.
    std::string VersionAddedGet() const;
    // The capability's value, made with it; TechnicalError "CapabilityValue:
    // value not set." when the value handle is empty. Sends nothing.
    CapabilityValue* ValueGet() const;

private:
    struct Impl;

    template <typename T>
    Capability(AbstractObject* parent, const Korbalux::Communication::Capability<T>& record, int);

    std::unique_ptr<Impl> fImpl;
};

} // namespace API
