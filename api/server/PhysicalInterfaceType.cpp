/*
 * Converts PhysicalInterfaceType to and from the server's type texts through one table, so a
 * printed type can be parsed back.
 */
#include "api/server/PhysicalInterfaceType.h"

#include "api/core/EnumNames.h"

namespace API {

namespace {

// The texts are the server's, not the enumerator names: NonTrunkUSB prints as "usb", and parsing
// "NonTrunkUSB" fails.
constexpr Detail::EnumName<PhysicalInterfaceType> kPhysicalInterfaceTypeNames[] = {
    {PhysicalInterfaceType::Trunk, "trunk"},
    {PhysicalInterfaceType::NonTrunk, "nontrunk"},
    {PhysicalInterfaceType::NonTrunkUSB, "usb"},
};

} // namespace

std::string ConvertPhysicalInterfaceTypeToString(PhysicalInterfaceType type)
{
    return Detail::EnumToName(kPhysicalInterfaceTypeNames, type);
}

std::ostream& operator<<(std::ostream& out, PhysicalInterfaceType type)
{
    return out << ConvertPhysicalInterfaceTypeToString(type);
}

PhysicalInterfaceType ParsePhysicalInterfaceType(const std::string& text)
{
    return Detail::EnumFromName(kPhysicalInterfaceTypeNames, text, "PhysicalInterfaceType");
}

} // namespace API
