#pragma once

// What a port's layer 3 shares: IPv4 (IPv4Configuration) or IPv6
// (IPv6Configuration), of its port (PortGet).
//
// Keeps its port. It owns the protocols of its family (multicast membership
// among them) as an Owner, so that those name no configuration class; the
// family's class binds it to its server.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"

namespace API {

class BurstmillPort;

class Layer3Configuration : public AbstractObject, public Owner {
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
    // As the owner of its protocols: the configuration itself.
    AbstractObject& NodeGet() override { return *this; }

    BurstmillPort& fPort;
};

} // namespace API
