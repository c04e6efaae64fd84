/*
 * Turns a typed capability record into two tree objects: a capability holding the record's common
 * data, and a value child holding the typed value. The record's value type selects the child's
 * constructor, which fixes the type tag that the child's getters check before they return
 * anything. Descriptions read the value through a text form that covers all three types, so they
 * need no such check. Finalizing the capability drops the record copy and the child together.
 */
#include "api/core/Capabilities.h"

#include <utility>

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

constexpr Detail::EnumName<CapabilityValue::Type> kTypeNames[] = {
    {CapabilityValue::Type::BOOLEAN, "Boolean"},
    {CapabilityValue::Type::INTEGER, "Integer"},
    {CapabilityValue::Type::STRING, "String"},
};

} // namespace

std::ostream& operator<<(std::ostream& out, CapabilityValue::Type type)
{
    if (const char* name = Detail::FindEnumName(kTypeNames, type)) {
        return out << name;
    }
    // Reached for a number with no row in kTypeNames: a Type cast from 7 prints "Unknown
    // capability value type 7".
    return out << "Unknown capability value type " << static_cast<int>(type);
}

// Each constructor sets the tag and the one member it stands for; the other members keep their
// defaults, and the tag is what stops them being read by mistake.
CapabilityValue::CapabilityValue(AbstractObject* parent, bool value)
    : AbstractObject(parent, "Capability.Value"), fType(Type::BOOLEAN), fBoolean(value)
{
}

CapabilityValue::CapabilityValue(AbstractObject* parent, long long value)
    : AbstractObject(parent, "Capability.Value"), fType(Type::INTEGER), fInteger(value)
{
}

CapabilityValue::CapabilityValue(AbstractObject* parent, const std::string& value)
    : AbstractObject(parent, "Capability.Value"), fType(Type::STRING), fText(value)
{
}

CapabilityValue::~CapabilityValue() = default;

bool CapabilityValue::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& CapabilityValue::DescriptionAttributes() const
{
    // Built on the first call and then shared. It keeps pointers to the base table's entries,
    // which is sound because that table is a static too.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<CapabilityValue>({
        {"Type", &CapabilityValue::TypeGet},
        {"Value", &CapabilityValue::ValueText},
    });
    return table;
}

bool CapabilityValue::Finalize() { return AbstractObject::Finalize(); }

CapabilityValue::Type CapabilityValue::TypeGet() const { return fType; }

bool CapabilityValue::BooleanGet() const
{
    if (fType != Type::BOOLEAN) {
        throw PrivateExceptions::BadCastException("Capability value is not a boolean!");
    }
    return fBoolean;
}

long long CapabilityValue::IntegerGet() const
{
    // Wider than the other two getters, which accept their own type alone: a BOOLEAN true reads as
    // 1 and false as 0, while a STRING throws.
    switch (fType) {
    case Type::INTEGER:
        return fInteger;
    case Type::BOOLEAN:
        return fBoolean ? 1 : 0;
    default:
        throw PrivateExceptions::BadCastException("Capability value is representable as an integer!");
    }
}

std::string CapabilityValue::StringGet() const
{
    if (fType != Type::STRING) {
        throw PrivateExceptions::BadCastException("Capability value is not a string!");
    }
    return fText;
}

// Chooses by the tag instead of calling the checked getters, so printing a description doesn't
// throw BadCastException, whichever type is held.
std::string CapabilityValue::ValueText() const
{
    switch (fType) {
    case Type::BOOLEAN:
        return fBoolean ? "yes" : "no";
    case Type::INTEGER:
        return std::to_string(fInteger);
    case Type::STRING:
        return fText;
    }
    // Reached only when fType holds a number outside the enumeration.
    return "Unsupported type";
}

struct Capability::Impl {
    // A copy: the list the record came from belongs to the parent and may be
    // refreshed or dropped while this capability lives.
    Korbalux::Communication::BaseCapability record;
    ChildObject<CapabilityValue> value;
};

// The unused int sets this constructor apart from the public ones. Without it, their delegating
// call would match the public constructor itself, since a non-template wins over a template with
// the same parameters.
template <typename T>
Capability::Capability(AbstractObject* parent, const Korbalux::Communication::Capability<T>& record, int)
    : AbstractObject(parent, "Capability"), fImpl(std::make_unique<Impl>())
{
    fImpl->record = record;
    // Overload resolution on record.value sets the child's type: a record of long long holding 5
    // makes an INTEGER child whose ValueText is "5".
    fImpl->value = MakeChildObject<CapabilityValue>(this, record.value);
}

Capability::Capability(AbstractObject* parent, const Korbalux::Communication::Capability<bool>& record)
    : Capability(parent, record, 0)
{
}

Capability::Capability(AbstractObject* parent, const Korbalux::Communication::Capability<long long>& record)
    : Capability(parent, record, 0)
{
}

Capability::Capability(AbstractObject* parent, const Korbalux::Communication::Capability<std::string>& record)
    : Capability(parent, record, 0)
{
}

// Releases the value child too when Finalize did not run.
Capability::~Capability() = default;

bool Capability::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& Capability::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Capability>({
        {"Name", &Capability::NameGet},
        {"Description", &Capability::CapabilityDescriptionGet},
        {"Version Added", &Capability::VersionAddedGet},
    });
    return table;
}

bool Capability::Finalize()
{
    // The value child is finalised and deleted here, before its parent.
    std::unique_ptr<Impl> impl = std::move(fImpl);
    // fImpl is already null while the child is being finalized, and stays null, so the getters
    // below have nothing to read from here on.
    impl.reset();
    return AbstractObject::Finalize();
}

// The name is looked up from the record's type at each call; the description and version are texts
// copied with the record.
std::string Capability::NameGet() const { return Korbalux::Communication::CapabilityToName(fImpl->record.type); }

std::string Capability::CapabilityDescriptionGet() const { return fImpl->record.description; }

std::string Capability::VersionAddedGet() const { return fImpl->record.versionAdded; }

CapabilityValue* Capability::ValueGet() const { return fImpl->value.Get(); }

} // namespace API
