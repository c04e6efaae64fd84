#pragma once

// A PPPoE client's conversation with the access concentrator as frames, as
// captures and packet dumps see them (sim/traffic/FrameTap.h): discovery
// (PADI, which the client's neighbours take in too, PADO, PADR, PADS, PADT)
// and the PPP session over it (LCP, PAP or CHAP, IPCP, IPv6CP), each at the
// clock's now, in the order the concentrator's exchange runs
// (sim/ppp/AccessConcentrator.h). The concentrator has the MAC
// kConcentratorMac.
//
// No credential goes on the wire: a PAP request carries the peer id and
// "***" for the password, a CHAP response a value made from the challenge
// alone.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimState.h"
#include "sim/ppp/PPPObjects.h"
#include "sim/ppp/PPPoESettings.h"
#include "sim/traffic/FrameBuilding.h"

namespace sim {

// The MAC of the simulated access concentrator (its IPv6CP identifier
// derives from it).
inline constexpr std::string_view kConcentratorMac = "00:00:5e:00:53:fd";

class PPPoEConversation {
public:
    // What `client` (on its port) and the concentrator say from now on.
    PPPoEConversation(SimState& state, const PPPoEClientObject& client);

    // The client's PADI.
    void discover();
    // The concentrator's PADO, offering `services` (none: whatever is asked).
    void offer(const std::vector<std::string>& services);
    // The client's PADR.
    void request();
    // The concentrator's PADS: the session, or (0) a refusal for want of one.
    void confirm(int sessionId);
    // LCP's configure requests and acknowledgements both ways; the
    // concentrator asks for `authentication`.
    void establishLink(PPPAuthentication authentication);
    // The authentication phase with the client's `ppp` settings and its outcome.
    void authenticate(PPPAuthentication authentication, const PPPObject& ppp, bool accepted);
    // A network control protocol's negotiation: the client proposes
    // `proposed`, the concentrator names its own `remote` and, where it does
    // not agree, imposes `local`.
    void negotiate(NetworkControl protocol, const std::string& proposed, const std::string& local,
                   const std::string& remote);
    // The concentrator refuses the client's proposal (nothing left to give).
    void refuse(NetworkControl protocol, const std::string& proposed);
    // A network control protocol's Terminate-Request from the client and its ack.
    void closeNetworkControl(NetworkControl protocol);
    // LCP's Terminate-Request from the client (else from the concentrator),
    // its ack, and the client's PADT (else the concentrator's).
    void terminate(bool byClient);

private:
    void fromClient(bool flooded, std::uint16_t etherType, traffic::FrameBytes payload);
    void fromConcentrator(std::uint16_t etherType, traffic::FrameBytes payload);
    void discovery(bool byClient, unsigned code, int sessionId, traffic::FrameBytes tags);
    void ppp(bool byClient, std::uint16_t protocol, unsigned code, unsigned identifier, traffic::FrameBytes data);

    SimState& state_;
    const PortObject& port_;
    std::string serviceName_;
    std::string concentratorName_;
    int sessionId_ = 0;
    unsigned nextIdentifier_ = 1;
    // Whether anyone watches the client's port or its neighbours: else the
    // conversation builds nothing.
    bool watched_ = false;
};

} // namespace sim
