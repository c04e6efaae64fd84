#pragma once

// A test port on a traffic interface. For now only what the server-level
// commands need: where it is, who made it, whether it runs.

#include <string>
#include <string_view>
#include <utility>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"

namespace sim {

class PortObject : public SimObject {
public:
    static constexpr std::string_view kKind = "port";

    PortObject(Korbalux::RPC::RemoteId interface, std::string identity)
        : interface(std::move(interface)), identity(std::move(identity)) {}

    Korbalux::RPC::RemoteId interface;
    // The client identity text sent with "Port.Create" ("user@host").
    std::string identity;
    bool running = false;
};

}  // namespace sim
