#pragma once

// PAP credentials of a PPP link: a peer id and a password. They travel
// together ("PPP.PAP.SetConfig"), so nothing is sent until both have been
// given; from then on every setter sends both again. Values are held as given,
// also when the server refuses them (the next setter sends them again).
//
// The password is a secret: the description shows it masked ("***"); it is
// never logged. PasswordGet hands it back to the script unchanged.
//
// No server object of its own: commands name the PPP object's id and go over
// its connection. Created and owned by a PPPProtocol (AuthProtocolPapAdd);
// nothing is sent when it is created or destroyed.
//
// Threads: the API thread only; setters wait for the reply.

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/ppp/PPPAuthProtocol.h"

namespace API {

class PPPProtocol;

class PAPProtocol : public PPPAuthProtocol, public proxy::Proxiable<PAPProtocol> {
public:
    explicit PAPProtocol(PPPProtocol& ppp);
    ~PAPProtocol() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "Password" (masked), "PeerID".
    const AttributeTable& DescriptionAttributes() const override;
    bool Finalize() override;

    // "" while none has been given.
    std::string PeerIDGet() const;
    void PeerIDSet(const std::string& peerID);
    std::string PasswordGet() const;
    void PasswordSet(const std::string& password);

    PPPProtocol& GetPPPProtocol();
    const PPPProtocol& GetPPPProtocol() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
