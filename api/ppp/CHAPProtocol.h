#pragma once

// The CHAP secret of a PPP link. Sent at once ("PPP.CHAP.SetSecret") and held
// only once the server accepted it, so a refused secret leaves the previous
// one.
//
// The secret is a secret: the description shows it masked ("***"); it is never
// logged. SecretGet hands it back to the script unchanged.
//
// No server object of its own: the command names the PPP object's id and goes
// over its connection. Created and owned by a PPPProtocol
// (AuthProtocolChapAdd); nothing is sent when it is created or destroyed.
//
// Threads: the API thread only; the setter waits for the reply.

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/ppp/PPPAuthProtocol.h"

namespace API {

class PPPProtocol;

class CHAPProtocol : public PPPAuthProtocol, public proxy::Proxiable<CHAPProtocol> {
public:
    explicit CHAPProtocol(PPPProtocol& ppp);
    ~CHAPProtocol() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "Secret" (masked).
    const AttributeTable& DescriptionAttributes() const override;
    bool Finalize() override;

    // "" until a SecretSet succeeded.
    std::string SecretGet() const;
    void SecretSet(const std::string& secret);

    PPPProtocol& GetPPPProtocol();
    const PPPProtocol& GetPPPProtocol() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
