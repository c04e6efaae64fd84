// An out-of-sequence analyser's figures on a true network, manual clock:
// frames overtaken by jitter, and a fast stream stopped and started again
// into a slower port whose queue drops most of its frames. No history
// interval is negative, the intervals add up to the cumulative samples, and
// received + missing - out of sequence is what the stream sent, but for the
// frames lost after the last of their run to arrive.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "communication/commands/OutOfSequence.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "tests/sim/everyway/EveryWay.h"
#include "tests/sim/everyway/TrueNetwork.h"

namespace sim::every_way::sequence_probe {
namespace {

const std::string kToMac = "00:00:5e:00:53:c2";
const std::string kFromMac = "00:00:5e:00:53:c1";
const std::string kOtherMac = "00:00:5e:00:53:c3";
// A 60-byte frame back to back at 10 Gbit/s and at 1 Gbit/s.
constexpr long long kTenGigabitGapNs = 68;
constexpr long long kOneGigabitGapNs = 672;

class SequenceOnTheWire {
public:
    explicit SequenceOnTheWire(LinkImpairment link) : server_(Config(link)), client_(Connect(server_)), scene_(*client_)
    {
    }

    // The receiver on a 1 Gbit/s interface, its analyser's history in
    // intervals of `intervalNs`.
    RemoteId receiver(long long intervalNs)
    {
        receiver_ = scene_.host(1, kToMac, "10.0.0.2");
        analyser_ = scene_.call<RemoteId>(WireName<Wire::OutOfSequence::Create>(), receiver_);
        scene_.call(WireName<Wire::OutOfSequence::SetFilter>(), analyser_, "ether src " + kFromMac);
        // The sequence number sits before the time stamp, 12 bytes from the end.
        scene_.call(WireName<Wire::OutOfSequence::Tags::SetTagPosition>(), analyser_, 12);
        scene_.call(WireName<Wire::OutOfSequence::Results::SetIntervalDuration>(), analyser_, intervalNs);
        history();
        return receiver_;
    }
    // An endless stream of 60-byte frames `gapNs` apart from a port of
    // `interface` with MAC `mac`.
    RemoteId sender(std::size_t interface, const std::string& mac, const std::string& address, long long gapNs)
    {
        const RemoteId port = scene_.host(interface, mac, address);
        return TaggedStream(scene_, port, kToMac, -1, gapNs, 60);
    }
    void start(const RemoteId& stream) { scene_.call(WireName<Wire::Stream::Start>(), stream); }
    void stop(const RemoteId& stream) { scene_.call(WireName<Wire::Stream::Stop>(), stream); }
    // Moves the clock to `offsetNs` after the start.
    void at(long long offsetNs)
    {
        Call<long long>(*client_, "Sim.Clock.Advance", offsetNs - now_);
        now_ = offsetNs;
    }
    std::string history()
    {
        std::future<std::string> reply = Send(*client_, "OutOfSequence.GetHistoryCounters", Arguments(analyser_));
        EXPECT_EQ(reply.wait_for(kGenerous), std::future_status::ready);
        return reply.get();
    }
    std::map<std::string, long long> counters()
    {
        std::map<std::string, long long> named;
        for (const auto& [name, value] :
             Call<std::vector<std::tuple<std::string, long long>>>(*client_, "Sim.Rx.Counters", analyser_)) {
            named[name] = value;
        }
        return named;
    }
    long long sent(const RemoteId& stream)
    {
        const auto result = Call<Wire::Stream::StreamResult>(*client_, "Stream.GetCounters", stream);
        return *result.counters.find(Wire::Stream::CounterId::PacketCount);
    }

private:
    static SimConfig Config(LinkImpairment link)
    {
        SimConfig config = ManualClock();
        config.traffic.link = link;
        return config;
    }

    SimServer server_;
    std::unique_ptr<Client> client_;
    Scene scene_;
    RemoteId receiver_;
    RemoteId analyser_;
    long long now_ = 0;
};

void ExpectTrueHistory(const std::string& payload)
{
    for (const std::string& problem : TrueNetworkProblems("OutOfSequence.GetHistoryCounters", payload)) {
        ADD_FAILURE() << problem;
    }
}

// One frame every 10 us over a link of 20 us +- 15 us: frames overtake each
// other, nothing is lost.
TEST(OutOfSequenceHistoryTest, JitterWiderThanTheGapLosesNothing)
{
    SequenceOnTheWire wire(Link(20 * kUs, 15 * kUs));
    wire.receiver(10 * kMs);
    const RemoteId stream = wire.sender(0, kFromMac, "10.0.0.1", 10 * kUs);
    wire.start(stream);
    wire.at(100 * kMs);
    ExpectTrueHistory(wire.history());
    wire.stop(stream);
    wire.at(101 * kMs);
    const auto seen = wire.counters();
    EXPECT_GT(seen.at("OutOfSequenceCount"), 0);
    EXPECT_EQ(seen.at("PacketCount"), wire.sent(stream));
    EXPECT_EQ(seen.at("MissingPacketCount"), seen.at("OutOfSequenceCount"));
    ExpectTrueHistory(wire.history());
}

// A 10 Gbit/s stream into a 1 Gbit/s port, alone or beside a 1 Gbit/s one,
// stopped at 120 ms and started again at 180 ms: the new run's numbers are its
// own, and every frame the queue dropped before a later one of its run got
// through is missing.
TEST(OutOfSequenceHistoryTest, RestartAfterQueueDropsStartsANewSequence)
{
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "beside a 1 Gbit/s sender" : "alone");
        SequenceOnTheWire wire(Link(2 * kUs));
        wire.receiver(10 * kMs);
        const RemoteId fast = wire.sender(2, kFromMac, "10.0.0.1", kTenGigabitGapNs);
        wire.start(fast);
        if (beside) {
            wire.start(wire.sender(0, kOtherMac, "10.0.0.3", kOneGigabitGapNs));
        }
        wire.at(120 * kMs);
        wire.stop(fast);
        // The stream's counters count its latest run.
        const long long firstRun = wire.sent(fast);
        wire.at(180 * kMs);
        wire.start(fast);
        wire.at(240 * kMs);
        wire.stop(fast);
        wire.at(300 * kMs);
        ExpectTrueHistory(wire.history());
        const auto seen = wire.counters();
        EXPECT_GT(seen.at("MissingPacketCount"), 0);
        EXPECT_EQ(seen.at("OutOfSequenceCount"), 0);
        // Frames the queue dropped after the last of a run to arrive are
        // known to nobody at the receiver: at most those the fast sender
        // sends while the port carries one frame, for each of the two runs.
        const long long sent = firstRun + wire.sent(fast);
        const long long unknown = sent - seen.at("PacketCount") - seen.at("MissingPacketCount");
        EXPECT_GE(unknown, 0);
        EXPECT_LE(unknown, 2 * (kOneGigabitGapNs / kTenGigabitGapNs + 1))
            << "sent " << sent << ", received " << seen.at("PacketCount") << ", missing "
            << seen.at("MissingPacketCount");
    }
}

} // namespace
} // namespace sim::every_way::sequence_probe
