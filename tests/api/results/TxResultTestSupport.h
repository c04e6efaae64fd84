#pragma once

// Two ports on one segment of an in-process simulator with a manual clock; a
// stream on `sender` transmits frames of kFrameBytes bytes to `receiver` once
// both ports start.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/frame/Frame.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillInterface.h"
#include "api/stream/Stream.h"
#include "sim/SimServer.h"
#include "sim/objects/PortObject.h"
#include "tests/api/SimConnection.h"
#include "tests/api/StreamTestSupport.h"

namespace API::Testing {

inline constexpr long long kMs = 1000000;
inline constexpr long long kFrameBytes = 64;

inline sim::SimConfig ManualClockConfig(sim::Profile profile = sim::Profile::Modern)
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    config.profile = profile;
    return config;
}

class TxResultFixture : public ::testing::Test {
protected:
    explicit TxResultFixture(sim::SimConfig config = ManualClockConfig()) : server(std::move(config)), connection(server)
    {
        connection.discovery.Update();
        sender = connection.discovery.InterfaceGetByName("nontrunk-1")->PortCreate();
        receiver = connection.discovery.InterfaceGetByName("nontrunk-2")->PortCreate();
    }

    // A stream of `count` frames to the receiver, one every `gapNs`; not started.
    Stream* AddStream(long long count, long long gapNs)
    {
        const std::string mac = server.withState(
            [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(receiver->getRemoteId()).mac; });
        std::string bytes;
        for (char c : mac) {
            if (c != ':') {
                bytes += c;
            }
        }
        bytes += "00005e0053aa0800";
        bytes += std::string(2 * (kFrameBytes - 14), '0');
        streams.push_back(MakeChildObject<Stream>(*sender));
        Stream* stream = streams.back().Get();
        stream->FrameAdd()->BytesSet(bytes);
        stream->NumberOfFramesSet(count);
        stream->InterFrameGapSet(gapNs);
        return stream;
    }

    void StartPorts()
    {
        receiver->Start();
        sender->Start();
    }

    // Requests named `command` since the journal was last cleared.
    std::size_t CountOf(const std::string& command) { return Requests(server, command).size(); }

    sim::SimServer server;
    SimConnection connection;
    BurstmillPort* sender = nullptr;
    BurstmillPort* receiver = nullptr;
    std::vector<ChildObject<Stream>> streams;
};

} // namespace API::Testing
