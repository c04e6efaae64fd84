#pragma once

// A stand-in for the traffic-server connection object: a tree root that owns an
// RPC client connected to an in-process simulated server, with the interface
// discovery and user list a real connection keeps. Lets the interface, port,
// user and service-information classes be tested against real wire traffic.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "api/core/BurstmillObject.h"
#include "api/server/InterfaceDiscovery.h"
#include "api/server/User.h"
#include "communication/commands/Server.h"
#include "rpc/Client.h"
#include "sim/SimServer.h"
#include "tests/Patience.h"

namespace API::Testing {

// A plain rethrowing mapper stays installed: remote errors reach the tests as
// Korbalux::RPC::Exception with the server's names.
class SimConnection : public AbstractObject, public proxy::Proxiable<SimConnection> {
public:
    explicit SimConnection(sim::SimServer& server)
        : AbstractObject(nullptr, "BurstmillServer"),
          client(server.host(), server.port(), BurstmillTesting::kPatienceSeconds),
          discovery(*this, client),
          users(*this, client)
    {
    }
    ~SimConnection() override { Finalize(); }

    bool Initialize() override { return AbstractObject::Initialize(); }
    // The order of a real connection: users, then the interfaces with their ports.
    bool Finalize() override
    {
        users.Clear();
        discovery.Clear();
        return AbstractObject::Finalize();
    }

    Korbalux::RPC::Client& getClient() const { return client; }

    // Returns once the server has handled every request sent before it, also the
    // ones nobody waits for.
    void Sync() const { client.send<Korbalux::Communication::Server::GetCurrentTimestamp>(); }

    mutable Korbalux::RPC::Client client;
    InterfaceDiscovery discovery;
    UserList users;
};

} // namespace API::Testing
