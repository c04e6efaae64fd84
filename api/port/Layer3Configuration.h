#pragma once

// The layer 3 of a port: IPv4 or IPv6. Keeps its port.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"

namespace API {

class BurstmillPort;

class Layer3Configuration : public AbstractObject {
public:
    Layer3Configuration(BurstmillPort& port, const std::string& objectName);

    bool Initialize() override;
    bool Finalize() override;

    // The port this layer 3 belongs to; sends nothing.
    BurstmillPort& PortGet() { return fPort; }
    const BurstmillPort& PortGet() const { return fPort; }

    // An IPv4 or an IPv6 address text; sends nothing. The two families hide it
    // with a version that accepts only their own addresses.
    static bool IsValidLayer3Address(const std::string& text);

private:
    BurstmillPort& fPort;
};

} // namespace API
