#pragma once

// The PPPoE client of a simulated port and the PPP object on top of it. The
// client is a child of its port, the PPP object a child of its client: both go
// with the port. Authentication and network control protocols have no object
// of their own: they are state of the PPP object, which their commands name.
//
// Threads: the server's loop thread only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "communication/commands/PPPoE.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"

namespace sim {

using PPPoEStatus = Korbalux::Communication::PPPoE::Client::Status;

// What a network control protocol has not negotiated yet shows.
inline constexpr const char* kNoIPv4Address = "0.0.0.0";
inline constexpr const char* kNoInterfaceId = "00:00:00:00:00:00:00:00";

class PPPoEClientObject : public SimObject {
public:
    static constexpr std::string_view kKind = "pppoe-client";

    explicit PPPoEClientObject(Korbalux::RPC::RemoteId port) : port(std::move(port)) {}

    Korbalux::RPC::RemoteId port;
    // Empty: any service.
    std::string serviceName;
    PPPoEStatus status = PPPoEStatus::Initial;
    // Of the running session; 0 while none ever ran.
    int sessionId = 0;
    // Made by "PPP.CreateOnTopOfPPPoE"; at most one.
    std::optional<Korbalux::RPC::RemoteId> ppp;

    bool active() const { return status == PPPoEStatus::SessionActive; }
};

// The network control protocols of a PPP object.
enum class NetworkControl { IPCP, IPv6CP };

// One network control protocol: administratively open or closed, up while
// the session runs and it has negotiated.
struct NetworkControlState {
    // `noValue`: what the remote value shows before any negotiation.
    explicit NetworkControlState(std::string noValue) : remote(std::move(noValue)) {}

    bool open = true;
    bool up = false;
    // Once negotiated: the agreed value of this end.
    std::optional<std::string> local;
    // The peer's value from the last negotiation.
    std::string remote;
};

class PPPObject : public SimObject {
public:
    static constexpr std::string_view kKind = "ppp";

    explicit PPPObject(Korbalux::RPC::RemoteId client) : client(std::move(client)) {}

    Korbalux::RPC::RemoteId client;

    // Credentials as the client last sent them (secrets: never logged, never
    // put in an error text).
    std::optional<std::string> papPeerId;
    std::optional<std::string> papPassword;
    std::optional<std::string> chapSecret;

    // LCP: opened once the link is established and authenticated, closed by
    // Terminate or a failed start.
    bool lcpOpened = false;

    // The address IPCP proposes ("0.0.0.0": the peer's choice).
    std::string ipcpProposed = kNoIPv4Address;
    NetworkControlState ipcp{kNoIPv4Address};
    NetworkControlState ipv6cp{kNoInterfaceId};

    NetworkControlState& control(NetworkControl protocol) { return protocol == NetworkControl::IPCP ? ipcp : ipv6cp; }
    const NetworkControlState& control(NetworkControl protocol) const
    {
        return protocol == NetworkControl::IPCP ? ipcp : ipv6cp;
    }
};

} // namespace sim
