#pragma once

// A private root object connected to an in-process simulated server, for the
// tests of a port and what it owns: errors arrive translated, as scripts see them.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/port/BurstmillPort.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillServer.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/SimServer.h"
#include "sim/objects/PortObject.h"

namespace API::Testing {

struct PortSetup {
    explicit PortSetup(sim::SimConfig config = {}) : sim(std::move(config)), root(new Burstmill())
    {
        root.Get()->Initialize();
        server = root.Get()->ServerAdd(sim.host(), sim.port());
    }

    BurstmillPort* Port(const std::string& interfaceName = "trunk-1-1") { return server->PortCreate(interfaceName); }

    // Returns once the server has handled every earlier request, those nobody
    // waits for included.
    void Sync()
    {
        server->TimestampGet();
    }

    // The commands the server received since the last ClearJournal, without the
    // command list and the Sync requests.
    std::vector<std::string> Commands()
    {
        std::vector<std::string> names;
        for (const sim::JournalEntry& entry : sim.journal()) {
            if (entry.command != "RPC.Server.GetCommands" && entry.command != "Server.GetCurrentTimestamp") {
                names.push_back(entry.command);
            }
        }
        return names;
    }

    // The argument of position `index` of the last request named `command`.
    template <typename T>
    T LastArgument(const std::string& command, std::size_t index)
    {
        T value{};
        bool found = false;
        for (const sim::JournalEntry& entry : sim.journal()) {
            if (entry.command == command) {
                Korbalux::RPC::Unpack(entry.arguments.values<Korbalux::RPC::RecursiveAttribute>().at(index), value);
                found = true;
            }
        }
        EXPECT_TRUE(found) << command << " was not sent";
        return value;
    }

    sim::SimServer sim;
    ChildObject<Burstmill> root;
    BurstmillServer* server = nullptr;
};

} // namespace API::Testing
