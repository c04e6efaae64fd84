/*
 * Holds a PPP link's CHAP secret and passes it to the server over the PPP object's client and id.
 * Only SecretSet sends; SecretGet and the description read the held copy, the latter through the
 * mask.
 */
#include "api/ppp/CHAPProtocol.h"

#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"
#include "rpc/Client.h"

namespace API {

struct CHAPProtocol::Impl {
    // Not owned: the PPP object must outlive this one.
    PPPProtocol& ppp;
    std::string secret;
};

CHAPProtocol::CHAPProtocol(PPPProtocol& ppp)
    : PPPAuthProtocol(ppp, "CHAP"), fImpl(std::make_unique<Impl>(Impl{ppp, {}}))
{
}

CHAPProtocol::~CHAPProtocol() = default;

bool CHAPProtocol::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& CHAPProtocol::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<CHAPProtocol>({
        {"Secret", [](const CHAPProtocol& self) { return Detail::MaskedCredential(self.SecretGet()); }},
    });
    return table;
}

bool CHAPProtocol::Finalize() { return AbstractObject::Finalize(); }

std::string CHAPProtocol::SecretGet() const { return fImpl->secret; }

void CHAPProtocol::SecretSet(const std::string& secret)
{
    // Sent before it is held: if this throws, the assignment below is skipped.
    fImpl->ppp.getClient().send<Korbalux::Communication::PPP::CHAP::SetSecret>(fImpl->ppp.getRemoteId(), secret);
    fImpl->secret = secret;
}

PPPProtocol& CHAPProtocol::GetPPPProtocol() { return fImpl->ppp; }

const PPPProtocol& CHAPProtocol::GetPPPProtocol() const { return fImpl->ppp; }

} // namespace API
