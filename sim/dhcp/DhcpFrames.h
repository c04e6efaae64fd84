#pragma once

// The messages of the simulated DHCP clients and servers as frames, as
// captures and packet dumps see them (sim/traffic/FrameTap.h). A message is
// named as the clients count it ("Discover", "Offer", "Request", "Ack",
// "Release"; "Solicit", "Advertise", "Request", "Reply", "Renew", "Release").
//
// DHCPv4: the client broadcasts from 0.0.0.0 while it has no address (its
// neighbours take the broadcast in) and sends to the server from its address
// once bound (a renewal's request, a release); the server answers to the
// client's MAC, or broadcasts when the client set the broadcast flag. DHCPv6:
// the client sends from its link-local address to All_DHCP_Relay_Agents_and_
// Servers (ff02::1:2), which every neighbour takes in; the server answers from
// its link-local address to the client's. The servers have the MAC
// kDhcpServerMac; a client names itself by a link-layer DUID of its port's MAC.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <optional>
#include <string_view>

#include "sim/SimState.h"
#include "sim/dhcp/DhcpClients.h"

namespace sim {

// The MAC of the simulated DHCP servers.
inline constexpr std::string_view kDhcpServerMac = "00:00:5e:00:53:fc";

// One message of `client`'s exchange at `atNs`, its address the one at
// `position` of the pool (offered or bound; none before an offer). Built
// only when someone watches.
void RecordDhcpMessage(SimState& state, const DHCPv4ClientObject& client, std::string_view message, long long atNs,
                       std::optional<std::size_t> position);
void RecordDhcpMessage(SimState& state, const DHCPv6ClientObject& client, std::string_view message, long long atNs,
                       std::optional<std::size_t> position);

// Whether someone watches the frames of the client's port or of its neighbours.
template <typename Client>
bool DhcpFramesWatched(SimState& state, const Client& client, long long atNs);

// Brings the client up to the clock's now: its renewals counted (and, while
// watched, on the wire at their times), and the due transmissions of an
// exchange nobody answered on the wire.
template <typename Client>
void CatchUpDhcpClient(SimState& state, Client& client);
// Every client of both families up to `untilNs` and no further (a time before
// what was counted already counts nothing): what the traffic engine calls at
// the end of each slice of a delivery, before it hands out the frames
// captures watch. Returns when a client sends next: a renewal or a
// retransmission (the largest long long when none is to come).
long long CatchUpDhcpClients(SimState& state, long long untilNs);
// The frames CatchUpDhcpClients up to `atNs` would hand over: the renewals
// and their replies while watched, and the unanswered transmissions.
long long DhcpFramesDue(SimState& state, long long atNs);

} // namespace sim
