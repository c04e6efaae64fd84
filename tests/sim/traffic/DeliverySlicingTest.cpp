// How a clock move is sliced changes nothing the simulator hands out or
// counts: the same scenario run in one move, in many moves of uneven lengths,
// and with slices down to one departure gives the same arrivals, the same
// captured frames at the same times and the same counters. And a long move
// holds a slice's worth of the families' scheduled frames at a time, as it
// does of stream packets.

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Capture.h"
#include "communication/commands/DHCPv4.h"
#include "communication/commands/ICMP.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Stream.h"
#include "sim/dhcp/DhcpSettings.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::slicing_test {
namespace {

using namespace sim::testing;
using Echo = Wire::ICMPv4::EchoCommands;
namespace Dhcp = Wire::DHCPv4;

constexpr long long kUs = 1000;
constexpr long long kMs = 1000 * kUs;
constexpr long long kSecond = 1000 * kMs;
constexpr long long kDefaultSlice = TrafficSettings{}.deliverySlicePackets;

// One frame or packet as a watcher or a receive hook was handed it.
struct Seen {
    std::string port;
    FrameDirection direction = FrameDirection::Received;
    std::string sender;
    long long atNs = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{port " << seen.port << (seen.direction == FrameDirection::Sent ? " sent" : " received") << ", from "
               << seen.sender << ", at " << seen.atNs - kStart << " ns, " << seen.bytes.size() << " bytes}";
}

// What one run of a scenario was handed and what it counted.
struct Record {
    // A watcher of every port in both directions (a packet dump of them all).
    std::vector<Seen> tapped;
    // The receive hooks of the ports the scenario hooked.
    std::vector<Seen> hooked;
    // Captures' frames, read back through their commands.
    std::vector<Seen> captured;
    // Every counter the scenario read, by name and moment.
    std::map<std::string, long long> figures;
};

// One run of a scenario: a server whose slices are `slicePackets` departures
// long, whose clock gets to each moment the scenario names in `pieces` moves
// of uneven lengths.
class Rig {
public:
    Rig(SimConfig config, long long slicePackets, int pieces) : pieces_(pieces)
    {
        config.traffic.deliverySlicePackets = slicePackets;
        server_ = std::make_unique<SimServer>(config);
        client_ = Connect(*server_);
        interfaces_ = TrafficInterfaces(*client_);
    }

    const Client& client() const { return *client_; }
    Record& record() { return record_; }

    // A port with the MAC 00:00:00:00:00:<last>.
    RemoteId port(std::uint8_t last)
    {
        const RemoteId id =
            Call<RemoteId>(*client_, WireName<Wire::Port::Create>(), interfaces_.at(0), std::string("tester@host"));
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:00:00:00:00:%02x", last);
        server_->withState([&](SimState& state) { state.objects().get<PortObject>(id).mac = mac; });
        ports_.push_back(id);
        return id;
    }

    // The port's IPv4 protocol, with `address` unless empty.
    RemoteId ipv4(const RemoteId& port, const std::string& address = {})
    {
        const RemoteId id = Call<RemoteId>(*client_, WireName<Wire::IPv4::AddIPv4Protocol>(), port);
        if (!address.empty()) {
            Call(*client_, WireName<Wire::IPv4::SetIP>(), id, address);
        }
        return id;
    }

    // Watches every port made so far both ways, and hooks the receive side of `hooked`.
    void watch(const std::vector<RemoteId>& hooked)
    {
        server_->withState([&](SimState& state) {
            TrafficEngine& traffic = state.traffic();
            traffic.watchFrames(ports_, {.received = true, .sent = true}, [this, &traffic](const TappedFrame& frame) {
                record_.tapped.push_back({frame.port.toString(), frame.direction,
                                          frame.sender ? frame.sender->toString() : "", frame.atNs, *frame.bytes});
                mostHeld_ = std::max(mostHeld_, traffic.heldForDelivery());
            });
            for (const RemoteId& port : hooked) {
                traffic.subscribeArrivals(port, [this](const Arrival& arrival) {
                    record_.hooked.push_back({arrival.port.toString(), arrival.direction, arrival.sender.toString(),
                                              arrival.arrivalNs, arrival.bytes()});
                    ++hookedAt_[arrival.port.toString()];
                });
                hooks_.push_back(port);
            }
        });
    }

    // Brings the clock to `offsetNs` after the start. After every move, what
    // each hooked port's counters say it received is what its hook was handed.
    void moveTo(long long offsetNs)
    {
        const long long from = server_->clockNs();
        const long long length = kStart + offsetNs - from;
        long long weights = 0;
        for (int piece = 0; piece < pieces_; ++piece) {
            weights += Weight(piece);
        }
        long long moved = 0;
        long long weighed = 0;
        for (int piece = 0; piece < pieces_; ++piece) {
            weighed += Weight(piece);
            const long long to = length * weighed / weights;
            server_->advanceClock(to - moved);
            moved = to;
            checkHooksAgainstCounters();
        }
    }

    // Reads a counter into the record under `name`.
    void figure(const std::string& name, long long value) { record_.figures[name] = value; }

    // Every counter of the traffic engine a script reads for the ports and
    // `streams`, as of now, named with `moment`.
    void trafficFigures(const std::string& moment, const std::vector<RemoteId>& streams)
    {
        server_->withState([&](SimState& state) {
            const TrafficEngine& traffic = state.traffic();
            const long long nowNs = state.clock().nowNs();
            for (std::size_t i = 0; i < ports_.size(); ++i) {
                const std::string name = moment + ", port " + std::to_string(i) + ", ";
                const RxCounters rx = traffic.receiveCounters(ports_[i], nowNs);
                figure(name + "unicast packets", rx.unicastPackets);
                figure(name + "unicast bytes", rx.unicastBytes);
                figure(name + "broadcast packets", rx.broadcastPackets);
                figure(name + "broadcast bytes", rx.broadcastBytes);
                const RxExtremes extremes = traffic.receiveExtremes(ports_[i], 0, nowNs);
                for (const auto& [kind, seen] :
                     {std::pair{"unicast", extremes.unicast}, {"broadcast", extremes.broadcast}}) {
                    figure(name + kind + " first", seen.firstNs.value_or(-1));
                    figure(name + kind + " last", seen.lastNs.value_or(-1));
                    figure(name + kind + " smallest", seen.minimumSize.value_or(-1));
                    figure(name + kind + " largest", seen.maximumSize.value_or(-1));
                }
            }
            for (std::size_t i = 0; i < streams.size(); ++i) {
                const std::string name = moment + ", stream " + std::to_string(i) + ", ";
                const TxCounters tx = traffic.streamCounters(state.objects().get<StreamObject>(streams[i]), nowNs);
                figure(name + "packets", tx.packets);
                figure(name + "bytes", tx.bytes);
                figure(name + "first", tx.firstNs.value_or(-1));
                figure(name + "last", tx.lastNs.value_or(-1));
            }
        });
    }

    // What the capture holds, into the record.
    void captured(const RemoteId& capture)
    {
        const auto frames =
            Call<Wire::Capture::CaptureResult>(*client_, WireName<Wire::Capture::GetFrames>(), capture, 0LL, 1LL << 30)
                .frames;
        for (const auto& frame : frames) {
            record_.captured.push_back({capture.toString(), FrameDirection::Received, "", frame.timestamp,
                                        std::vector<std::uint8_t>(frame.bytes.begin(), frame.bytes.end())});
        }
    }

    // The most the engine held to be handed out (TrafficEngine::heldForDelivery)
    // whenever the watcher was handed a frame.
    std::size_t mostHeld() const { return mostHeld_; }

private:
    // Uneven, so that moves end anywhere between packets.
    static long long Weight(int piece) { return 1 + (piece * 7919) % 13; }

    void checkHooksAgainstCounters()
    {
        server_->withState([&](SimState& state) {
            for (const RemoteId& port : hooks_) {
                const RxCounters rx = state.traffic().receiveCounters(port, state.clock().nowNs());
                ASSERT_EQ(rx.unicastPackets + rx.broadcastPackets, hookedAt_[port.toString()])
                    << "port " << port.toString() << " at " << state.clock().nowNs() - kStart << " ns";
            }
        });
    }

    int pieces_;
    std::unique_ptr<SimServer> server_;
    std::unique_ptr<Client> client_;
    std::vector<RemoteId> interfaces_;
    std::vector<RemoteId> ports_;
    std::vector<RemoteId> hooks_;
    std::map<std::string, long long> hookedAt_;
    std::size_t mostHeld_ = 0;
    Record record_;
};

// Frame bytes to the MAC ending in `to` (0xff: everybody), `size` long.
std::vector<unsigned char> FrameTo(std::uint8_t to, std::size_t size = 60)
{
    std::vector<unsigned char> bytes(size, 0);
    for (std::size_t i = 0; i < 6; ++i) {
        bytes[i] = to == 0xff ? 0xff : i == 5 ? to : 0;
    }
    return bytes;
}

// A stream from `from` of `count` packets (-1: endless) `gapNs` apart (their
// departures spread normally with `varianceNs2`, ns squared, unless 0), one
// frame template per entry of `frames`, started now.
RemoteId Stream(Rig& rig, const RemoteId& from, long long count, long long gapNs,
                const std::vector<std::vector<unsigned char>>& frames, long long varianceNs2 = 0)
{
    const Client& client = rig.client();
    const RemoteId id = Call<RemoteId>(client, "Stream.Create", from);
    Call(client, "Stream.SetNumberOfFrames", id, count);
    Call(client, "Stream.SetInterFrameGap", id, gapNs);
    if (varianceNs2 > 0) {
        Call(client, WireName<Wire::Stream::SetNormalDistributionModifier>(), id, varianceNs2);
    }
    for (const auto& bytes : frames) {
        Call(client, "Frame.SetBytes", Call<RemoteId>(client, "Frame.Create", id), bytes);
    }
    Call(client, "Stream.Start", id);
    return id;
}

// ---- Scenarios -----------------------------------------------------------------

// Two streams over a link that delays, jitters, loses and reorders: one of two
// frame templates to one port (a packet held back waits for the next use of
// its template, two packets on), and an endless broadcast with normally
// spread gaps (so that no two gaps are alike), stopped half-way with packets
// still on the wire.
SimConfig ImpairedLink()
{
    SimConfig config = ManualClock();
    config.traffic.link = {2 * kUs, 1500, 100000, 500000};
    return config;
}

void ImpairedStreams(Rig& rig)
{
    const RemoteId a = rig.port(0x0a);
    const RemoteId b = rig.port(0x0b);
    const RemoteId c = rig.port(0x0c);
    rig.watch({a, b});
    const RemoteId toB = Stream(rig, a, 3000, 2 * kUs, {FrameTo(0x0b), FrameTo(0x0b, 124)});
    const RemoteId toAll = Stream(rig, c, -1, 1500, {FrameTo(0xff, 80)}, 200 * 200);
    rig.moveTo(1300 * kUs);
    rig.trafficFigures("at 1.3 ms", {toB, toAll});
    Call(rig.client(), "Stream.Stop", toAll);
    rig.moveTo(7 * kMs);
    rig.trafficFigures("at 7 ms", {toB, toAll});
}

// Echo counters of a session, named.
void EchoFigures(Rig& rig, const std::string& name, const RemoteId& session)
{
    const auto [rxRequests, rxReplies, txRequests, txReplies] =
        Call<Wire::Echo::Snapshot>(rig.client(), WireName<Echo::GetCounters>(), session);
    rig.figure(name + " requests received", rxRequests);
    rig.figure(name + " replies received", rxReplies);
    rig.figure(name + " requests sent", txRequests);
    rig.figure(name + " replies sent", txReplies);
}

// A link that delays stream packets by 300 ns.
SimConfig DelayingLink()
{
    SimConfig config = ManualClock();
    config.traffic.link.latencyNs = 300;
    return config;
}

// Two hosts, 10.0.0.1 and 10.0.0.2, each with an echo session to the other:
// the first's loop sends every `intervalNs`, `count` times, from now.
struct EchoPair {
    RemoteId a;
    RemoteId b;
    RemoteId pinger;
    RemoteId answerer;
};

EchoPair StartEchoLoop(Rig& rig, long long intervalNs, long long count)
{
    EchoPair pair{rig.port(0x0a), rig.port(0x0b), {}, {}};
    rig.ipv4(pair.a, "10.0.0.1");
    rig.ipv4(pair.b, "10.0.0.2");
    const Client& client = rig.client();
    pair.pinger = Call<RemoteId>(client, WireName<Echo::Create>(), pair.a, 7);
    pair.answerer = Call<RemoteId>(client, WireName<Echo::Create>(), pair.b, 8);
    Call(client, WireName<Echo::SetDestination>(), pair.pinger, std::string("10.0.0.2"));
    Call(client, WireName<Echo::SetDestination>(), pair.answerer, std::string("10.0.0.1"));
    Call(client, WireName<Echo::SetLoopInterval>(), pair.pinger, intervalNs);
    Call(client, WireName<Echo::SetLoopCount>(), pair.pinger, count);
    rig.watch({pair.b});
    Call(client, WireName<Echo::Start>(), pair.pinger);
    return pair;
}

// An echo loop every 10 us into a capture, beside a stream between the same
// two hosts, and a single request the other way between.
void EchoLoopIntoACapture(Rig& rig)
{
    const Client& client = rig.client();
    const auto [a, b, pinger, answerer] = StartEchoLoop(rig, 10 * kUs, 2000);
    const RemoteId capture = Call<RemoteId>(client, WireName<Wire::Capture::Add>(), a);
    Call(client, WireName<Wire::Capture::Start>(), capture);
    const RemoteId stream = Stream(rig, a, 5000, kUs, {FrameTo(0x0b)});
    rig.moveTo(8 * kMs + 5 * kUs);
    EchoFigures(rig, "at 8 ms, pinger", pinger);
    Call(client, WireName<Echo::Send>(), answerer);
    rig.moveTo(25 * kMs);
    EchoFigures(rig, "at 25 ms, pinger", pinger);
    EchoFigures(rig, "at 25 ms, answerer", answerer);
    rig.trafficFigures("at 25 ms", {stream});
    rig.captured(capture);
}

// DHCP counters of a session information, named.
void DhcpFigures(Rig& rig, const std::string& name, const RemoteId& info)
{
    const auto [atNs, counters] =
        Call<Wire::DHCP::Snapshot>(rig.client(), WireName<Dhcp::Family::GetCurrentStats>(), info);
    for (const auto& [counter, value] : counters) {
        rig.figure(name + " " + counter, value);
    }
}

// A DHCPv4 client renewing its 2-second lease every second, and one the
// one-address pool cannot serve, retransmitting its discover unanswered.
SimConfig ShortLeasesFromOneAddress()
{
    SimConfig config = ManualClock();
    config.settings<DHCPSettings>().v4.leaseNs = 2 * kSecond;
    config.settings<DHCPSettings>().v4.poolSize = 1;
    return config;
}

void DhcpRenewalsAndRetransmissions(Rig& rig)
{
    const RemoteId bound = rig.ipv4(rig.port(0x0a));
    const RemoteId unserved = rig.ipv4(rig.port(0x0b));
    rig.watch({});
    const Client& client = rig.client();
    const RemoteId renewing = Call<RemoteId>(client, WireName<Dhcp::Create>(), bound);
    const RemoteId failing = Call<RemoteId>(client, WireName<Dhcp::Create>(), unserved);
    const RemoteId renewingInfo = Call<RemoteId>(client, WireName<Dhcp::Family::CreateSessionInfo>(), renewing);
    const RemoteId failingInfo = Call<RemoteId>(client, WireName<Dhcp::Family::CreateSessionInfo>(), failing);
    Call(client, WireName<Dhcp::Family::Perform>(), renewing);
    EXPECT_THROW(Call(client, WireName<Dhcp::Family::Perform>(), failing), Korbalux::RPC::Exception);
    rig.moveTo(13 * kSecond + 1);
    DhcpFigures(rig, "at 13 s, renewing", renewingInfo);
    rig.moveTo(30 * kSecond);
    DhcpFigures(rig, "at 30 s, renewing", renewingInfo);
    DhcpFigures(rig, "at 30 s, failing", failingInfo);
}

struct Scenario {
    const char* name;
    SimConfig (*config)();
    void (*run)(Rig&);
};

const Scenario kScenarios[] = {
    {"streams over a delaying, jittering, lossy and reordering link", ImpairedLink, ImpairedStreams},
    {"an echo loop into a capture beside a stream", DelayingLink, EchoLoopIntoACapture},
    {"DHCP renewals and unanswered retransmissions", ShortLeasesFromOneAddress, DhcpRenewalsAndRetransmissions},
};

struct Way {
    const char* name;
    long long slicePackets;
    int pieces;
};

// The first is the reference the others are held to.
const Way kWays[] = {
    {"one move per stretch", kDefaultSlice, 1},
    {"37 uneven moves per stretch", kDefaultSlice, 37},
    {"one move per stretch, slices of one departure", 1, 1},
    {"11 uneven moves per stretch, slices of 7 departures", 7, 11},
};

Record RunTheScenario(const Scenario& scenario, const Way& way)
{
    Rig rig(scenario.config(), way.slicePackets, way.pieces);
    scenario.run(rig);
    return rig.record();
}

// Where two lists part, rather than both of them whole.
void ExpectSame(const std::vector<Seen>& expected, const std::vector<Seen>& actual, const char* what)
{
    const auto [left, right] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (left == expected.end() && right == actual.end()) {
        return;
    }
    ADD_FAILURE() << what << ": " << expected.size() << " expected, " << actual.size() << " handed; the first of "
                  << "them to differ, number " << left - expected.begin() << ": expected "
                  << (left == expected.end() ? std::string("none") : ::testing::PrintToString(*left)) << ", handed "
                  << (right == actual.end() ? std::string("none") : ::testing::PrintToString(*right));
}

TEST(DeliverySlicing, NoArrivalFrameOrCounterDependsOnHowTheClockMoveIsSliced)
{
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        const Record reference = RunTheScenario(scenario, kWays[0]);
        ASSERT_FALSE(reference.tapped.empty());
        ASSERT_FALSE(reference.figures.empty());
        for (const Way& way : std::vector<Way>(std::begin(kWays) + 1, std::end(kWays))) {
            SCOPED_TRACE(way.name);
            const Record record = RunTheScenario(scenario, way);
            ExpectSame(reference.tapped, record.tapped, "frames a watcher of every port was handed");
            ExpectSame(reference.hooked, record.hooked, "packets the receive hooks were handed");
            ExpectSame(reference.captured, record.captured, "frames the capture holds");
            EXPECT_EQ(reference.figures, record.figures);
        }
    }
}

SimConfig OneSecondLeases()
{
    SimConfig config = ManualClock();
    config.settings<DHCPSettings>().v4.leaseNs = kMinimumLeaseNs;
    return config;
}

TEST(DeliverySlicing, ALongMoveHoldsOneSliceOfTheFamiliesScheduledFramesAtATime)
{
    constexpr long long kSlice = 100;
    struct Row {
        const char* name;
        SimConfig (*config)();
        void (*setUp)(Rig&);
        long long moveNs;
        // The frames the watcher is handed at least (each once: as it leaves a
        // port, or else as it arrives).
        std::size_t handed;
    };
    const Row rows[] = {
        {"an echo loop every 10 us", ManualClock, [](Rig& rig) { StartEchoLoop(rig, 10 * kUs, 5000); }, 60 * kMs,
         2 * 5000},
        {"an echo loop beside a stream", DelayingLink,
         [](Rig& rig) {
             const EchoPair pair = StartEchoLoop(rig, 10 * kUs, 5000);
             Stream(rig, pair.a, 20000, kUs, {FrameTo(0x0b)});
         },
         60 * kMs, 2 * 5000 + 20000},
        {"DHCP renewals every half second", OneSecondLeases,
         [](Rig& rig) {
             const RemoteId ipv4 = rig.ipv4(rig.port(0x0a));
             rig.watch({});
             Call(rig.client(), WireName<Dhcp::Family::Perform>(),
                  Call<RemoteId>(rig.client(), WireName<Dhcp::Create>(), ipv4));
         },
         1000 * kSecond, 2 * 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(row.config(), kSlice, 1);
        row.setUp(rig);
        rig.moveTo(row.moveNs);

        EXPECT_GE(rig.record().tapped.size(), row.handed);
        // A slice's frames, each seen as it leaves and as it arrives, the
        // stream packet still on the wire as the slice ends, and what the
        // commands before the move handed over (a loop's first request and
        // its reply, an exchange's four messages).
        EXPECT_LE(rig.mostHeld(), static_cast<std::size_t>(2 * kSlice + 1 + 4));
    }
}

} // namespace
} // namespace sim::slicing_test
