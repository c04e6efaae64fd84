#pragma once

// What a port's layer-2.5 objects share: a VLAN tag (VLANTag) or a PPPoE client
// (PPPoEClient), each of its port (PortGet).
//
// Keeps its port.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"

namespace API {

class BurstmillPort;

class Layer25Configuration : public AbstractObject {
public:
    Layer25Configuration(BurstmillPort& port, const std::string& objectName);

    bool Initialize() override;
    bool Finalize() override;

    // The port this layer belongs to; sends nothing.
    BurstmillPort& PortGet() { return fPort; }
    const BurstmillPort& PortGet() const { return fPort; }

private:
    BurstmillPort& fPort;
};

} // namespace API
