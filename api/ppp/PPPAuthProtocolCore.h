#pragma once

// What PAP and CHAP share, written once: credentials held per family, sent to
// the server in the family's one command (communication/commands/PPP.h) over
// the PPP object's connection, and described masked where they are secrets.
// The published classes (PAPProtocol, CHAPProtocol) are thin contracts over
// it; a family is a traits struct below.
//
// No server object of its own: the command names the PPP object's id. Nothing
// is sent when an object is created or destroyed.
//
// Threads: the API thread only; a setter that sends waits for the reply.

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "api/ppp/PPPAuthProtocol.h"
#include "communication/commands/PPP.h"

namespace API {

class PPPProtocol;

namespace Detail {

// One argument of a family's credentials command (after the PPP id).
struct CredentialField {
    // Its description attribute.
    const char* attribute;
    // A secret: described as the mask, never logged.
    bool secret;
    // The longest value the protocol carries; a longer one is refused before
    // it is held or sent.
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
};

} // namespace Detail

// A family: its wire traits, kCredentials (one field per argument after the
// PPP id, in the command's order) and kHoldsRefused. Held as given (true):
// a value is held also when the server refuses it, and the command goes once
// every field is held, then at every setter. Held once accepted (false): the
// command goes at once and a refused value leaves the previous one.
// PAP sends both in its Authenticate-Request, each after a one-byte length.
// CHAP never sends its secret, only a hash of it: no bound.
struct PAPAuthentication : Korbalux::Communication::PPP::PAPFamily {
    static constexpr std::array<Detail::CredentialField, 2> kCredentials{
        {{"PeerID", false, 255}, {"Password", true, 255}}};
    static constexpr bool kHoldsRefused = true;
};

struct CHAPAuthentication : Korbalux::Communication::PPP::CHAPFamily {
    static constexpr std::array<Detail::CredentialField, 1> kCredentials{{{"Secret", true}}};
    static constexpr bool kHoldsRefused = false;
};

template <typename Family>
class PPPAuthProtocolCore : public PPPAuthProtocol {
public:
    // Sends nothing.
    explicit PPPAuthProtocolCore(PPPProtocol& ppp);

    // Sends nothing.
    bool Initialize() override { return AbstractObject::Initialize(); }
    // One attribute per credential, a secret one masked (kMaskedCredential).
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override { return AbstractObject::Finalize(); }

    // The PPP protocol the authentication belongs to; sends nothing.
    PPPProtocol& GetPPPProtocol() { return fPPP; }
    const PPPProtocol& GetPPPProtocol() const { return fPPP; }

protected:
    static constexpr std::size_t kFields = Family::kCredentials.size();

    // The credential at `field` (an index of kCredentials) unchanged; "" while
    // none is held.
    std::string CredentialGet(std::size_t field) const;
    // Holds and sends as the family does (kHoldsRefused); throws what the
    // server answers. A value longer than the field's maxBytes raises
    // PrivateExceptions::OutOfRange and changes nothing.
    void CredentialSet(std::size_t field, const std::string& value);

private:
    using Held = std::array<std::optional<std::string>, kFields>;

    // One description attribute per credential.
    static std::vector<AttributeTable::Row<PPPAuthProtocolCore>> CredentialRows();
    // Sends `credentials` when every one is held.
    void SendWhenComplete(const Held& credentials) const;

    PPPProtocol& fPPP;
    // Not held until given; a given empty text counts as held.
    Held fCredentials;
};

extern template class PPPAuthProtocolCore<PAPAuthentication>;
extern template class PPPAuthProtocolCore<CHAPAuthentication>;

} // namespace API
