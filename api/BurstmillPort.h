#pragma once

// A test port on a traffic interface, as far as its creation and destruction go:
// the server creates it on construction and destroys it on Finalize.
//
// Owned by its traffic interface (BurstmillInterface::PortCreate / PortDestroy).
// Threads: the API thread only.

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillInterface;
class BurstmillServer;

class BurstmillPort : public AbstractObject,
                      public Korbalux::RPC::ClientObject<BurstmillPort>,
                      public proxy::Proxiable<BurstmillPort> {
public:
    // Sends "Port.Create" with the interface's id and this client's identity
    // ("user@host") and waits; the server's error (translated by the
    // connection) propagates and nothing is left on either side.
    explicit BurstmillPort(BurstmillInterface& interface);
    ~BurstmillPort() override;

    // Sends nothing.
    bool Initialize() override;
    // Sends "Port.Destroy" without waiting for the reply.
    bool Finalize() override;

    BurstmillInterface& GetBurstmillInterface() const;
    // The connection that owns the port's interface; sends nothing.
    BurstmillServer* ServerGet() const;

private:
    BurstmillInterface& interface_;
};

} // namespace API
