/*
 * Sends the commands that settle the link's local IPv4 address, either a given text or a choice
 * left to the peer.
 */
#include "api/ppp/IPv4CPProtocol.h"

#include "api/core/RemoteSetting.h"
#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"

namespace API {

namespace IPCPWire = Korbalux::Communication::PPP::IPv4CP;

void IPv4CPProtocol::IpAddressSet(const std::string& ipAddress)
{
    RemoteSet<IPCPWire::SetLocalIPAddress>(Link(), ipAddress);
}

void IPv4CPProtocol::IpAddressPeerProvided() { RemoteSet<IPCPWire::SetLocalIPAddressPeerProvided>(Link()); }

} // namespace API
