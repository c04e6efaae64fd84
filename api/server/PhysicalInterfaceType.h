#pragma once

#include <ostream>
#include <string>

namespace API {

// How a physical interface attaches the server to the network: a trunk leads to
// a switch whose ports are the traffic interfaces; the others carry one traffic
// interface each.
enum class PhysicalInterfaceType : int {
    Trunk = 0,
    NonTrunk = 1,
    NonTrunkUSB = 2,
};

// "trunk", "nontrunk", "usb"; InvalidEnumException<PhysicalInterfaceType> for
// any other value.
std::string ConvertPhysicalInterfaceTypeToString(PhysicalInterfaceType type);
std::ostream& operator<<(std::ostream& out, PhysicalInterfaceType type);

// Any letter case of those texts; PrivateExceptions::ParseEnumException
// "PhysicalInterfaceType: <text>" otherwise.
PhysicalInterfaceType ParsePhysicalInterfaceType(const std::string& text);

} // namespace API
