#pragma once

// The physical interfaces of one traffic-server connection: learned from
// "Server.GetInterfaces", named by kind and order of discovery ("trunk-1",
// "nontrunk-1", "usb-1", numbers counting from 1 per kind and connection), and
// the lookups over them and their traffic interfaces.
//
// The server connection keeps one InterfaceDiscovery (its Update,
// PhysicalInterfacesGet, PhysicalInterfacesGetByType, InterfaceNamesGet and
// InterfaceGetByName delegate to it) and calls Clear() in its Finalize, after
// its users and before closing its client. A physical interface is recognised
// across reports by its MAC text; the list only grows until Clear().
//
// Threads: the API thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/server/PhysicalInterfaceType.h"

namespace Korbalux::RPC {
class Client;
}

namespace API {

class AbstractObject;
class BurstmillInterface;
class PhysicalInterface;

namespace detail {

// The discovery's own interface kinds, by the server's exact type text.
enum class InterfaceTypeEnum : int {
    Trunk = 0,
    NonTrunk = 1,
    USB = 2,
};

// "trunk", "nontrunk" or "usb" for exactly those texts, otherwise "unknown".
std::string interfaceTypeToString(const std::string& text);
// The kind of an exact type text; no value for any other text.
std::optional<InterfaceTypeEnum> ConvertToInterfaceTypeEnum(const std::string& text);

} // namespace detail

class InterfaceDiscovery {
public:
    // `server` (the tree parent of the physical interfaces) and `client` must
    // outlive this object, or at least its Clear().
    InterfaceDiscovery(AbstractObject& server, Korbalux::RPC::Client& client);
    // Clear().
    ~InterfaceDiscovery();
    InterfaceDiscovery(const InterfaceDiscovery&) = delete;
    InterfaceDiscovery& operator=(const InterfaceDiscovery&) = delete;

    // One "Server.GetInterfaces": creates a physical interface for each new MAC
    // text, hands every known one its new description. A description of an
    // unknown kind is logged at ERROR and skipped. A failed request changes
    // nothing; a physical interface that fails to initialise stops the run there
    // (the descriptions before it keep their effect) and its error propagates.
    void Update();

    // The physical interfaces, and those of one type, in discovery order.
    std::vector<PhysicalInterface*> PhysicalInterfacesGet() const;
    std::vector<PhysicalInterface*> PhysicalInterfacesGetByType(PhysicalInterfaceType type) const;
    // Every traffic interface's name, by physical interface in discovery order.
    std::vector<std::string> InterfaceNamesGet() const;
    // The traffic interface of exactly that name (case-sensitive) below the
    // server. PrivateExceptions::UnknownBurstmillInterface when there is none,
    // TechnicalError "Detected interfaces with identical ids" when there are
    // several.
    BurstmillInterface* InterfaceGetByName(const std::string& name) const;

    // Finalises and deletes the physical interfaces (with their traffic
    // interfaces and ports) in discovery order. Counters are kept, so names are
    // never given twice on one connection.
    void Clear();

private:
    std::string NextName(detail::InterfaceTypeEnum kind);

    AbstractObject& server_;
    Korbalux::RPC::Client& client_;
    std::uint32_t trunkCount_ = 0;
    std::uint32_t nonTrunkCount_ = 0;
    std::uint32_t usbCount_ = 0;
    std::vector<ChildObject<PhysicalInterface>> physicalInterfaces_;
};

} // namespace API
