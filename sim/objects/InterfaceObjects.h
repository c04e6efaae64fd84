#pragma once

// The server's own objects: the server itself, its physical interfaces and the
// traffic interfaces on them. Built once from the configuration; never owned by
// a connection and never destroyed while the server runs.

#include <string_view>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/SimConfig.h"

namespace sim {

class ServerRootObject : public SimObject {
public:
    static constexpr std::string_view kKind = "server";
};

class PhysicalInterfaceObject : public SimObject {
public:
    static constexpr std::string_view kKind = "physical-interface";

    explicit PhysicalInterfaceObject(PhysicalInterfaceConfig setup) : setup(std::move(setup)) {}

    PhysicalInterfaceConfig setup;
    // The traffic interfaces it carries, in server order.
    std::vector<Korbalux::RPC::RemoteId> interfaces;
};

class InterfaceObject : public SimObject {
public:
    static constexpr std::string_view kKind = "interface";

    InterfaceObject(Korbalux::RPC::RemoteId physical, long long speedBps, long long switchId)
        : physical(std::move(physical)), speedBps(speedBps), switchId(switchId)
    {
    }

    Korbalux::RPC::RemoteId physical;
    long long speedBps;
    long long switchId;
};

} // namespace sim
