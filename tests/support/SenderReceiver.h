#pragma once

// Two ports on separate interfaces of one segment of the simulated network,
// behind the stand-in connection (errors as the RPC layer raises them), on a
// server with a manual clock unless the test gives another configuration.
// Streams on `sender` carry frames of kFrameBytes bytes; they transmit once
// both ports start.

#include <string>
#include <utility>

#include "api/frame/Frame.h"
#include "api/port/BurstmillPort.h"
#include "api/stream/Stream.h"
#include "sim/port/PortObject.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {

inline constexpr long long kFrameBytes = 64;

class SenderReceiver : public SimTest {
protected:
    explicit SenderReceiver(sim::SimConfig config = ManualClockConfig())
        : SimTest({.server = std::move(config), .connect = Connect::StandIn, .ports = {"nontrunk-1", "nontrunk-2"}})
    {
    }

    // The MAC the server holds for the port.
    std::string MacOf(const BurstmillPort* port)
    {
        return sim.withState(
            [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(port->getRemoteId()).mac; });
    }

    // A stream on the sender of `count` frames to `destination`, one every
    // `gapNs`; not started.
    Stream* AddStreamTo(const std::string& destination, long long count, long long gapNs)
    {
        std::string bytes;
        for (char c : destination) {
            if (c != ':') {
                bytes += c;
            }
        }
        bytes += "00005e0053aa0800";
        bytes += std::string(2 * (kFrameBytes - 14), '0');
        Stream* stream = SimFixture::AddStream(*sender);
        stream->FrameAdd()->BytesSet(bytes);
        stream->NumberOfFramesSet(count);
        stream->InterFrameGapSet(gapNs);
        return stream;
    }

    // The same to the receiver.
    Stream* AddStream(long long count, long long gapNs) { return AddStreamTo(MacOf(receiver), count, gapNs); }

    void StartPorts()
    {
        receiver->Start();
        sender->Start();
    }

    BurstmillPort* sender = ports.at(0);
    BurstmillPort* receiver = ports.at(1);
};

} // namespace API::Testing
