// The receive engine on the manual clock: an analyser of a port is handed
// exactly the packets that arrive there and pass its filter, the filter runs
// once per distinct packet of a frame template, and the analyser goes with its
// port.

#include "sim/rx/RxAnalyserObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sim/port/PortObject.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/sim/rx/RxFrames.h"

namespace sim {
namespace {

using namespace sim::testing;

// Counts what passes its filter.
class TallyingAnalyser : public RxAnalyserObject {
public:
    // The test needs a kind of its own because each analyser here is made straight in the object
    // store, not by a command.
    static constexpr std::string_view kKind = "tallying-analyser";
    using RxAnalyserObject::RxAnalyserObject;

    NamedCounters counters() const override
    {
        NamedCounters named;
        tally.appendTo(named);
        return named;
    }

    ReceiveTally tally;

protected:
    // The tally grows here and nowhere else, so its packet count shows what the filter let
    // through, while filterRuns() shows how often the filter had to be asked.
    void onArrival(const Arrival& arrival) override { tally.add(arrival); }
    // Assigning a fresh tally resets packets and bytes together, so a figure added to the tally
    // later is cleared without a change here.
    void clearCounters() override { tally = {}; }
};

// This is the address the fixture gives port b as text. The two must stay equal, since the streams
// below address their frames to it.
constexpr Mac kAnalysedPortMac{0, 0, 0, 0, 0, 2};

class RxAnalyserObjectTest : public ::testing::Test {
protected:
    RemoteId port(const std::string& mac)
    {
        const RemoteId id = Call<RemoteId>(*client, "Port.Create", interfaces.at(0), std::string("tester@host"));
        // The address goes straight into the port object, so the test's frames can name a
        // destination known beforehand.
        server.withState([&](SimState& state) { state.objects().get<PortObject>(id).mac = mac; });
        return id;
    }

    RemoteId analyser(const RemoteId& at)
    {
        // The analyser is created as a child of the port, and that tie is what removes it when the
        // port is destroyed. It must be made inside withState, where the port reference and the
        // traffic engine are at hand.
        return server.withState([&](SimState& state) {
            PortObject& port = state.objects().get<PortObject>(at);
            return state.objects().createChild<TallyingAnalyser>(port, port.owner(), state.traffic(), at).id();
        });
    }

    // Looks the analyser up by id on each call and hands it to `f` within the server's state, so
    // no reference to it has to be kept between calls. Expectations inside `f` therefore see one
    // consistent moment.
    template <typename F>
    auto withAnalyser(const RemoteId& id, F f)
    {
        return server.withState([&](SimState& state) { return f(state.objects().get<TallyingAnalyser>(id)); });
    }

    // `count` packets of one frame template, 1000 ns apart.
    RemoteId stream(const RemoteId& from, long long count, const std::vector<unsigned char>& bytes)
    {
        const RemoteId id = Call<RemoteId>(*client, "Stream.Create", from);
        Call(*client, "Stream.SetNumberOfFrames", id, count);
        Call(*client, "Stream.SetInterFrameGap", id, 1000LL);
        Call(*client, "Frame.SetBytes", Call<RemoteId>(*client, "Frame.Create", id), bytes);
        return id;
    }

    // The order of these members matters: each initialiser uses those above it, from the server to
    // the client, its interfaces and the ports. Destruction runs backwards, so the client goes
    // before the server it is connected to.
    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    RemoteId a = port("00:00:00:00:00:01");
    RemoteId b = port("00:00:00:00:00:02");
};

TEST_F(RxAnalyserObjectTest, AFilterMatchingOneOfTwoStreamsCountsExactlyThatStreamRunningOncePerTemplate)
{
    const RemoteId all = analyser(b);
    const RemoteId filtered = analyser(b);
    withAnalyser(filtered, [](TallyingAnalyser& rx) { rx.setFilter("ip dst 1.1.1.2 and udp port 4096"); });
    // Only this stream has 100-byte frames, so ten of them give the 1000 bytes expected below; a
    // 64-byte frame of the other stream counted by mistake would show in the bytes too.
    const RemoteId wanted = stream(a, 10, UdpFrame(kAnalysedPortMac, {1, 1, 1, 2}, 4096, 100));
    const RemoteId other = stream(a, 7, UdpFrame(kAnalysedPortMac, {1, 1, 1, 3}, 4096));
    Call(*client, "Stream.Start", wanted);
    Call(*client, "Stream.Start", other);
    server.advanceClock(1000000);

    withAnalyser(filtered, [](TallyingAnalyser& rx) {
        EXPECT_EQ(rx.tally.packets, 10);
        EXPECT_EQ(rx.tally.bytes, 1000);
        // Seventeen packets arrived from two templates, and the filter ran once for each template,
        // the refused one included.
        EXPECT_EQ(rx.filterRuns(), 2);
    });
    withAnalyser(all, [](TallyingAnalyser& rx) { EXPECT_EQ(rx.tally.packets, 17); });

    // A restart plans anew, and the new plan is judged anew.
    Call(*client, "Stream.Start", wanted);
    server.advanceClock(1000000);
    withAnalyser(filtered, [](TallyingAnalyser& rx) {
        // A restart does not clear the tally, so 10 and 10 make 20. Only the restarted stream is
        // judged again, which takes the runs from 2 to 3.
        EXPECT_EQ(rx.tally.packets, 20);
        EXPECT_EQ(rx.filterRuns(), 3);
    });
}

// A field modifier steps the destination address's last byte through 1..4:
// the filter tells the four variants apart, judging each once.
TEST_F(RxAnalyserObjectTest, EachVariantAFieldModifierMakesIsJudgedOnItsOwn)
{
    const RemoteId id = analyser(b);
    withAnalyser(id, [](TallyingAnalyser& rx) { rx.setFilter("ip dst 1.1.1.2"); });
    const RemoteId sent = Call<RemoteId>(*client, "Stream.Create", a);
    // Forty frames over the four values 1 to 4 give ten rounds, so the address ending in 2 comes
    // up ten times.
    Call(*client, "Stream.SetNumberOfFrames", sent, 40LL);
    Call(*client, "Stream.SetInterFrameGap", sent, 1000LL);
    const RemoteId frame = Call<RemoteId>(*client, "Frame.Create", sent);
    Call(*client, "Frame.SetBytes", frame, UdpFrame(kAnalysedPortMac, {1, 1, 1, 1}, 4096));
    const RemoteId modifier = Call<RemoteId>(*client, "FrameModifier.AddIncrementalFieldModifier", frame);
    Call(*client, "FrameModifier.SetFieldModifierOffset", modifier, 33); // the destination's last byte
    Call(*client, "FrameModifier.SetFieldModifierLength", modifier, 1);
    Call(*client, "FrameModifier.SetFieldModifierMinimumValue", modifier, std::int64_t{1});
    Call(*client, "FrameModifier.SetFieldModifierMaximumValue", modifier, std::int64_t{4});
    Call(*client, "FrameModifier.SetFieldModifierInitialValue", modifier, std::int64_t{1});
    Call(*client, "Stream.Start", sent);
    server.advanceClock(1000000);

    withAnalyser(id, [](TallyingAnalyser& rx) {
        EXPECT_EQ(rx.tally.packets, 10);
        EXPECT_EQ(rx.filterRuns(), 4);
    });
}

// Whoever clears an analyser (a command, a device's scenario), its watcher
// sees the counters as they were, then they start again.
TEST_F(RxAnalyserObjectTest, AClearTellsItsWatcherFirst)
{
    const RemoteId id = analyser(b);
    Call(*client, "Stream.Start", stream(a, 5, UdpFrame(kAnalysedPortMac, {1, 1, 1, 2}, 4096)));
    server.advanceClock(1000000);
    withAnalyser(id, [](TallyingAnalyser& rx) {
        std::vector<long long> seen;
        // The callback reads the tally itself, so the 5 it records proves that it ran before the
        // counters were reset; a later call would record 0.
        rx.watchClears([&] { seen.push_back(rx.tally.packets); });
        rx.clear();
        EXPECT_EQ(seen, std::vector<long long>{5});
        EXPECT_EQ(rx.tally.packets, 0);
        // The callback refers to `seen`, which ends with this block while the analyser lives on,
        // so it has to be taken off here.
        rx.watchClears({});
    });
}

TEST_F(RxAnalyserObjectTest, ARefusedFilterKeepsTheOneInForce)
{
    const RemoteId id = analyser(b);
    withAnalyser(id, [](TallyingAnalyser& rx) {
        rx.setFilter("udp");
        // The second text ends in a dangling "and", which libpcap cannot compile. The throw must
        // come before anything of the old filter is replaced.
        EXPECT_THROW(rx.setFilter("udp and"), Korbalux::Communication::BadFilter);
        EXPECT_EQ(rx.filter(), "udp");
    });
    Call(*client, "Stream.Start", stream(a, 3, UdpFrame(kAnalysedPortMac, {1, 1, 1, 2}, 4096)));
    server.advanceClock(1000000);
    withAnalyser(id, [](TallyingAnalyser& rx) { EXPECT_EQ(rx.tally.packets, 3); });
}

TEST_F(RxAnalyserObjectTest, AnAnalyserGoesWithItsPortAndTrafficGoesOn)
{
    const RemoteId id = analyser(b);
    // A count of -1 makes the stream endless, so it is still sending to b's address when the port
    // is destroyed.
    Call(*client, "Stream.Start", stream(a, -1, UdpFrame(kAnalysedPortMac, {1, 1, 1, 2}, 4096)));
    server.advanceClock(10000);
    Call(*client, "Port.Destroy", b);
    // Time has to pass after the destruction, so that the engine handles packets for a port that
    // is gone.
    server.advanceClock(10000);
    EXPECT_FALSE(server.withState([&](SimState& state) { return state.objects().find<SimObject>(id) != nullptr; }));
}

} // namespace
} // namespace sim
