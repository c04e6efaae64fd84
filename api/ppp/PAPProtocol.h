#pragma once

// The PAP credentials of a PPP link, as PPPProtocol.AuthProtocolPapAdd adds it:
// a peer id and a password (PeerIDSet, PasswordSet), sent together once both
// are given, and again with every change.
//
// They travel together ("PPP.PAP.SetConfig"). Values are held as given, also
// when the server refuses them (the next setter sends them again). A value
// above 255 bytes, more than PAP's one-byte length carries, raises OutOfRange
// and is neither held nor sent.
//
// The password is a secret: the description shows it masked ("***"); it is
// never logged. PasswordGet hands it back to the script unchanged.
//
// No server object of its own: commands name the PPP object's id and go over
// its connection. Created and owned by a PPPProtocol (AuthProtocolPapAdd);
// nothing is sent when it is created or destroyed.
//
// Threads: the API thread only; setters wait for the reply.

#include <string>

#include "api/core/Proxy.h"
#include "api/ppp/PPPAuthProtocolCore.h"

namespace API {

class PAPProtocol : public PPPAuthProtocolCore<PAPAuthentication>, public proxy::Proxiable<PAPProtocol> {
public:
    // Sends nothing. Description attributes: "Password" (masked), "PeerID".
    using PPPAuthProtocolCore::PPPAuthProtocolCore;

    // "" while none has been given.
    std::string PeerIDGet() const { return CredentialGet(kPeerID); }
    // Sets the PAP peer id. Peer id and password go to the server together, once both have been set; from then on each
    // setter sends both.
    void PeerIDSet(const std::string& peerID) { CredentialSet(kPeerID, peerID); }
    std::string PasswordGet() const { return CredentialGet(kPassword); }
    // Sets the PAP password (shown as *** in descriptions). Peer id and password go to the server together, once both
    // have been set.
    void PasswordSet(const std::string& password) { CredentialSet(kPassword, password); }

private:
    // Their places in "PPP.PAP.SetConfig" after the PPP id.
    static constexpr std::size_t kPeerID = 0;
    static constexpr std::size_t kPassword = 1;
};

} // namespace API
