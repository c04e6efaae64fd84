#include "api/ppp/IPv4CPProtocol.h"

#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::PPP::IPv4CP;

} // namespace

struct IPv4CPProtocol::Impl {
    template <typename Cmd, typename... Args>
    typename Cmd::result_type send(const Args&... args) const
    {
        return ppp.getClient().send<Cmd>(ppp.getRemoteId(), args...);
    }

    PPPProtocol& ppp;
};

IPv4CPProtocol::IPv4CPProtocol(PPPProtocol& ppp)
    : PPPNetworkControlProtocol(ppp, "IPv4CP"), fImpl(std::make_unique<Impl>(Impl{ppp}))
{
}

IPv4CPProtocol::~IPv4CPProtocol() = default;

bool IPv4CPProtocol::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& IPv4CPProtocol::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<IPv4CPProtocol>({
        {"IPAddress", [](const IPv4CPProtocol& self) { return self.IpAddressGet(); }},
        {"RemoteIPAddress", [](const IPv4CPProtocol& self) { return self.IpAddressRemoteGet(); }},
    });
    return table;
}

bool IPv4CPProtocol::Finalize() { return AbstractObject::Finalize(); }

std::string IPv4CPProtocol::IpAddressGet() const { return fImpl->send<Wire::GetLocalIPAddress>(); }

void IPv4CPProtocol::IpAddressSet(const std::string& ipAddress) { fImpl->send<Wire::SetLocalIPAddress>(ipAddress); }

std::string IPv4CPProtocol::IpAddressRemoteGet() const { return fImpl->send<Wire::GetRemoteIPAddress>(); }

void IPv4CPProtocol::IpAddressPeerProvided() { fImpl->send<Wire::SetLocalIPAddressPeerProvided>(); }

void IPv4CPProtocol::Open() { fImpl->send<Wire::Open>(); }

void IPv4CPProtocol::Close() { fImpl->send<Wire::Close>(); }

} // namespace API
