#pragma once

// A port on the in-process simulator with streams made the way the port makes
// them (construct, own, Initialize), and readers of what the server received.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillInterface.h"
#include "api/stream/Stream.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "tests/api/SimConnection.h"

namespace API::Testing {

// Argument `index` of a journal entry, read as T.
template <typename T>
T Argument(const sim::JournalEntry& entry, std::size_t index)
{
    T value{};
    Korbalux::RPC::Unpack(entry.arguments.values<Korbalux::RPC::RecursiveAttribute>().at(index), value);
    return value;
}

// The requests named `command`, in order.
inline std::vector<sim::JournalEntry> Requests(sim::SimServer& server, const std::string& command)
{
    std::vector<sim::JournalEntry> found;
    for (const sim::JournalEntry& entry : server.journal()) {
        if (entry.command == command) {
            found.push_back(entry);
        }
    }
    return found;
}

// One port on "nontrunk-1"; streams live in `streams` and go before the port.
class StreamFixture : public ::testing::Test {
protected:
    explicit StreamFixture(sim::SimConfig config = {}) : server(std::move(config)), connection(server)
    {
        connection.discovery.Update();
        port = connection.discovery.InterfaceGetByName("nontrunk-1")->PortCreate();
    }

    // What the port's TxStreamAdd does.
    Stream* AddStream()
    {
        streams.push_back(MakeChildObject<Stream>(*port));
        return streams.back().Get();
    }

    // Drops a stream as the port's TxStreamRemove does, then waits until the
    // server handled everything sent so far.
    void RemoveStream(Stream* stream)
    {
        for (auto it = streams.begin(); it != streams.end(); ++it) {
            if (it->Get() == stream) {
                streams.erase(it);
                break;
            }
        }
        connection.Sync();
    }

    sim::SimServer server;
    SimConnection connection;
    BurstmillPort* port = nullptr;
    std::vector<ChildObject<Stream>> streams;
};

} // namespace API::Testing
