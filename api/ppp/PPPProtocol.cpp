/*
 * Creates the server's PPP object from a PPPoE client's remote id and keeps the link's
 * authentication and network control children in four lists. The constructor sends the one command
 * issued here; each Add method passes this object to its list as the parent of the new child, and
 * each Get method reads that list. The lists and the port reference live in Impl, from
 * construction until Finalize.
 */
#include "api/ppp/PPPProtocol.h"

#include "api/core/ChildList.h"
#include "api/port/BurstmillPort.h"
#include "api/ppp/CHAPProtocol.h"
#include "api/ppp/IPv4CPProtocol.h"
#include "api/ppp/IPv6CPProtocol.h"
#include "api/ppp/PAPProtocol.h"
#include "api/ppp/PPPoEClient.h"
#include "communication/commands/PPP.h"
#include "rpc/Client.h"

namespace API {

namespace {

Korbalux::RPC::RemoteId CreateOnServer(PPPoEClient& client)
{
    return client.getClient().send<Korbalux::Communication::PPP::CreateOnTopOfPPPoE>(client.getRemoteId());
}

} // namespace

// Lists are released last-declared first: IPv6CP, IPCP, CHAP, PAP.
struct PPPProtocol::Impl {
    explicit Impl(PPPoEClient& client) : port(client.PortGet()) {}

    BurstmillPort& port;
    ChildList<PAPProtocol> papProtocols;
    ChildList<CHAPProtocol> chapProtocols;
    ChildList<IPv4CPProtocol> ipcpProtocols;
    ChildList<IPv6CPProtocol> ipv6cpProtocols;
};

// The server's object is created in a base initialiser, before fImpl exists, so a refused creation
// throws with no lists to undo.
PPPProtocol::PPPProtocol(PPPoEClient& client)
    : AbstractObject(client, "PPP"),
      Korbalux::RPC::ClientObject<PPPProtocol>(client.getClient(), CreateOnServer(client)),
      fImpl(std::make_unique<Impl>(client))
{
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
PPPProtocol::~PPPProtocol() = default;

bool PPPProtocol::Initialize() { return AbstractObject::Initialize(); }

bool PPPProtocol::Finalize()
{
    // The children go before the base finalises their parent. The accessors below read fImpl, so
    // they must not be called afterwards.
    fImpl.reset();
    return AbstractObject::Finalize();
}

BurstmillPort* PPPProtocol::PortGet() { return &fImpl->port; }

const BurstmillPort* PPPProtocol::PortGet() const { return &fImpl->port; }

PAPProtocol* PPPProtocol::AuthProtocolPapAdd() { return fImpl->papProtocols.Add(*this); }

std::vector<PAPProtocol*> PPPProtocol::AuthProtocolPapGet() { return fImpl->papProtocols.Get(); }

CHAPProtocol* PPPProtocol::AuthProtocolChapAdd() { return fImpl->chapProtocols.Add(*this); }

std::vector<CHAPProtocol*> PPPProtocol::AuthProtocolChapGet() { return fImpl->chapProtocols.Get(); }

IPv4CPProtocol* PPPProtocol::NcpIpcpAdd() { return fImpl->ipcpProtocols.Add(*this); }

std::vector<IPv4CPProtocol*> PPPProtocol::NcpIpcpGet() { return fImpl->ipcpProtocols.Get(); }

IPv6CPProtocol* PPPProtocol::NcpIpv6cpAdd() { return fImpl->ipv6cpProtocols.Add(*this); }

std::vector<IPv6CPProtocol*> PPPProtocol::NcpIpv6cpGet() { return fImpl->ipv6cpProtocols.Get(); }

} // namespace API
