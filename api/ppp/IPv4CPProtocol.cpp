#include "api/ppp/IPv4CPProtocol.h"

#include "api/core/RemoteSetting.h"
#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"

namespace API {

namespace Wire = Korbalux::Communication::PPP::IPv4CP;

void IPv4CPProtocol::IpAddressSet(const std::string& ipAddress)
{
    RemoteSet<Wire::SetLocalIPAddress>(Link(), ipAddress);
}

void IPv4CPProtocol::IpAddressPeerProvided() { RemoteSet<Wire::SetLocalIPAddressPeerProvided>(Link()); }

} // namespace API
