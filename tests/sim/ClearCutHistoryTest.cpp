// A clear of the counters between two boundaries, asked for by another
// connection than the script's: the running interval is cut at the clear and
// listed to every reader, so that what a script holds, merged as its client
// merges each reply, is the same whether it read once at the end or every
// 5 ms; its intervals add up to its cumulative samples, which go back only
// where counting started again.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"
#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;
namespace C = Korbalux::Communication;

constexpr long long kMs = 1'000'000;
constexpr long long kCutIntervalNs = 10 * kMs;
constexpr long long kClearNs = 33'300'000;
constexpr long long kEndNs = 100 * kMs;
constexpr long long kPollNs = 5 * kMs;
// A hundred frames a millisecond.
constexpr long long kGapNs = 10'000;
const std::string kReceiverMac = "00:00:5e:00:53:c1";

// One sample as a script holds it: its stamp (from the start) and packets.
struct Held {
    long long stampNs;
    long long packets;
    friend bool operator==(const Held&, const Held&) = default;
};
std::ostream& operator<<(std::ostream& out, const Held& held)
{
    return out << "@" << held.stampNs << ": " << held.packets;
}

struct Listed {
    std::vector<Held> interval;
    std::vector<Held> cumulative;
};

// How a client merges one received sample into the list it holds.
enum class Merge {
    // A port's history: a held stamp is updated in place, a newer one
    // appended, any other dropped.
    ByStamp,
    // Streams, frames and analysers: only the newest held sample is compared;
    // the same stamp updates it, any other is appended.
    NewestOnly,
};

void MergeInto(std::vector<Held>& held, const Held& sample, Merge merge)
{
    if (merge == Merge::NewestOnly || held.empty()) {
        if (!held.empty() && held.back().stampNs == sample.stampNs) {
            held.back() = sample;
        } else {
            held.push_back(sample);
        }
        return;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (it->stampNs == sample.stampNs) {
            *it = sample;
            return;
        }
        if (it->stampNs < sample.stampNs) {
            if (it == held.rbegin()) {
                held.push_back(sample);
            }
            return;
        }
    }
}

// The objects a scene made: a stream sending to the receiving port, and a
// trigger counting there.
struct Ids {
    RemoteId receiver;
    RemoteId stream;
    RemoteId trigger;
};

template <typename Map>
Held HeldOf(const Map& map, long long originNs)
{
    using CounterId = typename Map::key_type;
    return {*map.find(CounterId::Timestamp) - originNs, *map.find(CounterId::PacketCount)};
}

template <typename History>
Listed ListedOf(const History& history, long long originNs)
{
    Listed listed;
    for (const auto& sample : history.interval) {
        listed.interval.push_back(HeldOf(sample, originNs));
    }
    for (const auto& sample : history.cumulative) {
        listed.cumulative.push_back(HeldOf(sample, originNs));
    }
    return listed;
}

Listed PortListed(const C::Port::History& history, long long originNs)
{
    Listed listed;
    for (const auto& sample : history.interval) {
        listed.interval.push_back(HeldOf(sample.unicast, originNs));
    }
    for (const auto& sample : history.cumulative) {
        listed.cumulative.push_back(HeldOf(sample.unicast, originNs));
    }
    return listed;
}

struct Subject {
    const char* name;
    Merge merge;
    Listed (*read)(const Client&, const Ids&, long long originNs);
    void (*clear)(const Client&, const Ids&);
};

void PrintTo(const Subject& subject, std::ostream* out) { *out << subject.name; }

const Subject kSubjects[] = {
    {"PortReset", Merge::ByStamp,
     [](const Client& client, const Ids& ids, long long originNs) {
         return PortListed(Call<C::Port::History>(client, WireName<Wire::Port::Results::GetHistory>(), ids.receiver),
                           originNs);
     },
     [](const Client& client, const Ids& ids) { Call(client, WireName<Wire::Port::ResetCounters>(), ids.receiver); }},
    {"StreamClear", Merge::NewestOnly,
     [](const Client& client, const Ids& ids, long long originNs) {
         return ListedOf(Call<C::Stream::History>(client, WireName<Wire::Stream::Results::GetHistory>(), ids.stream),
                         originNs);
     },
     [](const Client& client, const Ids& ids) { Call(client, WireName<Wire::Stream::ClearCounters>(), ids.stream); }},
    {"TriggerClear", Merge::NewestOnly,
     [](const Client& client, const Ids& ids, long long originNs) {
         return ListedOf(Call<C::Trigger::History>(client, WireName<Wire::Trigger::Results::GetHistory>(), ids.trigger),
                         originNs);
     },
     [](const Client& client, const Ids& ids) { Call(client, WireName<Wire::Trigger::ClearCounters>(), ids.trigger); }},
};

class ClearCutHistoryTest : public ::testing::TestWithParam<Subject> {
protected:
    // What the script holds at the end: it reads at the start, then every
    // kPollNs (polled) or once at kEndNs; another connection clears at
    // kClearNs.
    Listed Run(bool polled)
    {
        SimServer server(ManualClock());
        const auto script = Connect(server);
        const auto other = Connect(server);
        const long long origin = server.clockNs();
        const Ids ids = Build(*script);
        const Subject& subject = GetParam();

        Listed held;
        const auto read = [&] {
            const Listed listed = subject.read(*script, ids, origin);
            for (const Held& sample : listed.interval) {
                MergeInto(held.interval, sample, subject.merge);
            }
            for (const Held& sample : listed.cumulative) {
                MergeInto(held.cumulative, sample, subject.merge);
            }
        };
        const auto moveTo = [&](long long offsetNs) { server.advanceClock(origin + offsetNs - server.clockNs()); };

        read();
        Call(*script, WireName<Wire::Stream::Start>(), ids.stream);
        bool cleared = false;
        for (long long t = polled ? kPollNs : kEndNs; t <= kEndNs; t += kPollNs) {
            if (!cleared && t > kClearNs) {
                moveTo(kClearNs);
                subject.clear(*other, ids);
                cleared = true;
            }
            moveTo(t);
            read();
        }
        return held;
    }

    // Everything at the clock's start: the histories sampled every
    // kCutIntervalNs from there.
    static Ids Build(const Client& client)
    {
        const std::vector<RemoteId> interfaces = TrafficInterfaces(client);
        const RemoteId sender =
            Call<RemoteId>(client, WireName<Wire::Port::Create>(), interfaces.at(0), std::string("tester@host"));
        Ids ids;
        ids.receiver =
            Call<RemoteId>(client, WireName<Wire::Port::Create>(), interfaces.at(1), std::string("tester@host"));
        Call(client, WireName<Wire::Port::SetMAC>(), ids.receiver, kReceiverMac);
        ids.stream = Call<RemoteId>(client, WireName<Wire::Stream::Create>(), sender);
        Call(client, WireName<Wire::Stream::SetNumberOfFrames>(), ids.stream, -1LL);
        Call(client, WireName<Wire::Stream::SetInterFrameGap>(), ids.stream, kGapNs);
        const RemoteId frame = Call<RemoteId>(client, WireName<Wire::Frame::Create>(), ids.stream);
        std::vector<unsigned char> bytes(60, 0);
        for (std::size_t i = 0; i < 6; ++i) {
            bytes[i] = static_cast<unsigned char>(std::stoi(kReceiverMac.substr(i * 3, 2), nullptr, 16));
        }
        Call(client, WireName<Wire::Frame::SetBytes>(), frame, bytes);
        ids.trigger = Call<RemoteId>(client, WireName<Wire::Trigger::CreateBasic>(), ids.receiver);
        Call(client, WireName<Wire::Trigger::SetFilter>(), ids.trigger, std::string());
        Call(client, WireName<Wire::Port::Results::SetIntervalDuration>(), ids.receiver, kCutIntervalNs);
        Call(client, WireName<Wire::Stream::Results::SetIntervalDuration>(), ids.stream, kCutIntervalNs);
        Call(client, WireName<Wire::Trigger::Results::SetIntervalDuration>(), ids.trigger, kCutIntervalNs);
        return ids;
    }
};

TEST_P(ClearCutHistoryTest, AScriptHoldsTheSameCutIntervalReadOnceOrPolled)
{
    const Listed once = Run(false);
    const Listed polled = Run(true);
    EXPECT_EQ(once.interval, polled.interval);
    EXPECT_EQ(once.cumulative, polled.cumulative);

    // The interval the clear cut, under the stamp it was held by while it
    // ran, holds what was counted in it up to the clear: a frame every
    // kGapNs in (30 ms, 33.3 ms].
    const auto cut = std::find_if(polled.interval.begin(), polled.interval.end(),
                                  [](const Held& held) { return held.stampNs == 40 * kMs; });
    ASSERT_NE(cut, polled.interval.end());
    EXPECT_NEAR(cut->packets, (kClearNs - 30 * kMs) / kGapNs, 1) << *cut;
    // Each cumulative sample is the one before and its interval, or counts
    // from the interval's start where the clear started counting again.
    ASSERT_EQ(polled.interval.size(), polled.cumulative.size());
    for (std::size_t i = 1; i < polled.cumulative.size(); ++i) {
        const long long interval = polled.interval[i].packets;
        const long long cumulative = polled.cumulative[i].packets;
        EXPECT_TRUE(cumulative == polled.cumulative[i - 1].packets + interval || cumulative == interval)
            << "sample " << i << ": " << polled.cumulative[i - 1] << " then " << polled.cumulative[i] << " with "
            << polled.interval[i];
        EXPECT_GT(polled.interval[i].stampNs, polled.interval[i - 1].stampNs);
    }
}

INSTANTIATE_TEST_SUITE_P(Clears, ClearCutHistoryTest, ::testing::ValuesIn(kSubjects),
                         [](const ::testing::TestParamInfo<Subject>& info) { return info.param.name; });

} // namespace
} // namespace sim
