// A Roamling's scenario: prepare, start and stop on the simulator's clock, the
// pending-request slots, the deadline, and the Hubstead's and root's starts of
// several Roamlings.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>
#include <string>
#include <thread>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/hubstead/RunControlWait.h"
#include "rpc/ReplyWait.h"
#include "tests/Patience.h"
#include "tests/support/HubsteadFixture.h"

namespace API::Testing {
namespace {

using BurstmillTesting::Ids;
using BurstmillTesting::WireName;

// Drives prepare, start and stop of Roamlings against the simulator and checks both what the calls
// return and which requests reached it, as its journal tells. The tests of a late reply hold it
// with HoldReplies, and a thread from ReleaseAfter frees it once the caller has begun to ask for
// heartbeat intervals. That thread uses the fixture's simulator, so it has to be joined before the
// test ends. Where a count must cover one step alone, the journal is cleared just before that
// step. Two tests without the fixture check the deadline's arithmetic and the wait itself.
class RunControlTest : public HubsteadTest {
protected:
    // Holds the replies to Cmd until the test releases them.
    template <typename Cmd>
    void HoldReplies()
    {
        sim.addFault(sim::Fault::Hold(WireName<Cmd>(), 0).times(sim::kUntilCleared));
    }

    // Releases the held replies once `count` requests of Cmd arrived after the
    // held one: the caller is then waiting.
    template <typename Cmd>
    std::thread ReleaseAfter(std::size_t count)
    {
        return std::thread([this, count] {
            // The limit keeps a request that never comes from blocking join() forever: after it
            // the replies are released anyway and the test's own expectations decide.
            const auto limit = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
            while (BurstmillTesting::Journal(sim.journal()).count<Cmd>() < count &&
                   std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The fault goes first. In the other order a request arriving between the two calls
            // would be held with nobody left to release it.
            sim.clearFaults();
            sim.releaseHeld();
        });
    }
};

TEST_F(RunControlTest, PrepareStartAndStopFollowTheSimulatorsClock)
{
    Roamling* phone = Phone(true);
    phone->ScenarioDurationSet(3 * kSecond);
    phone->Prepare();
    const long long now = sim.clockNs();
    EXPECT_EQ(phone->Start(), now + kSecond);
    EXPECT_EQ(phone->StatusGet(), DeviceStatus::Starting);
    // From here the clock is at now + 1 s, the start, and then at now + 4 s, the end of the
    // three-second scenario; the Roamling falls back to Reserved because it is still locked.
    sim.advanceClock(kSecond);
    EXPECT_EQ(phone->StatusGet(), DeviceStatus::Running);
    sim.advanceClock(3 * kSecond);
    EXPECT_EQ(phone->StatusGet(), DeviceStatus::Reserved);
    phone->Stop();
    phone->ResultGet();
    phone->ResultClear();
    EXPECT_NE(phone->LogGet().find("Scenario stopped"), std::string::npos);
    phone->LogClear();
    EXPECT_EQ(phone->LogGet(), "");
}

TEST_F(RunControlTest, APendingRequestIsReusedUntilASynchronousCallTakesItsReply)
{
    Roamling* phone = Phone(true);
    phone->PrepareAsync();
    phone->PrepareAsync();
    phone->Prepare();
    // The second PrepareAsync found the slot taken and Prepare took that request's reply, so three
    // calls sent one request. Only the emptied slot lets the next PrepareAsync send another.
    EXPECT_EQ(journal().count<Mobile::Prepare>(), 1U);
    phone->PrepareAsync();
    EXPECT_EQ(journal().count<Mobile::Prepare>(), 2U);
    phone->Prepare();
    EXPECT_EQ(journal().count<Mobile::Prepare>(), 2U);
}

TEST_F(RunControlTest, AnErrorOfAPendingStartIsRaisedByStartWhichEmptiesTheSlot)
{
    Roamling* phone = Phone();
    phone->StartAsync();
    // The error belongs to the request StartAsync sent; Start only collects it. Had it stayed in
    // the slot, the Start after locking would raise it again instead of sending the second request
    // counted below.
    EXPECT_THROW(phone->Start(), PrivateExceptions::DeviceNotLocked);
    phone->Lock(true);
    const long long now = sim.clockNs();
    EXPECT_EQ(phone->Start(), now + kSecond);
    EXPECT_EQ(journal().count<Mobile::Start>(), 2U);
}

TEST_F(RunControlTest, AWithheldReplyIsAwaitedWhileTheHeartbeatRequestsAreAnswered)
{
    Roamling* phone = Phone(true);
    HoldReplies<Mobile::Prepare>();
    phone->PrepareAsync();
    // Handled after the prepare request, which is then journaled and held.
    hubstead->TimestampGet();
    // TimestampGet has made sure that the prepare request is already journaled, so clearing
    // removes it for certain and the names compared below are those of the wait alone.
    sim.clearJournal();
    std::thread release = ReleaseAfter<Mobile::GetScenarioHeartbeatInterval>(1);
    phone->Prepare();
    release.join();
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Mobile::GetHeartbeatInterval>(),
                                                           WireName<Mobile::GetScenarioHeartbeatInterval>()}));
}

// The one test that waits in real time: the shortest deadline there is.
TEST_F(RunControlTest, AMissedDeadlineIsAResponseTimeoutAndTheRequestStaysPending)
{
    Roamling* phone = Phone(true);
    HoldReplies<Mobile::Prepare>();
    try {
        phone->Prepare();
        ADD_FAILURE() << "no timeout";
    } catch (const ResponseTimeout& error) {
        EXPECT_EQ(error.getInfo(), "Roamling.Prepare");
    }
    // Only requests of the second Prepare count from here: no new prepare request, as it waits for
    // the pending one, but the heartbeat interval is asked for again because each wait computes
    // its own deadline.
    sim.clearJournal();
    std::thread release = ReleaseAfter<Mobile::GetScenarioHeartbeatInterval>(1);
    phone->Prepare();
    release.join();
    EXPECT_EQ(journal().count<Mobile::Prepare>(), 0U);
    EXPECT_EQ(journal().count<Mobile::GetHeartbeatInterval>(), 1U);
}

// A server that answers neither the run request nor the heartbeat requests the
// deadline is computed from: the call still ends at the least deadline, the
// run request pending (the second test that waits in real time).
TEST_F(RunControlTest, AServerThatAnswersNothingEndsTheWaitAtTheLeastDeadline)
{
    Roamling* phone = Phone(true);
    HoldReplies<Mobile::Prepare>();
    HoldReplies<Mobile::GetHeartbeatInterval>();
    try {
        phone->Prepare();
        ADD_FAILURE() << "no timeout";
    } catch (const ResponseTimeout& error) {
        EXPECT_EQ(error.getInfo(), "Roamling.Prepare");
    }
    // Both kinds of reply are let go, so the second Prepare finds the answer to the first request
    // instead of running into the deadline again.
    sim.clearFaults();
    sim.releaseHeld();
    sim.clearJournal();
    phone->Prepare();
    EXPECT_EQ(journal().count<Mobile::Prepare>(), 0U);
}

TEST(RunControlWaitTest, TheDeadlineIsTenSecondsOrTwiceTheLongerHeartbeatInterval)
{
    // The longer interval is cut to whole milliseconds and doubled only when it exceeds 10000. So
    // 10 s and 999999 ns still count as 10000 and give 10000, while one more nanosecond makes
    // 10001 and gives 20002. Dividing before doubling keeps LLONG_MAX from overflowing.
    const struct {
        long long heartbeatNs;
        long long scenarioNs;
        long long deadlineMs;
    } rows[] = {
        {kSecond, 0, 10000},
        {kSecond, 10 * kSecond, 10000},
        {10 * kSecond + 999999, 0, 10000},
        {10 * kSecond + 1000000, 0, 20002},
        {30 * kSecond, 40 * kSecond, 60000},
        {30 * kSecond, 100 * kSecond, 200000},
        {kSecond, 15 * kSecond, 30000},
        {-kSecond, -kSecond, 10000},
        {0, LLONG_MAX, 2 * (LLONG_MAX / 1000000)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Detail::RunControlDeadlineMs(row.heartbeatNs, row.scenarioNs), row.deadlineMs)
            << row.heartbeatNs << " " << row.scenarioNs;
    }
}

TEST(RunControlWaitTest, ADeadlineBeyondTheClocksRangeStillWaitsAndCtrlCEndsIt)
{
    std::promise<std::string> answered;
    answered.set_value("");
    const Korbalux::RPC::Future<int> ready(answered.get_future(), [](const std::string&) { return 1; });
    // LLONG_MAX milliseconds cannot be added to a clock's time without overflow, and a wrapped
    // deadline would lie in the past; the wait must accept the value all the same.
    EXPECT_TRUE(Detail::WaitForReply(ready, LLONG_MAX));

    std::promise<std::string> never;
    const Korbalux::RPC::Future<int> pending(never.get_future(), [](const std::string&) { return 1; });
    // Nobody fulfils the second promise, so this check is the only thing that ends the long wait.
    // It is taken back afterwards, or it would interrupt later waits too, beginning with the one
    // of 0 ms below.
    Korbalux::RPC::SetInterruptionCheck([]() noexcept { return true; });
    EXPECT_THROW(Detail::WaitForReply(pending, LLONG_MAX), Korbalux::RPC::WaitInterrupted);
    Korbalux::RPC::SetInterruptionCheck(nullptr);
    EXPECT_FALSE(Detail::WaitForReply(pending, 0));
}

TEST_F(RunControlTest, BulkPrepareStopsAtTheFirstFailure)
{
    Roamling* phone = Phone(true);
    Roamling* laptop = hubstead->DeviceGet("sim-laptop-1");
    sim.clearJournal();
    // The unlocked laptop comes first in the list, so its refusal keeps the phone's request from
    // being sent: one request, not two. The asynchronous call later adds two, which the
    // synchronous one reuses, making three.
    EXPECT_THROW(root.Get()->RoamlingsPrepare({laptop, phone}), PrivateExceptions::DeviceNotLocked);
    EXPECT_EQ(journal().count<Mobile::Prepare>(), 1U);
    laptop->Lock(true);
    hubstead->DevicesPrepareAsync({laptop, phone});
    hubstead->DevicesPrepare({laptop, phone});
    EXPECT_EQ(journal().count<Mobile::Prepare>(), 3U);
}

TEST_F(RunControlTest, DevicesStartRefusesARoamlingOfAnotherHubsteadBeforeSending)
{
    Roamling* mine = Phone(true);
    Roamling* theirs = Add()->DeviceGet("sim-laptop-1");
    sim.clearJournal();
    EXPECT_THROW(hubstead->DevicesStart({mine, theirs}), ConfigError);
    EXPECT_EQ(journal().count<HS::StartMobileDevices>(), 0U);
    EXPECT_THROW(root.Get()->RoamlingsStart({mine, theirs}), PrivateExceptions::NotImplemented);
    EXPECT_EQ(journal().count<HS::StartMobileDevices>(), 0U);
}

TEST_F(RunControlTest, DevicesStartStartsTogetherAndTheRootTurnsItIntoLocalTime)
{
    Roamling* phone = Phone(true);
    Roamling* laptop = hubstead->DeviceGet("sim-laptop-1");
    laptop->Lock(true);
    laptop->HeartbeatIntervalSet(2 * kSecond);
    const long long now = sim.clockNs();
    // The laptop's heartbeat interval of 2 s outweighs the phone's 1 s, so both start at the later
    // time. The clock does not move, which is why DevicesStartAll gives the same value.
    EXPECT_EQ(hubstead->DevicesStart({phone, laptop}), now + 2 * kSecond);
    EXPECT_EQ(Ids(journal().requests<HS::StartMobileDevices>().back()),
              (std::vector<Korbalux::RPC::RemoteId>{phone->getRemoteId(), laptop->getRemoteId()}));
    EXPECT_EQ(hubstead->DevicesStartAll(), now + 2 * kSecond);
    EXPECT_EQ(Ids(journal().requests<HS::StartMobileDevices>().back()),
              (std::vector<Korbalux::RPC::RemoteId>{phone->getRemoteId(), laptop->getRemoteId()}));

    const auto local = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const long long before = local();
    const long long start = root.Get()->RoamlingsStart({phone});
    // The local clock runs on during the call, so the start can only be bracketed: at least 1 s
    // after the time read before it, at most 1 s after the time read behind it.
    EXPECT_GE(start, before + kSecond);
    EXPECT_LE(start, local() + kSecond);
    sim.clearJournal();
    root.Get()->RoamlingsStart({});
    EXPECT_TRUE(journal().names().empty());

    // A start the server puts beyond every clock's range stays there.
    sim.addFault(sim::Fault::Code(WireName<HS::StartMobileDevices>(), 100, Korbalux::RPC::Pack(LLONG_MAX)));
    // Turning server time into local time shifts the value, and a shift upwards from LLONG_MAX
    // would overflow into a time long past.
    EXPECT_EQ(root.Get()->RoamlingsStart({phone}), LLONG_MAX);
}

} // namespace
} // namespace API::Testing
