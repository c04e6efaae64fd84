// A history that starts at a moment (its interval set, its counters reset or
// cleared) while a stream starts at that same moment, run every way
// (EveryWay.h), and once more with every history read between the commands of
// that moment: what a history counts from is that moment's, before any
// command at it, whoever reads when.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way::tie {
namespace {

const std::string kTieReceiverMac = "00:00:5e:00:53:c2";
const std::string kTieSenderMac = "00:00:5e:00:53:c1";
constexpr long long kTieIntervalNs = 100 * kMs;
// The moment the rows' histories start and their stream starts.
constexpr long long kTieAt = 50 * kMs;

// What a row's histories watch: a port's receive counters, a basic trigger of
// that port and a stream sending to it one frame every 10 us, the first as it
// starts; every history in intervals of kTieIntervalNs, read between the moves
// and at the end.
struct TieScene {
    RemoteId receiver;
    RemoteId trigger;
    RemoteId stream;
};

TieScene Build(Scene& scene)
{
    TieScene made;
    made.receiver = scene.host(1, kTieReceiverMac, "10.0.0.2");
    scene.call(WireName<Wire::Port::Results::SetIntervalDuration>(), made.receiver, kTieIntervalNs);
    made.trigger = scene.call<RemoteId>(WireName<Wire::Trigger::CreateBasic>(), made.receiver);
    scene.call(WireName<Wire::Trigger::Results::SetIntervalDuration>(), made.trigger, kTieIntervalNs);
    scene.history(Ask<Wire::Trigger::Results::GetHistory>(made.trigger));
    scene.read(Ask<Wire::Trigger::Results::GetCounters>(made.trigger));
    const RemoteId sender = scene.host(0, kTieSenderMac, "10.0.0.1");
    made.stream = TaggedStream(scene, sender, kTieReceiverMac, -1, 10 * kUs, 60);
    scene.call(WireName<Wire::Stream::Results::SetIntervalDuration>(), made.stream, kTieIntervalNs);
    return made;
}

Request StartOf(const TieScene& made) { return Ask<Wire::Stream::Start>(made.stream); }

void PortIntervalSetAsTheStreamStarts(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {Ask<Wire::Port::Results::SetIntervalDuration>(made.receiver, kTieIntervalNs), StartOf(made)});
}

void StreamStartedAsThePortIntervalIsSet(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {StartOf(made), Ask<Wire::Port::Results::SetIntervalDuration>(made.receiver, kTieIntervalNs)});
}

void PortResetAsTheStreamStarts(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {Ask<Wire::Port::ResetCounters>(made.receiver), StartOf(made)});
}

// Sending since the clock's start, stopped and started again: the reset
// between takes the new run's first frame, the one before leaves it.
void PortResetBetweenAStopAndAStart(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(0, {StartOf(made)});
    scene.at(kTieAt, {Ask<Wire::Stream::Stop>(made.stream), Ask<Wire::Port::ResetCounters>(made.receiver),
                      StartOf(made), Ask<Wire::Port::ResetCounters>(made.receiver)});
}

void StreamIntervalSetAsItStarts(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {Ask<Wire::Stream::Results::SetIntervalDuration>(made.stream, kTieIntervalNs), StartOf(made)});
}

void StreamStartedThenItsIntervalSet(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {StartOf(made), Ask<Wire::Stream::Results::SetIntervalDuration>(made.stream, kTieIntervalNs)});
}

void StreamClearedAsItStartsAgain(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(0, {StartOf(made)});
    scene.at(30 * kMs, {Ask<Wire::Stream::Stop>(made.stream)});
    scene.at(kTieAt, {Ask<Wire::Stream::ClearCounters>(made.stream), StartOf(made)});
}

void TriggerClearedAsTheStreamStarts(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {Ask<Wire::Trigger::ClearCounters>(made.trigger), StartOf(made)});
}

void TriggerIntervalSetAsTheStreamStarts(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {Ask<Wire::Trigger::Results::SetIntervalDuration>(made.trigger, kTieIntervalNs), StartOf(made)});
}

void StreamStartedAsTheTriggerIsCleared(Scene& scene)
{
    const TieScene made = Build(scene);
    scene.at(kTieAt, {StartOf(made), Ask<Wire::Trigger::ClearCounters>(made.trigger)});
}

const Row kTieRows[] = {
    {"PortIntervalSetAsTheStreamStarts", 400 * kMs, Link(0), PortIntervalSetAsTheStreamStarts},
    {"StreamStartedAsThePortIntervalIsSet", 400 * kMs, Link(0), StreamStartedAsThePortIntervalIsSet},
    {"PortResetAsTheStreamStarts", 400 * kMs, Link(0), PortResetAsTheStreamStarts},
    {"PortResetBetweenAStopAndAStart", 400 * kMs, Link(0), PortResetBetweenAStopAndAStart},
    {"StreamIntervalSetAsItStarts", 400 * kMs, Link(0), StreamIntervalSetAsItStarts},
    {"StreamStartedThenItsIntervalSet", 400 * kMs, Link(0), StreamStartedThenItsIntervalSet},
    {"StreamClearedAsItStartsAgain", 400 * kMs, Link(0), StreamClearedAsItStartsAgain},
    {"TriggerClearedAsTheStreamStarts", 400 * kMs, Link(0), TriggerClearedAsTheStreamStarts},
    {"TriggerIntervalSetAsTheStreamStarts", 400 * kMs, Link(0), TriggerIntervalSetAsTheStreamStarts},
    {"StreamStartedAsTheTriggerIsCleared", 400 * kMs, Link(0), StreamStartedAsTheTriggerIsCleared},
};

// What a row's commands and final reads answer, each with what was asked, run
// one command at a time; with `readsBetween`, another connection reads
// everything the row reads after each command.
std::vector<std::pair<std::string, std::string>> RunCommandByCommand(const Row& row, bool readsBetween)
{
    SimConfig config = ManualClock();
    config.traffic.link = row.link;
    SimServer server(config);
    const auto client = Connect(server);
    const auto reader = Connect(server);
    Scene scene(*client);
    row.build(scene);
    std::vector<Scene::Action> actions = scene.actions();
    std::stable_sort(actions.begin(), actions.end(),
                     [](const Scene::Action& a, const Scene::Action& b) { return a.offsetNs < b.offsetNs; });
    const auto answer = [](const Client& by, const Request& request) {
        std::future<std::string> reply = Send(by, request.command, request.arguments);
        EXPECT_EQ(reply.wait_for(kGenerous), std::future_status::ready) << request.command;
        return std::pair{request.command, reply.get()};
    };
    std::vector<std::pair<std::string, std::string>> answers;
    long long now = 0;
    const auto moveTo = [&](long long moment) {
        if (moment > now) {
            Call<long long>(*reader, "Sim.Clock.Advance", moment - now);
            now = moment;
        }
    };
    for (const Scene::Action& action : actions) {
        moveTo(action.offsetNs);
        for (const Request& request : action.requests) {
            answers.push_back(answer(*client, request));
            if (!readsBetween) {
                continue;
            }
            for (const Request& read : scene.reads()) {
                answer(*reader, read);
            }
        }
    }
    moveTo(row.runNs);
    for (const std::vector<Request>* reads : {&scene.reads(), &scene.endReads()}) {
        for (const Request& read : *reads) {
            answers.push_back(answer(*client, read));
        }
    }
    return answers;
}

class RunEveryWayTieTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayTieTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

TEST_P(RunEveryWayTieTest, ReadsBetweenTheCommandsOfOneMomentChangeNoFigure)
{
    const auto alone = RunCommandByCommand(GetParam(), false);
    const auto read = RunCommandByCommand(GetParam(), true);
    ASSERT_EQ(alone.size(), read.size());
    for (std::size_t n = 0; n < alone.size(); ++n) {
        ASSERT_EQ(alone[n].first, read[n].first);
        EXPECT_TRUE(alone[n].second == read[n].second) << "answer " << n << " to " << alone[n].first;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayTieTest, ::testing::ValuesIn(kTieRows), RowName);

} // namespace
} // namespace sim::every_way::tie
