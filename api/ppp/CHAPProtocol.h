#pragma once

// The CHAP secret of a PPP link, as PPPProtocol.AuthProtocolChapAdd adds it:
// SecretSet sends it to the server at once, and a refused secret leaves the
// previous one.
//
// Sent with "PPP.CHAP.SetSecret" and held only once the server accepted it.
//
// The secret is a secret: the description shows it masked ("***"); it is never
// logged. SecretGet hands it back to the script unchanged.
//
// No server object of its own: the command names the PPP object's id and goes
// over its connection. Created and owned by a PPPProtocol
// (AuthProtocolChapAdd); nothing is sent when it is created or destroyed.
//
// Threads: the API thread only; the setter waits for the reply.

#include <string>

#include "api/core/Proxy.h"
#include "api/ppp/PPPAuthProtocolCore.h"

namespace API {

class CHAPProtocol : public PPPAuthProtocolCore<CHAPAuthentication>, public proxy::Proxiable<CHAPProtocol> {
public:
    // Sends nothing. Description attributes: "Secret" (masked).
    using PPPAuthProtocolCore::PPPAuthProtocolCore;

    // "" until a SecretSet succeeded.
    std::string SecretGet() const { return CredentialGet(0); }
    // Sets the CHAP secret (shown as *** in descriptions); kept once the server accepted it.
    void SecretSet(const std::string& secret) { CredentialSet(0, secret); }
};

} // namespace API
