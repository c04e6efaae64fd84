#pragma once

// PPP on top of a PPPoE client, with its authentication and network control
// protocols. "CreateOnTopOfPPPoE" names the PPPoE client; every other command
// the PPP object it returned: authentication and network control protocols
// have no server object of their own.
//
// Addresses and interface identifiers travel as texts ("10.0.0.1",
// "02:00:5e:ff:fe:00:53:01").

#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::PPP {

struct CreateOnTopOfPPPoE : Command<RemoteId, RemoteId> {};

namespace PAP {
// PPP id, peer id, password. The password is a secret: never logged, masked in
// the simulator's journal.
struct SetConfig : Command<void, RemoteId, std::string, std::string> {};
} // namespace PAP

namespace CHAP {
// PPP id, secret (never logged, masked in the simulator's journal).
struct SetSecret : Command<void, RemoteId, std::string> {};
} // namespace CHAP

namespace IPv4CP {
struct GetLocalIPAddress : Command<std::string, RemoteId> {};
// The address to propose; "0.0.0.0" asks the peer for one.
struct SetLocalIPAddress : Command<void, RemoteId, std::string> {};
struct GetRemoteIPAddress : Command<std::string, RemoteId> {};
struct SetLocalIPAddressPeerProvided : Command<void, RemoteId> {};
// The administrative Open and Close events.
struct Open : Command<void, RemoteId> {};
struct Close : Command<void, RemoteId> {};
} // namespace IPv4CP

namespace IPv6CP {
struct GetLocalInterfaceId : Command<std::string, RemoteId> {};
struct GetRemoteInterfaceId : Command<std::string, RemoteId> {};
struct Open : Command<void, RemoteId> {};
struct Close : Command<void, RemoteId> {};
} // namespace IPv6CP

// The twins as one shape each: a family's name and commands, for the library's
// protocol cores and the simulator's registrations alike.

// An authentication protocol: the one command that carries its credentials,
// after the PPP id in the command's order.
struct PAPFamily {
    static constexpr const char* kName = "PAP";
    using SetCredentials = PAP::SetConfig;
};

struct CHAPFamily {
    static constexpr const char* kName = "CHAP";
    using SetCredentials = CHAP::SetSecret;
};

// A network control protocol: its local and remote value (texts) and its
// administrative Open and Close.
template <typename GetLocalCommand, typename GetRemoteCommand, typename OpenCommand, typename CloseCommand>
struct NetworkControlFamily {
    using GetLocal = GetLocalCommand;
    using GetRemote = GetRemoteCommand;
    using Open = OpenCommand;
    using Close = CloseCommand;
};

struct IPv4CPFamily
    : NetworkControlFamily<IPv4CP::GetLocalIPAddress, IPv4CP::GetRemoteIPAddress, IPv4CP::Open, IPv4CP::Close> {
    static constexpr const char* kName = "IPv4CP";
};

struct IPv6CPFamily
    : NetworkControlFamily<IPv6CP::GetLocalInterfaceId, IPv6CP::GetRemoteInterfaceId, IPv6CP::Open, IPv6CP::Close> {
    static constexpr const char* kName = "IPv6CP";
};

using Commands = CommandList<CreateOnTopOfPPPoE, PAP::SetConfig, CHAP::SetSecret, IPv4CP::GetLocalIPAddress,
                             IPv4CP::SetLocalIPAddress, IPv4CP::GetRemoteIPAddress,
                             IPv4CP::SetLocalIPAddressPeerProvided, IPv4CP::Open, IPv4CP::Close,
                             IPv6CP::GetLocalInterfaceId, IPv6CP::GetRemoteInterfaceId, IPv6CP::Open, IPv6CP::Close>;

} // namespace Korbalux::Communication::PPP
