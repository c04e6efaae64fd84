/*
 * Collects a PPP link's peer id and password and sends them in one command. Each setter stores its
 * value and then calls sendWhenComplete; the getters and the description use only the stored
 * copies.
 */
#include "api/ppp/PAPProtocol.h"

#include <optional>

#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"
#include "rpc/Client.h"

namespace API {

struct PAPProtocol::Impl {
    explicit Impl(PPPProtocol& ppp) : ppp(ppp) {}

    // Sends both values once both are held.
    void sendWhenComplete() const
    {
        // PeerIDSet("a") alone sends nothing, PasswordSet("b") then sends a and b, and a later
        // PeerIDSet("c") sends c and b.
        if (peerID && password) {
            ppp.getClient().send<Korbalux::Communication::PPP::PAP::SetConfig>(ppp.getRemoteId(), *peerID, *password);
        }
    }

    PPPProtocol& ppp;
    // Not set until given; a given empty text counts as set.
    std::optional<std::string> peerID;
    std::optional<std::string> password;
};

PAPProtocol::PAPProtocol(PPPProtocol& ppp) : PPPAuthProtocol(ppp, "PAP"), fImpl(std::make_unique<Impl>(ppp)) {}

PAPProtocol::~PAPProtocol() = default;

bool PAPProtocol::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& PAPProtocol::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<PAPProtocol>({
        {"Password", [](const PAPProtocol& self) { return Detail::MaskedCredential(self.PasswordGet()); }},
        {"PeerID", &PAPProtocol::PeerIDGet},
    });
    return table;
}

bool PAPProtocol::Finalize() { return AbstractObject::Finalize(); }

// Returns "" both for a peer id never given and for one given as empty; only sendWhenComplete
// tells them apart.
std::string PAPProtocol::PeerIDGet() const { return fImpl->peerID.value_or(std::string()); }

void PAPProtocol::PeerIDSet(const std::string& peerID)
{
    // Stored before sending, so the new value stays held if the send throws.
    fImpl->peerID = peerID;
    fImpl->sendWhenComplete();
}

std::string PAPProtocol::PasswordGet() const { return fImpl->password.value_or(std::string()); }

void PAPProtocol::PasswordSet(const std::string& password)
{
    fImpl->password = password;
    fImpl->sendWhenComplete();
}

PPPProtocol& PAPProtocol::GetPPPProtocol() { return fImpl->ppp; }

const PPPProtocol& PAPProtocol::GetPPPProtocol() const { return fImpl->ppp; }

} // namespace API
