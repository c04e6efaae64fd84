#pragma once

// The layer 2 of a port (today only Ethernet II). Keeps its port; has no
// server-side object of its own.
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

    virtual void AddressSet(const std::string& address) = 0;
    virtual std::string AddressGet() const = 0;

    BurstmillPort* PortGet() const { return fPort; }

private:
    BurstmillPort* const fPort;
};

} // namespace API
