// What captures and packet dumps see, on the manual clock: the streams'
// packets and the families' own frames in one time order, each frame once per
// watcher, and nothing built that nobody watches.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/port/PortObject.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::tap_test {
namespace {

using namespace sim::testing;

constexpr long long kLatencyNs = 300;
constexpr long long kGapNs = 1000;
// Small, so that a long move takes many slices without many packets.
constexpr long long kSlicePackets = 100;

SimConfig DelayingLink()
{
    SimConfig config = ManualClock();
    config.traffic.link.latencyNs = kLatencyNs;
    config.traffic.deliverySlicePackets = kSlicePackets;
    return config;
}

// What a watcher was handed: when, and which bytes (the first byte of a
// family's frame tells the frames apart; a stream packet's is its
// destination's).
struct Seen {
    long long atNs = 0;
    FrameDirection direction = FrameDirection::Received;
    std::uint8_t tag = 0;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{" << seen.atNs - kStart << " ns, " << (seen.direction == FrameDirection::Sent ? "sent" : "received")
               << ", tag " << int{seen.tag} << "}";
}

class FrameTapTest : public ::testing::Test {
protected:
    // A port with the MAC 00:00:00:00:00:<last> on traffic interface `interface`.
    RemoteId port(std::uint8_t last, std::size_t interface = 0)
    {
        const RemoteId id =
            Call<RemoteId>(*client, "Port.Create", interfaces.at(interface), std::string("tester@host"));
        const std::string mac = "00:00:00:00:00:0" + std::to_string(last);
        server.withState([&](SimState& state) { state.objects().get<PortObject>(id).mac = mac; });
        return id;
    }

    // A stream of `count` packets, kGapNs apart, to the MAC ending in `to`
    // (0xff: everybody), started now.
    void stream(const RemoteId& from, std::uint8_t to, long long count)
    {
        const RemoteId id = Call<RemoteId>(*client, "Stream.Create", from);
        Call(*client, "Stream.SetNumberOfFrames", id, count);
        Call(*client, "Stream.SetInterFrameGap", id, kGapNs);
        std::vector<unsigned char> bytes(60, 0);
        for (std::size_t i = 0; i < 6; ++i) {
            bytes[i] = to == 0xff ? 0xff : i == 5 ? to : 0;
        }
        Call(*client, "Frame.SetBytes", Call<RemoteId>(*client, "Frame.Create", id), bytes);
        Call(*client, "Stream.Start", id);
    }

    std::uint64_t watch(const std::vector<RemoteId>& ports, traffic::FrameTap::Directions directions,
                        std::vector<Seen>& into)
    {
        return server.withState([&](SimState& state) {
            return state.traffic().watchFrames(ports, directions, [&into](const TappedFrame& frame) {
                into.push_back({frame.atNs, frame.direction, frame.bytes->front()});
            });
        });
    }

    // A family's frame from `from` to `to` (either may be the network's own),
    // sent at `offsetNs` from the start and arriving a latency later, whose
    // bytes begin with `tag`; `builds` counts its build's runs.
    void post(const std::optional<RemoteId>& from, const std::optional<RemoteId>& to, long long offsetNs,
              std::uint8_t tag, int* builds = nullptr)
    {
        FrameRoute route;
        route.sender = from;
        route.sentNs = kStart + offsetNs;
        if (to) {
            route.receivers.push_back(*to);
        }
        route.arrivalNs = kStart + offsetNs + kLatencyNs;
        server.withState([&](SimState& state) {
            state.traffic().recordFrame(route, [tag, builds] {
                if (builds != nullptr) {
                    ++*builds;
                }
                return std::vector<std::uint8_t>(60, tag);
            });
        });
    }

    void at(long long offsetNs) { server.advanceClock(kStart + offsetNs - server.clockNs()); }

    SimServer server{DelayingLink()};
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
};

constexpr traffic::FrameTap::Directions kReceived{.received = true, .sent = false};
constexpr traffic::FrameTap::Directions kBoth{.received = true, .sent = true};

TEST_F(FrameTapTest, AReceiverIsHandedStreamPacketsAndFamilyFramesInOneTimeOrder)
{
    const RemoteId a = port(1);
    const RemoteId b = port(2);
    std::vector<Seen> atB;
    watch({b}, kReceived, atB);
    stream(a, 2, 3);
    // Arriving between the packets, at a packet's own instant (after it), and
    // one posted for a time already passed when the clock comes to it.
    post(a, b, 1500 - kLatencyNs, 0xa1);
    post(a, b, 2000, 0xa2);
    at(1000);
    post(a, b, 1000 - kLatencyNs, 0xa3);
    at(10000);

    const std::vector<Seen> expected{
        {kStart + kLatencyNs, FrameDirection::Received, 0},
        {kStart + 1000, FrameDirection::Received, 0xa3},
        {kStart + 1000 + kLatencyNs, FrameDirection::Received, 0},
        {kStart + 1500, FrameDirection::Received, 0xa1},
        {kStart + 2000 + kLatencyNs, FrameDirection::Received, 0},
        {kStart + 2000 + kLatencyNs, FrameDirection::Received, 0xa2},
    };
    EXPECT_EQ(atB, expected);
}

TEST_F(FrameTapTest, AWatcherOfSeveralPortsSeesEachFrameOnceAsItLeavesOrElseAsItFirstArrives)
{
    const RemoteId a = port(1);
    const RemoteId b = port(2);
    const RemoteId c = port(3, 1);
    std::vector<Seen> dump;
    std::vector<Seen> atB;
    watch({a, b}, kBoth, dump);
    watch({b}, kReceived, atB);
    stream(a, 2, 1);                   // a to b: seen as it leaves a
    stream(c, 0xff, 1);                // c to everybody: seen once, as it reaches a and b
    post(a, b, 5000, 0xa1);            // as it leaves a
    post(std::nullopt, b, 6000, 0xa2); // the network's own, to b: as it arrives
    post(c, std::nullopt, 7000, 0xa3); // c to nobody here: not at all
    at(10000);

    // a and b share their interface's line: c's frame, at the switch at the
    // same moment as a's, waits while the line carries a's (60 bytes with
    // preamble, CRC and gap at 1 Gbit/s).
    constexpr long long kBehindNs = kLatencyNs + 672;
    const std::vector<Seen> expectedDump{
        {kStart, FrameDirection::Sent, 0},
        {kStart + kBehindNs, FrameDirection::Received, 0xff},
        {kStart + 5000, FrameDirection::Sent, 0xa1},
        {kStart + 6000 + kLatencyNs, FrameDirection::Received, 0xa2},
    };
    EXPECT_EQ(dump, expectedDump);
    // A watcher of b alone sees a's frames as they arrive.
    const std::vector<Seen> expectedAtB{
        {kStart + kLatencyNs, FrameDirection::Received, 0},
        {kStart + kBehindNs, FrameDirection::Received, 0xff},
        {kStart + 5000 + kLatencyNs, FrameDirection::Received, 0xa1},
        {kStart + 6000 + kLatencyNs, FrameDirection::Received, 0xa2},
    };
    EXPECT_EQ(atB, expectedAtB);
}

TEST_F(FrameTapTest, AFrameIsBuiltOnceAndOnlyWhenSomeoneWatchesItsRoute)
{
    const RemoteId a = port(1);
    const RemoteId b = port(2);
    const RemoteId c = port(3);

    // Nobody watches anything: even a frame still to come is dropped unbuilt.
    int unwatched = 0;
    post(a, b, 100, 0xa0, &unwatched);

    std::vector<Seen> first;
    std::vector<Seen> second;
    watch({b}, kReceived, first);
    watch({a, b}, kBoth, second);
    int elsewhere = 0;
    post(a, c, 0, 0xa1, &elsewhere); // sent by a: the second watcher's
    post(c, c, 0, 0xa2, &elsewhere); // nobody's
    int shared = 0;
    post(a, b, 0, 0xa3, &shared);
    // Still to come when posted: kept for whoever watches by then.
    int later = 0;
    post(c, c, 2000, 0xa4, &later);
    at(1000);
    std::vector<Seen> third;
    watch({c}, kReceived, third);
    at(5000);

    EXPECT_EQ(unwatched, 0);
    EXPECT_EQ(elsewhere, 1);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(first, (std::vector<Seen>{{kStart + kLatencyNs, FrameDirection::Received, 0xa3}}));
    EXPECT_EQ(second, (std::vector<Seen>{{kStart, FrameDirection::Sent, 0xa1}, {kStart, FrameDirection::Sent, 0xa3}}));
    EXPECT_EQ(third, (std::vector<Seen>{{kStart + 2000 + kLatencyNs, FrameDirection::Received, 0xa4}}));
}

TEST_F(FrameTapTest, ASenderIsSeenSendingEveryPacketThatLeavesItLostOnTheWayOrNot)
{
    server.withState([](SimState& state) {
        LinkImpairment link = state.traffic().settings().link;
        link.lossPpm = 500000;
        state.traffic().setLink(link);
    });
    const RemoteId a = port(1);
    const RemoteId b = port(2);
    std::vector<Seen> fromA;
    std::vector<Seen> atB;
    watch({a}, {.received = false, .sent = true}, fromA);
    watch({b}, kReceived, atB);
    constexpr long long kPackets = 20;
    stream(a, 2, kPackets);
    at(kPackets * kGapNs + kLatencyNs);

    ASSERT_EQ(fromA.size(), static_cast<std::size_t>(kPackets));
    for (long long i = 0; i < kPackets; ++i) {
        EXPECT_EQ(fromA[static_cast<std::size_t>(i)], (Seen{kStart + i * kGapNs, FrameDirection::Sent, 0}));
    }
    const long long arrived = server.withState(
        [&](SimState& state) { return state.traffic().receiveCounters(b, state.clock().nowNs()).unicastPackets; });
    EXPECT_EQ(static_cast<long long>(atB.size()), arrived);
    EXPECT_LT(arrived, kPackets);
}

TEST_F(FrameTapTest, AWatcherThatStoppedIsHandedNothingMore)
{
    const RemoteId a = port(1);
    const RemoteId b = port(2);
    std::vector<Seen> atB;
    const std::uint64_t watcher = watch({b}, kReceived, atB);
    stream(a, 2, 4);
    at(1000 + kLatencyNs);
    server.withState([&](SimState& state) { state.traffic().unwatchFrames(watcher); });
    post(a, b, 3000, 0xa1);
    at(10000);

    EXPECT_EQ(atB, (std::vector<Seen>{{kStart + kLatencyNs, FrameDirection::Received, 0},
                                      {kStart + 1000 + kLatencyNs, FrameDirection::Received, 0}}));
}

TEST_F(FrameTapTest, AWatcherIsHandedTheBytesTheReceiveHookBuiltNotACopy)
{
    const RemoteId a = port(1);
    const RemoteId b = port(2);
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> hooked;
    std::vector<const std::vector<std::uint8_t>*> tapped;
    server.withState([&](SimState& state) {
        state.traffic().subscribeArrivals(
            b, [&hooked](const Arrival& arrival) { hooked.push_back(arrival.sharedBytes()); });
        state.traffic().watchFrames({b}, kReceived,
                                    [&tapped](const TappedFrame& frame) { tapped.push_back(frame.bytes.get()); });
    });
    constexpr long long kPackets = 5;
    stream(a, 2, kPackets);
    at(kPackets * kGapNs);

    ASSERT_EQ(hooked.size(), static_cast<std::size_t>(kPackets));
    ASSERT_EQ(tapped.size(), hooked.size());
    for (std::size_t i = 0; i < tapped.size(); ++i) {
        EXPECT_EQ(tapped[i], hooked[i].get()) << "packet " << i;
    }
}

TEST_F(FrameTapTest, ALongMoveHoldsAtMostOneSliceOfPacketsAtOnceWhoeverTakesThem)
{
    // Three slices' worth and some, in one move of the clock.
    constexpr long long kPackets = 3 * kSlicePackets + 10;
    struct Row {
        const char* name;
        bool hook;
        bool tap;
    };
    std::uint8_t last = 0;
    for (const Row& row : {Row{"a receive hook, as a trigger's", true, false},
                           Row{"a frame tap watcher, as a capture's", false, true}, Row{"both", true, true}}) {
        SCOPED_TRACE(row.name);
        const RemoteId a = port(++last);
        const std::uint8_t to = ++last;
        const RemoteId b = port(to);
        std::size_t most = 0;
        long long hooked = 0;
        long long tapped = 0;
        std::optional<std::uint64_t> subscription;
        std::optional<std::uint64_t> watcher;
        server.withState([&](SimState& state) {
            TrafficEngine& engine = state.traffic();
            if (row.hook) {
                subscription = engine.subscribeArrivals(b, [&](const Arrival&) {
                    ++hooked;
                    most = std::max(most, engine.heldForDelivery());
                });
            }
            if (row.tap) {
                watcher = engine.watchFrames({b}, kReceived, [&](const TappedFrame&) {
                    ++tapped;
                    most = std::max(most, engine.heldForDelivery());
                });
            }
        });
        stream(a, to, kPackets);
        server.advanceClock(kPackets * kGapNs);

        EXPECT_EQ(hooked, row.hook ? kPackets : 0);
        EXPECT_EQ(tapped, row.tap ? kPackets : 0);
        // One slice's departures, and the one packet still on the wire as it ends.
        EXPECT_LE(most, static_cast<std::size_t>(kSlicePackets + 1));
        server.withState([&](SimState& state) {
            if (subscription) {
                state.traffic().unsubscribeArrivals(*subscription);
            }
            if (watcher) {
                state.traffic().unwatchFrames(*watcher);
            }
        });
    }
}

TEST_F(FrameTapTest, OverALongMoveAScheduledSendersFramesAndStreamPacketsStayInOneTimeOrder)
{
    const RemoteId a = port(1);
    const RemoteId b = port(2);
    std::vector<Seen> atB;
    watch({b}, kReceived, atB);
    // A family that sends a frame from a to b every 10 packets, half a gap
    // after one, up to the time it is brought to (as a report timer does).
    constexpr long long kPeriodNs = 10 * kGapNs;
    const auto next = std::make_shared<long long>(kStart + kGapNs / 2);
    server.withState([&](SimState& state) {
        state.traffic().addScheduledSender([&state, next, a, b](long long untilNs) {
            for (; *next <= untilNs; *next += kPeriodNs) {
                state.traffic().recordFrame(FrameRoute{a, *next, {b}, *next + kLatencyNs},
                                            [] { return std::vector<std::uint8_t>(60, 0xa1); });
            }
            return *next;
        });
    });
    constexpr long long kPackets = 2 * kSlicePackets + 10;
    stream(a, 2, kPackets);
    at(kPackets * kGapNs);

    std::vector<Seen> expected;
    for (long long i = 0; i < kPackets; ++i) {
        expected.push_back({kStart + i * kGapNs + kLatencyNs, FrameDirection::Received, 0});
    }
    for (long long sentNs = kStart + kGapNs / 2; sentNs + kLatencyNs <= kStart + kPackets * kGapNs;
         sentNs += kPeriodNs) {
        expected.push_back({sentNs + kLatencyNs, FrameDirection::Received, 0xa1});
    }
    std::sort(expected.begin(), expected.end(), [](const Seen& x, const Seen& y) { return x.atNs < y.atNs; });
    EXPECT_EQ(atB.size(), expected.size());
    EXPECT_TRUE(atB == expected) << "the first difference is at "
                                 << std::mismatch(atB.begin(), atB.end(), expected.begin(), expected.end()).first -
                                        atB.begin();
}

} // namespace
} // namespace sim::tap_test
