#pragma once

// What a port's layer 2 shares; today only Ethernet II (EthernetConfiguration,
// as BurstmillPort.Layer2EthIISet makes it), of its port (PortGet).
//
// Keeps its port; has no server-side object of its own.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"

namespace API {

class BurstmillPort;

class Layer2Configuration : public AbstractObject {
public:
    Layer2Configuration(BurstmillPort* port, const std::string& objectName);

    bool Initialize() override;
    bool Finalize() override;

    // Sends the port's layer 2 address (a MAC address text) and waits; kept
    // once the server accepted it.
    virtual void AddressSet(const std::string& address) = 0;
    // The layer 2 address last accepted, as the caller wrote it; sends
    // nothing.
    virtual std::string AddressGet() const = 0;

    // The port this layer 2 belongs to; sends nothing.
    BurstmillPort* PortGet() const { return fPort; }

private:
    BurstmillPort* const fPort;
};

} // namespace API
