#pragma once

// A dispatcher driven by hand, for tests of what waits for what: requests go
// in as a session's reader hands them over, and the loop runs one handler at
// a time, so that each order a test sets up is the only one possible.

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "rpc/MessageSession.h"
#include "rpc/ReplyDecoding.h"
#include "rpc/Serialization.h"
#include "sim/Dispatcher.h"
#include "sim/ServeLater.h"
#include "sim/handlers/CommandFamilies.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::testing {

// A connection as the dispatcher sees it; the test plays its reader.
class HandOverSession final : public Korbalux::RPC::MessageProtocol::AbstractMessageSession {
public:
    explicit HandOverSession(MessageHandler& handler) : AbstractMessageSession(handler) {}

    void close() override { closeAsked = true; }
    void pauseReading() override { paused = true; }
    void resumeReading() override { paused = false; }

    bool closeAsked = false;
    // While set, the test hands this session's dispatcher nothing.
    bool paused = false;
};

// What the test commands below saw, in the order they ran.
struct QueueLog {
    std::vector<std::string> ran;
    // Test.Held goes on in turns while this holds.
    bool hold = true;
};

using ReplySlot = std::shared_ptr<std::optional<std::string>>;

class QueueFixture {
public:
    explicit QueueFixture(SimConfig config = ManualClock())
        : config_(std::move(config)), state(config_), dispatcher(state, table, loop)
    {
        RegisterTrafficServerCommands(table, config_.testControl);
        // Goes on in turns until it ran as often as its argument says; what
        // it keeps holds `token`, to show when the keep goes.
        table.add("Test.Turns",
                  [log = log, token = std::weak_ptr<int>(token)](CommandContext& context, long long runs) {
                      long long& run = context.kept.take<long long>();
                      context.kept.take<std::shared_ptr<int>>() = token.lock();
                      if (++run < runs) {
                          throw ServeLater{};
                      }
                      log->ran.push_back("turns " + std::to_string(runs));
                      return run;
                  });
        table.add("Test.Held", [log = log](CommandContext&) -> long long {
            if (log->hold) {
                throw ServeLater{};
            }
            log->ran.push_back("held");
            return 0;
        });
        table.add("Test.Mark", [log = log](CommandContext&, const std::string& label) {
            log->ran.push_back(label);
            return label;
        });
        table.add("Test.Quit", [log = log](CommandContext&) {
            log->ran.push_back("quit");
            return 0LL;
        });
    }

    std::shared_ptr<HandOverSession> open()
    {
        auto session = std::make_shared<HandOverSession>(dispatcher);
        dispatcher.notifySessionCreated(*session);
        return session;
    }

    static std::string Payload(const std::string& command, const RecursiveAttribute& arguments)
    {
        return Korbalux::RPC::Serialize(Korbalux::RPC::Pack(std::make_tuple(command, arguments)));
    }

    // Hands the request over as the session's reader would. The reply lands in
    // the slot, even one to a closed connection, which a real session drops.
    ReplySlot send(HandOverSession& session, const std::string& command, const RecursiveAttribute& arguments)
    {
        auto slot = std::make_shared<std::optional<std::string>>();
        dispatcher.handleRequest(session, Payload(command, arguments),
                                 [slot](std::string reply) { *slot = std::move(reply); });
        return slot;
    }

    template <typename R, typename... Args>
    R call(HandOverSession& session, const std::string& command, Args&&... args)
    {
        const ReplySlot reply = send(session, command, Arguments(std::forward<Args>(args)...));
        runAll();
        EXPECT_TRUE(reply->has_value()) << command;
        return Korbalux::RPC::DecodeReply<R>(command, reply->value_or(""), &Client::DefaultExceptionMapper);
    }

    void runAll()
    {
        loop.restart();
        loop.run();
    }

    // Runs the loop's handlers one at a time until `done`; false when the
    // loop ran out of work first.
    bool runUntil(const std::function<bool()>& done)
    {
        loop.restart();
        while (!done()) {
            if (loop.run_one() == 0) {
                return done();
            }
        }
        return true;
    }

    // As the session's reader does at the end of the stream: the dispatcher
    // is told, and the session is gone.
    void closeConnection(std::shared_ptr<HandOverSession>& session)
    {
        dispatcher.notifySessionClosed(*session);
        session.reset();
    }

    bool released(std::uint64_t connection) { return !state.findConnection(connection)->isOpen(); }

    std::vector<std::string> journal(std::uint64_t connection)
    {
        std::vector<std::string> commands;
        for (const JournalEntry& entry : state.journal(connection)) {
            commands.push_back(entry.command);
        }
        return commands;
    }

    RemoteId firstTrafficInterface(HandOverSession& session)
    {
        using Descriptors = std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor>;
        const auto descriptors = call<Descriptors>(session, WireName<Wire::Server::GetInterfaces>());
        return descriptors.at(0).getInterfaceIds().at(0);
    }

private:
    SimConfig config_;

public:
    std::shared_ptr<QueueLog> log = std::make_shared<QueueLog>();
    std::shared_ptr<int> token = std::make_shared<int>(0);
    SimState state;
    CommandTable table;
    boost::asio::io_context loop;
    Dispatcher dispatcher;
};

// ---- The real clock ----------------------------------------------------------------

inline SimConfig RealClock()
{
    SimConfig config;
    config.clock = ClockMode::Real;
    return config;
}

inline long long SystemNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- A queued line -----------------------------------------------------------------

// A 64-byte frame with its preamble and least gap on a 1 Gbit/s line.
constexpr long long kSlowFrameNs = 672;

// Starts a 10 Gbit/s line-rate stream of 64-byte frames into a port of a
// 1 Gbit/s interface, whose line then queues: returns that port.
inline RemoteId StartLineRateIntoSlowPort(QueueFixture& fixture, HandOverSession& client)
{
    fixture.log->hold = false;
    using Descriptors = std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor>;
    const auto interfaces = fixture.call<Descriptors>(client, WireName<Wire::Server::GetInterfaces>());
    const RemoteId slow = interfaces.at(0).getInterfaceIds().at(0);
    const RemoteId fast = interfaces.at(1).getInterfaceIds().at(0);
    const RemoteId receiver = fixture.call<RemoteId>(client, WireName<Wire::Port::Create>(), slow, std::string("in"));
    fixture.send(client, WireName<Wire::Port::SetMAC>(), Arguments(receiver, std::string("00:00:5e:00:53:b2")));
    const RemoteId sender = fixture.call<RemoteId>(client, WireName<Wire::Port::Create>(), fast, std::string("out"));
    const RemoteId stream = fixture.call<RemoteId>(client, WireName<Wire::Stream::Create>(), sender);
    fixture.send(client, WireName<Wire::Stream::SetNumberOfFrames>(), Arguments(stream, -1LL));
    fixture.send(client, WireName<Wire::Stream::SetInterFrameGap>(), Arguments(stream, 68LL));
    const RemoteId frame = fixture.call<RemoteId>(client, WireName<Wire::Frame::Create>(), stream);
    std::vector<unsigned char> bytes(60, 0);
    const std::vector<unsigned char> mac = {0x00, 0x00, 0x5e, 0x00, 0x53, 0xb2};
    std::copy(mac.begin(), mac.end(), bytes.begin());
    fixture.send(client, WireName<Wire::Frame::SetBytes>(), Arguments(frame, bytes));
    fixture.send(client, WireName<Wire::Stream::Start>(), Arguments(stream));
    fixture.runAll();
    return receiver;
}

} // namespace sim::testing
