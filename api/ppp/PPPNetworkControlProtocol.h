#pragma once

// What the network control protocols of a PPP link share (IPv4CPProtocol,
// IPv6CPProtocol): the server negotiates; a script opens and closes them (Open,
// Close) and reads the local and remote values, asked of the server at every
// call.
//
// These objects forward the administrative Open and Close events, caching
// nothing.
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
