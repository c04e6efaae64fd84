#include "api/ppp/IPv4CPProtocol.h"

#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::PPP::IPv4CP;

void IPv4CPProtocol::IpAddressSet(const std::string& ipAddress)
{
    Link().getClient().send<Wire::SetLocalIPAddress>(Link().getRemoteId(), ipAddress);
}

void IPv4CPProtocol::IpAddressPeerProvided()
{
    Link().getClient().send<Wire::SetLocalIPAddressPeerProvided>(Link().getRemoteId());
}

} // namespace API
