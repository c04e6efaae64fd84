// A port's history that begins in the past (its counters reset, then traffic
// that queued on its line) takes its boundaries in turns when it is first
// read: another connection is answered between them, and the history lists
// what a history read at every boundary lists. The dispatcher is driven by
// hand, so that the order of the replies is the only one possible.

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "rpc/MessageSession.h"
#include "rpc/ReplyDecoding.h"
#include "rpc/Serialization.h"
#include "sim/Dispatcher.h"
#include "sim/handlers/CommandFamilies.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::port_history_in_turns {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Trigger::CounterId;
using Korbalux::RPC::MessageProtocol::AbstractMessageSession;
namespace Port = Korbalux::Communication::Port;

constexpr long long kMs = 1'000'000;
constexpr long long kIntervals = 100;
// The stream's frame spells out the same address byte by byte in the QueuedPort constructor, so
// the two must change together.
const std::string kReceiverMac = "00:00:5e:00:53:b2";

// A session without a transport: replies come back through the callback given to handleRequest, so
// there is nothing to close, pause or resume.
class HandOverSession final : public AbstractMessageSession {
public:
    explicit HandOverSession(MessageHandler& handler) : AbstractMessageSession(handler) {}
    void close() override {}
    void pauseReading() override {}
    void resumeReading() override {}
};

using ReplySlot = std::shared_ptr<std::optional<std::string>>;

// A server whose loop the test runs, a 10 Gbit/s line-rate stream into a
// 1 Gbit/s port (its line queues and drops for good) whose counters were reset
// as the stream started, and its history's interval of 1 ms.
class QueuedPort {
public:
    QueuedPort() : config_(ManualClock()), state(config_), dispatcher(state, table, loop)
    {
        // Registration comes before the first call, since the commands below are looked up in this
        // table.
        RegisterTrafficServerCommands(table, config_.testControl);
        const RemoteId interface = interfaceAt(1);
        receiver = call<RemoteId>(*reader, WireName<Wire::Port::Create>(), interface, std::string("t@h"));
        call<void>(*reader, WireName<Wire::Port::SetMAC>(), receiver, kReceiverMac);
        const RemoteId sender =
            call<RemoteId>(*reader, WireName<Wire::Port::Create>(), interfaceAt(2), std::string("t@h"));
        const RemoteId stream = call<RemoteId>(*reader, WireName<Wire::Stream::Create>(), sender);
        call<void>(*reader, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
        // A 60-byte frame takes 84 bytes of line time with checksum, preamble and gap: 672 bits,
        // or 67.2 ns at 10 Gbit/s, rounded up to 68. At 1 Gbit/s it needs 672 ns, so about ten
        // frames arrive for each one the receiving line can carry.
        call<void>(*reader, WireName<Wire::Stream::SetInterFrameGap>(), stream, 68LL);
        std::vector<unsigned char> bytes(60, 0);
        bytes[2] = 0x5e;
        bytes[4] = 0x53;
        bytes[5] = 0xb2;
        const RemoteId frame = call<RemoteId>(*reader, WireName<Wire::Frame::Create>(), stream);
        call<void>(*reader, WireName<Wire::Frame::SetBytes>(), frame, bytes);
        call<void>(*reader, WireName<Wire::Port::Results::SetIntervalDuration>(), receiver, kMs);
        // Room for the 100 completed intervals and the one in progress; with less, the comparison
        // by index at the end would not hold.
        call<void>(*reader, WireName<Wire::Port::Results::SetBufferLength>(), receiver, kIntervals + 1);
        // The clock does not move between the reset and the start, so the history begins at the
        // same moment as the traffic.
        call<void>(*reader, WireName<Wire::Port::ResetCounters>(), receiver);
        call<void>(*reader, WireName<Wire::Stream::Start>(), stream);
    }

    // Only hands the request over and does not run the loop, so the caller decides how far the
    // work proceeds. The slot stays empty until the reply comes; the callback shares its
    // ownership, so a late reply still has somewhere to go.
    ReplySlot send(HandOverSession& session, const std::string& command, const RecursiveAttribute& arguments)
    {
        auto slot = std::make_shared<std::optional<std::string>>();
        dispatcher.handleRequest(session,
                                 Korbalux::RPC::Serialize(Korbalux::RPC::Pack(std::make_tuple(command, arguments))),
                                 [slot](std::string reply) { *slot = std::move(reply); });
        return slot;
    }

    template <typename R>
    static R decode(const std::string& command, const ReplySlot& reply)
    {
        return Korbalux::RPC::DecodeReply<R>(command, reply->value_or(""), &Client::DefaultExceptionMapper);
    }

    template <typename R, typename... Args>
    R call(HandOverSession& session, const std::string& command, Args&&... args)
    {
        const ReplySlot reply = send(session, command, Arguments(std::forward<Args>(args)...));
        // run() leaves the io_context stopped once it is out of work, and without restart() the
        // next run() would return at once. Running until nothing is left also completes a read
        // that takes many turns.
        loop.restart();
        loop.run();
        EXPECT_TRUE(reply->has_value()) << command;
        if constexpr (!std::is_void_v<R>) {
            return decode<R>(command, reply);
        } else {
            // The reply is decoded even when no value is wanted, so that more than its mere
            // arrival is looked at.
            decode<void>(command, reply);
        }
    }

    Port::History history()
    {
        return call<Port::History>(*reader, WireName<Wire::Port::Results::GetHistory>(), receiver);
    }

    // Moves the clock without running the loop, so a test can let many boundaries fall due before
    // the next request.
    void advance(long long ns) { state.clock().advance(ns); }

    std::shared_ptr<HandOverSession> open()
    {
        auto session = std::make_shared<HandOverSession>(dispatcher);
        dispatcher.notifySessionCreated(*session);
        return session;
    }

private:
    // Flattens the ids of the interface descriptors in the order the server lists them; at()
    // throws if there are too few.
    RemoteId interfaceAt(std::size_t n)
    {
        using Descriptors = std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor>;
        const auto descriptors = call<Descriptors>(*reader, WireName<Wire::Server::GetInterfaces>());
        std::vector<RemoteId> all;
        for (const auto& descriptor : descriptors) {
            for (const RemoteId& id : descriptor.getInterfaceIds()) {
                all.push_back(id);
            }
        }
        return all.at(n);
    }

    // Declared ahead of `state`, which is constructed from it. Members are initialised in
    // declaration order, whatever the constructor's list says, and that is why this private member
    // stands between the public parts.
    SimConfig config_;

public:
    SimState state;
    CommandTable table;
    boost::asio::io_context loop;
    Dispatcher dispatcher;
    // open() uses the dispatcher, which in turn is built from the state, the table and the loop,
    // so this has to follow all four.
    std::shared_ptr<HandOverSession> reader = open();
    RemoteId receiver;
};

long long Counter(const Korbalux::Communication::Trigger::Counters& counters, CounterId id)
{
    const long long* found = counters.find(id);
    return found != nullptr ? *found : -1;
}

// The figures a port's sample carries, as text.
std::string Figures(const Korbalux::Communication::Trigger::Counters& counters)
{
    // Absent counters appear as -1 in their fixed place, so two samples give the same text only if
    // they also lack the same counters.
    std::string text;
    for (const CounterId id :
         {CounterId::Timestamp, CounterId::PacketCount, CounterId::ByteCount, CounterId::TimestampFirst,
          CounterId::TimestampLast, CounterId::FramesizeMinimum, CounterId::FramesizeMaximum}) {
        text += std::to_string(Counter(counters, id)) + " ";
    }
    return text;
}

TEST(PortHistoryInTurnsTest, AFirstReadAfterAQueuedLineGoesInTurnsAndListsWhatReadsAtEveryBoundaryList)
{
    // The same traffic read at every boundary, and counted by the port then.
    QueuedPort everyBoundary;
    std::vector<long long> countedAt;
    Port::History expected;
    for (long long k = 0; k < kIntervals; ++k) {
        everyBoundary.advance(kMs);
        // Each read finds one new boundary due. Only the last result is kept, because the buffer
        // is long enough for it to list the whole run.
        expected = everyBoundary.history();
        countedAt.push_back(
            Counter(everyBoundary
                        .call<Port::Result>(*everyBoundary.reader, WireName<Wire::Port::Results::GetCounters>(),
                                            everyBoundary.receiver)
                        .snapshot.unicast,
                    CounterId::PacketCount));
    }

    QueuedPort once;
    // One jump of 100 ms makes all the boundaries due at once, and the first read has to work
    // through them.
    once.advance(kIntervals * kMs);
    const std::shared_ptr<HandOverSession> other = once.open();
    const ReplySlot read =
        once.send(*once.reader, WireName<Wire::Port::Results::GetHistory>(), Arguments(once.receiver));
    EXPECT_FALSE(read->has_value()) << "the read went on in one piece";
    ReplySlot clock;
    // Posted, not sent directly, so the second request enters from within the loop, behind the
    // work the read has already queued. `clock` is a null pointer until this handler runs, which
    // is why the checks test it before the value.
    boost::asio::post(once.loop,
                      [&] { clock = once.send(*other, WireName<Wire::Server::GetCurrentTimestamp>(), Arguments()); });
    once.loop.restart();
    // Runs one handler at a time and stops as soon as the other connection has its answer, so the
    // next check sees the read at exactly that point. A result of 0 means no work is left and
    // prevents an endless loop.
    while (!(clock && clock->has_value()) && once.loop.run_one() > 0) {
    }
    ASSERT_TRUE(clock && clock->has_value());
    EXPECT_FALSE(read->has_value()) << "the other connection waited for the whole read";
    once.loop.run();
    ASSERT_TRUE(read->has_value());
    const Port::History listed = QueuedPort::decode<Port::History>(WireName<Wire::Port::Results::GetHistory>(), read);

    ASSERT_EQ(listed.interval.size(), static_cast<std::size_t>(kIntervals + 1));
    ASSERT_EQ(listed.interval.size(), expected.interval.size());
    for (std::size_t k = 0; k < listed.interval.size(); ++k) {
        SCOPED_TRACE("interval " + std::to_string(k));
        EXPECT_EQ(Figures(listed.interval[k].unicast), Figures(expected.interval[k].unicast));
        EXPECT_EQ(Figures(listed.cumulative[k].unicast), Figures(expected.cumulative[k].unicast));
        // Entry k ends at (k + 1) ms, the moment countedAt[k] was read. The last entry is the
        // interval still in progress and has no such count.
        if (k < countedAt.size()) {
            EXPECT_EQ(Counter(listed.cumulative[k].unicast, CounterId::PacketCount), countedAt[k]);
        }
    }
    // At 672 ns per frame, 100 ms hold about 148,800 frames, well above this bound; a nearly idle
    // line would make the comparisons above mean little.
    EXPECT_GT(countedAt.back(), 100'000) << "the line carried its speed for 100 ms";
}

} // namespace
} // namespace sim::port_history_in_turns
