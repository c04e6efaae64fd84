#pragma once

// The PPPoE access concentrator of the simulated network: one per server,
// answering on every segment, configured by SimConfig::pppoe. A client's start
// runs the whole exchange at once (discovery, session, LCP, authentication,
// IPCP and IPv6CP), so its outcome is known when "PPPoE.Client.Start" answers.
//
// It keeps no state of its own: sessions, addresses and identifiers in use are
// read from the PPPoE client and PPP objects.
//
// Every message of the exchange, and of a session's end, is a frame captures
// and packet dumps see (sim/ppp/PPPFrames.h): a client without a PPP object
// sends nothing; one nobody answers only its PADI; one refused its service
// the PADI and the offer; one refused later everything up to the refusal,
// after which the concentrator ends the link (LCP terminate, PADT).
//
// Errors (server errors of the shared contract): no concentrator:
// PPPoEDiscoveryTimeout; a service it does not offer: PPPoEServiceNameError;
// no PPP object on the client: IncompleteConfig; no session id left:
// SessionUnavailable; credentials refused or missing: InitializationError
// "PPP authentication failed: ..."; no IPCP address left: InitializationError
// "IPCP: no address left in the pool". Error texts never carry a credential.
//
// Threads: the server's loop thread only.

#include <string>

#include "sim/ppp/PPPObjects.h"

namespace sim {

class SimState;

// Starts a session for `client` (ending a running one first) and answers its
// session id. On failure the client is Terminated and the error propagates.
int StartSession(SimState& state, PPPoEClientObject& client);

// Ends the client's session: network control protocols first, then LCP, then
// the session. A client never started stays Initial.
void TerminateSession(SimState& state, PPPoEClientObject& client);

// Administrative Open and Close of a network control protocol. Opening one
// while the session runs negotiates it at once (and may fail as a start does,
// leaving the session up); closing one takes it down.
void OpenNetworkControl(SimState& state, PPPObject& ppp, NetworkControl protocol);
void CloseNetworkControl(SimState& state, PPPObject& ppp, NetworkControl protocol);

// The local value as the client reads it: negotiated, else configured (IPCP)
// or derived from the port's MAC (IPv6CP).
std::string LocalValue(SimState& state, const PPPObject& ppp, NetworkControl protocol);

// The concentrator's own interface identifier.
extern const char* const kConcentratorInterfaceId;

} // namespace sim
