/*
 * Reads the link's two interface identifiers from the server and opens or closes IPv6CP there.
 * Each call is one command carrying nothing but the PPP object's id, sent through the helper in
 * Impl.
 */
#include "api/ppp/IPv6CPProtocol.h"

#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::PPP::IPv6CP;

} // namespace

struct IPv6CPProtocol::Impl {
    // Cmd fixes both the request and the return type, so one helper serves the text getters as
    // well as Open and Close.
    template <typename Cmd>
    typename Cmd::result_type send() const
    {
        return ppp.getClient().send<Cmd>(ppp.getRemoteId());
    }

    PPPProtocol& ppp;
};

IPv6CPProtocol::IPv6CPProtocol(PPPProtocol& ppp)
    : PPPNetworkControlProtocol(ppp, "IPv6CP"), fImpl(std::make_unique<Impl>(Impl{ppp}))
{
}

IPv6CPProtocol::~IPv6CPProtocol() = default;

bool IPv6CPProtocol::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& IPv6CPProtocol::DescriptionAttributes() const
{
    // The rows hold member functions, not values: nothing is cached, so describing the object
    // sends two requests.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<IPv6CPProtocol>({
        {"InterfaceIdentifier", &IPv6CPProtocol::InterfaceIdentifierGet},
        {"InterfaceIdentifierRemote", &IPv6CPProtocol::InterfaceIdentifierRemoteGet},
    });
    return table;
}

bool IPv6CPProtocol::Finalize() { return AbstractObject::Finalize(); }

std::string IPv6CPProtocol::InterfaceIdentifierGet() const { return fImpl->send<Wire::GetLocalInterfaceId>(); }

std::string IPv6CPProtocol::InterfaceIdentifierRemoteGet() const { return fImpl->send<Wire::GetRemoteInterfaceId>(); }

void IPv6CPProtocol::Open() { fImpl->send<Wire::Open>(); }

void IPv6CPProtocol::Close() { fImpl->send<Wire::Close>(); }

} // namespace API
