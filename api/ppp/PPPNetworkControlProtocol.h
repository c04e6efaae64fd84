#pragma once

// The network control protocols of a PPP link (IPCP, IPv6CP). The server
// negotiates; these objects forward the administrative Open and Close events
// and read the local and remote values at every call, caching nothing.
//
// Threads: the API thread only.

#include "api/core/BurstmillObject.h"

namespace API {

class PPPNetworkControlProtocol : public AbstractObject {
public:
    using AbstractObject::AbstractObject;

    bool Initialize() override = 0;
    bool Finalize() override = 0;
};

} // namespace API
