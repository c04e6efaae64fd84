#pragma once

// What IPCP and IPv6CP share, written once: the local and remote value read
// from the server at every call (nothing cached) and the administrative Open
// and Close, each one command of the family (communication/commands/PPP.h)
// over the PPP object's connection. The published classes (IPv4CPProtocol,
// IPv6CPProtocol) are thin contracts over it; a family is a traits struct
// below.
//
// No server object of its own: commands name the PPP object's id. Nothing is
// sent when an object is created or destroyed.
//
// Threads: the API thread only; every call waits for its reply.

#include <cstddef>
#include <limits>
#include <string>

#include "api/ppp/PPPNetworkControlProtocol.h"
#include "communication/commands/PPP.h"

namespace API {

class PPPProtocol;

// A family: its wire traits, the description attributes of its local and
// remote value, and the longest text a value can be (a longer reply is
// refused as malformed).
struct IPv4CPControl : Korbalux::Communication::PPP::IPv4CPFamily {
    static constexpr const char* kLocalAttribute = "IPAddress";
    static constexpr const char* kRemoteAttribute = "RemoteIPAddress";
    // "255.255.255.255".
    static constexpr std::size_t kMaxValueBytes = 15;
};

// Interface identifiers have more than one text form: any length passes.
struct IPv6CPControl : Korbalux::Communication::PPP::IPv6CPFamily {
    static constexpr const char* kLocalAttribute = "InterfaceIdentifier";
    static constexpr const char* kRemoteAttribute = "InterfaceIdentifierRemote";
    static constexpr std::size_t kMaxValueBytes = std::numeric_limits<std::size_t>::max();
};

template <typename Family>
class PPPNetworkControlCore : public PPPNetworkControlProtocol {
public:
    // Sends nothing.
    explicit PPPNetworkControlCore(PPPProtocol& ppp);

    // Sends nothing.
    bool Initialize() override { return AbstractObject::Initialize(); }
    // The local value, then the remote one, each asked of the server when a
    // description is made.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override { return AbstractObject::Finalize(); }

    // Marks the link available: the protocol comes up with the session (at
    // once when the session is up). Waits for the server's answer.
    void Open();
    // Marks the link closed: the protocol does not come up, and an
    // established one goes down. Waits for the server's answer.
    void Close();

protected:
    // The values as the server has them now.
    std::string LocalValue() const;
    std::string RemoteValue() const;

    // The PPP object whose id and connection the family's own commands use.
    PPPProtocol& Link() const { return fPPP; }

private:
    PPPProtocol& fPPP;
};

extern template class PPPNetworkControlCore<IPv4CPControl>;
extern template class PPPNetworkControlCore<IPv6CPControl>;

} // namespace API
