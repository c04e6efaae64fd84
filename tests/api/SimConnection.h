#pragma once

// A stand-in for the traffic-server connection object: a tree root that owns an
// RPC client connected to an in-process simulated server, with the interface
// discovery and user list a real connection keeps. Lets the interface, port,
// user and service-information classes be tested against real wire traffic.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/server/InterfaceDiscovery.h"
#include "api/server/User.h"
#include "common/Logger.h"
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
    void Sync() const { client.sendImpl("Server.GetCurrentTimestamp", Korbalux::RPC::Pack(std::tuple<>())).get(); }

    mutable Korbalux::RPC::Client client;
    InterfaceDiscovery discovery;
    UserList users;
};

// The commands the server received, in order, without the command-list request.
inline std::vector<std::string> Commands(sim::SimServer& server)
{
    std::vector<std::string> names;
    for (const sim::JournalEntry& entry : server.journal()) {
        if (entry.command != "RPC.Server.GetCommands") {
            names.push_back(entry.command);
        }
    }
    return names;
}

// Collects the library's log messages for the life of the object.
class CapturedLog {
public:
    CapturedLog()
    {
        Korbalux::Logging::Logger::Instance().setFlushFunction(
            [this](const Korbalux::Logging::LogMessage& message) { messages.push_back(message); });
    }
    ~CapturedLog() { Korbalux::Logging::Logger::Instance().setFlushFunction({}); }

    std::vector<std::string> At(Korbalux::Logging::LogLevel level) const
    {
        std::vector<std::string> texts;
        for (const auto& [messageLevel, text] : messages) {
            if (messageLevel == level) {
                texts.push_back(text);
            }
        }
        return texts;
    }

    std::vector<Korbalux::Logging::LogMessage> messages;
};

inline sim::PhysicalInterfaceConfig Interface(std::string type, std::string mac, int trafficInterfaces = 1)
{
    sim::PhysicalInterfaceConfig config;
    config.type = std::move(type);
    config.mac = std::move(mac);
    config.trafficInterfaces = trafficInterfaces;
    return config;
}

inline sim::SimConfig ConfigWith(std::vector<sim::PhysicalInterfaceConfig> interfaces,
                                 sim::Profile profile = sim::Profile::Modern)
{
    sim::SimConfig config;
    config.interfaces = std::move(interfaces);
    config.profile = profile;
    return config;
}

} // namespace API::Testing
