#pragma once

// The one way the library's tests meet the simulated server: an in-process
// server on an ephemeral loopback port, reached either through the library's
// own connection object (errors translated, as scripts see them) or through a
// stand-in connection root (errors as the RPC layer raises them, unless asked
// to translate), with ports made on named interfaces and streams the way a
// port makes them.
//
// Destruction runs backwards: streams, then the connection with its ports,
// then the server.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/frame/Frame.h"
#include "api/port/BurstmillPort.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServer.h"
#include "api/server/ServerErrorTranslation.h"
#include "api/stream/Stream.h"
#include "communication/commands/Server.h"
#include "sim/SimServer.h"
#include "tests/support/Journal.h"
#include "tests/support/SimConnection.h"

namespace API::Testing {

using BurstmillTesting::ArgumentOf;
using BurstmillTesting::Journal;
using BurstmillTesting::WireName;

// Command types read as their wire names: Wire::Port::Start is "Port.Start".
namespace Wire = Korbalux::Communication;

enum class Connect {
    // Burstmill root with a BurstmillServer: `root` and `server`.
    Library,
    // SimConnection stand-in with its discovery done: `connection`.
    StandIn,
};

struct SimSetup {
    sim::SimConfig server{};
    Connect connect = Connect::Library;
    // StandIn only (the library always translates): remote errors become the
    // library's exceptions, naming "localhost", instead of RPC exceptions.
    bool translateErrors = false;
    // A port is made on each interface named here, in order, into `ports`.
    std::vector<std::string> ports{};
    // Streams made on the first of those ports, into `streams`.
    int streams = 0;
};

class SimFixture {
public:
    explicit SimFixture(SimSetup setup = {}) : sim(std::move(setup.server))
    {
        if (setup.connect == Connect::Library) {
            root = ChildObject<Burstmill>(new Burstmill());
            root.Get()->Initialize();
            server = root.Get()->ServerAdd(sim.host(), sim.port());
        } else {
            connection = std::make_unique<SimConnection>(sim);
            if (setup.translateErrors) {
                connection->client.setExceptionMapper(
                    ServerErrorTranslation::MakeMapper(std::make_shared<const ServerErrorTranslation>("localhost")));
            }
            connection->discovery.Update();
        }
        for (const std::string& interfaceName : setup.ports) {
            ports.push_back(Port(interfaceName));
        }
        for (int i = 0; i < setup.streams; ++i) {
            AddStream(*ports.at(0));
        }
    }

    // A new port on the interface named.
    BurstmillPort* Port(const std::string& interfaceName = "trunk-1-1")
    {
        if (server != nullptr) {
            return server->PortCreate(interfaceName);
        }
        return connection->discovery.InterfaceGetByName(interfaceName)->PortCreate();
    }

    // What the port's TxStreamAdd does: construct, own, Initialize.
    Stream* AddStream(BurstmillPort& port)
    {
        streams.push_back(MakeChildObject<Stream>(port));
        return streams.back().Get();
    }
    Stream* AddStream() { return AddStream(*ports.at(0)); }

    // A new frame, made by the first stream.
    Frame* NewFrame() { return streams.at(0).Get()->FrameAdd(); }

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
        Sync();
    }

    // Returns once the server has handled every earlier request, those nobody
    // waits for included.
    void Sync()
    {
        if (server != nullptr) {
            server->TimestampGet();
        } else {
            connection->Sync();
        }
    }

    // What the server received since the journal was last cleared, once every
    // earlier request has been handled; without the Sync requests.
    Journal journal()
    {
        Sync();
        return Journal(sim.journal()).without<Wire::Server::GetCurrentTimestamp>();
    }

    // The journal's command names, which then starts afresh.
    std::vector<std::string> NewCommands()
    {
        std::vector<std::string> names = journal().names();
        sim.clearJournal();
        return names;
    }

    // How many objects of kind T the server holds.
    template <typename T>
    std::size_t ServerCount()
    {
        Sync();
        return sim.withState([](sim::SimState& state) { return state.objects().all<T>().size(); });
    }

    sim::SimServer sim;
    ChildObject<Burstmill> root;
    BurstmillServer* server = nullptr;
    std::unique_ptr<SimConnection> connection;
    std::vector<BurstmillPort*> ports;
    std::vector<ChildObject<Stream>> streams;
};

// The fixture as the base of a test class, set up by the class's constructor.
class SimTest : public ::testing::Test, public SimFixture {
protected:
    explicit SimTest(SimSetup setup = {}) : SimFixture(std::move(setup)) {}
};

} // namespace API::Testing
