#pragma once

// The server commands that act on a port object. Each takes the port's id
// first (except Create, which takes the interface's id).

#include <cstdint>
#include <string>
#include <tuple>

#include "communication/Capabilities.h"
#include "rpc/RemoteId.h"

namespace Korbalux::Communication::Port {

// Interface id and the creating client's identity; the new port's id.
struct Create {
    using argument_type = std::tuple<RPC::RemoteId, std::string>;
    using result_type = RPC::RemoteId;
};

struct Destroy {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

// MDL: the largest frame the port sends or takes, in bytes.
struct SetMDL {
    using argument_type = std::tuple<RPC::RemoteId, std::int32_t>;
    using result_type = void;
};

struct GetMDL {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = std::int32_t;
};

struct GetMaximumMDL {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = std::int32_t;
};

struct Start {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

struct Stop {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

struct ResetCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

// The MAC text exactly as the caller wrote it; the server parses it.
struct SetMAC {
    using argument_type = std::tuple<RPC::RemoteId, std::string>;
    using result_type = void;
};

// Newer servers only: the port's capability records.
struct CapabilitiesGet {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = CapabilityList;
};

} // namespace Korbalux::Communication::Port
