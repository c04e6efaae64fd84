// Schedules and schedule groups on the manual clock, through the project's client.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/objects/ScheduleObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Port.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/ScheduleGroup.h"

namespace sim {
namespace {

using namespace sim::testing;

// Gives each test its own server on a manual clock and one connected client. Commands travel
// through the client, while the helpers read the schedule object directly from the server's state,
// so a check does not depend on a second command being right. Time moves only when a test calls
// advanceClock, which makes firing exact to the nanosecond.
class ScheduleCommandsTest : public ::testing::Test {
protected:
    RemoteId createSchedule() { return Call<RemoteId>(*client, "Sim.Schedule.Create"); }

    // Returns a copy taken inside withState, so it shows the schedule at that moment and must be
    // taken again after each command.
    ScheduleObject snapshot(const RemoteId& id)
    {
        return server.withState([&](SimState& state) { return state.objects().get<ScheduleObject>(id); });
    }

    // Whether a schedule has fired is worked out from the clock's present time, not read from a
    // stored flag, so object and time are read inside one withState call.
    bool fired(const RemoteId& id)
    {
        return server.withState(
            [&](SimState& state) { return state.objects().get<ScheduleObject>(id).hasFired(state.clock().nowNs()); });
    }

    // The server is declared before the client because the client connects to it on construction
    // and must be destroyed first.
    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
};

TEST_F(ScheduleCommandsTest, AStartedScheduleFiresOnceTheClockPassesItsWait)
{
    const RemoteId schedule = createSchedule();
    Call(*client, WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, 1000LL);
    Call(*client, WireName<Wire::Schedule::Prepare>(), schedule);
    EXPECT_EQ(snapshot(schedule).state, ScheduleObject::State::Prepared);
    Call(*client, WireName<Wire::Schedule::Start>(), schedule);

    // The wait is 1000 ns and its end is inclusive: 999 ns after the start nothing has fired, and
    // one more nanosecond reaches 1000 and fires.
    server.advanceClock(999);
    EXPECT_FALSE(fired(schedule));
    server.advanceClock(1);
    EXPECT_TRUE(fired(schedule));

    // Stopping also takes back the fired answer, although the wait has already passed.
    Call(*client, WireName<Wire::Schedule::Stop>(), schedule);
    EXPECT_EQ(snapshot(schedule).state, ScheduleObject::State::Stopped);
    EXPECT_FALSE(fired(schedule));
}

TEST_F(ScheduleCommandsTest, ASecondStartKeepsTheFirstStartTime)
{
    const RemoteId schedule = createSchedule();
    // Start is accepted here without a Prepare before it.
    Call(*client, WireName<Wire::Schedule::Start>(), schedule);
    server.advanceClock(50);
    Call(*client, WireName<Wire::Schedule::Start>(), schedule);
    // The second start comes 50 ns later and is accepted without error, yet the recorded start
    // stays at the clock's initial value.
    EXPECT_EQ(snapshot(schedule).startedAtNs, kManualClockStartNs);
}

TEST_F(ScheduleCommandsTest, TheWaitIsRefusedWhenNegativeOrWhileStarted)
{
    const RemoteId schedule = createSchedule();
    // A valid wait of 7 goes in first, so that the last check can show that neither refused value
    // replaced it.
    Call(*client, WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, 7LL);

    const Korbalux::RPC::Exception negative =
        RemoteError(*client, WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, -5LL);
    // The whole list is compared, so the order of the error names counts as well as the names.
    EXPECT_EQ(Names(negative), (std::vector<std::string>{"DomainError", "ConfigError", "InvalidConfig"}));
    EXPECT_EQ(negative.getMessage(), "-5");

    Call(*client, WireName<Wire::Schedule::Start>(), schedule);
    // 9 would be a valid wait, which leaves the started state as the only reason for this refusal.
    const Korbalux::RPC::Exception running =
        RemoteError(*client, WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, 9LL);
    EXPECT_EQ(Names(running), (std::vector<std::string>{"DomainError", "InProgressError", "ConfigAttemptedDuringRun"}));
    EXPECT_EQ(snapshot(schedule).initialTimeToWaitNs, 7);
}

TEST_F(ScheduleCommandsTest, ADestroyedScheduleIsGone)
{
    const RemoteId schedule = createSchedule();
    Call(*client, WireName<Wire::Schedule::Destroy>(), schedule);
    // Destroy is in the list too: destroying a schedule twice is reported like any other use of a
    // missing id.
    for (const std::string& command : {WireName<Wire::Schedule::Prepare>(), WireName<Wire::Schedule::Start>(),
                                       WireName<Wire::Schedule::Stop>(), WireName<Wire::Schedule::Destroy>()}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(RemoteError(*client, command, schedule).getMessage(),
                  "Remote object not found: " + schedule.toString());
    }
}

TEST_F(ScheduleCommandsTest, AGroupStartsEveryMemberAtOneInstant)
{
    const std::vector<RemoteId> members = {createSchedule(), createSchedule()};
    Call(*client, WireName<Wire::ScheduleGroup::Prepare>(), members);
    // The clock moves between Prepare and Start, so a start time of 30 ns past the initial value
    // shows that it is taken at Start and not at Prepare.
    server.advanceClock(30);
    Call(*client, WireName<Wire::ScheduleGroup::Start>(), members);

    for (const RemoteId& member : members) {
        EXPECT_EQ(snapshot(member).state, ScheduleObject::State::Started);
        EXPECT_EQ(snapshot(member).startedAtNs, kManualClockStartNs + 30);
    }
    Call(*client, WireName<Wire::ScheduleGroup::Stop>(), members);
    EXPECT_EQ(snapshot(members[1]).state, ScheduleObject::State::Stopped);
}

// A group start is all or nothing. The good schedule stands first in the list, so starting members
// one by one while checking them would leave it started when the second member fails.
TEST_F(ScheduleCommandsTest, AGroupWithOneMemberThatCannotRunChangesNone)
{
    const RemoteId schedule = createSchedule();
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    const RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interface, std::string("me@host"));
    struct Row {
        const char* name;
        RemoteId other;
        std::string message;
    };
    // An id that names nothing and an id that names an object of another kind are refused with
    // different messages, and each message quotes the offending id.
    for (const Row& row : {Row{"unknown id", RemoteId(999), "Remote object not found: 999"},
                           Row{"not schedulable", port, "Object cannot be scheduled: " + port.toString()}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            RemoteError(*client, WireName<Wire::ScheduleGroup::Start>(), std::vector<RemoteId>{schedule, row.other})
                .getMessage(),
            row.message);
        EXPECT_EQ(snapshot(schedule).state, ScheduleObject::State::Created);
    }
}

TEST_F(ScheduleCommandsTest, SchedulesGoWithTheConnectionThatMadeThem)
{
    auto other = Connect(server);
    // The connection's id must be read before another client connects, since the helper gives the
    // newest one.
    const std::uint64_t otherId = NewestConnection(server);
    const RemoteId owned = Call<RemoteId>(*other, "Sim.Schedule.Create");
    const RemoteId kept = createSchedule();
    other.reset();
    // Dropping the client does not mean that the server has already handled the closing. Without
    // this wait, the next command could still find the schedule.
    ASSERT_TRUE(server.waitUntilClosed(otherId, kGenerous));

    EXPECT_EQ(RemoteError(*client, WireName<Wire::Schedule::Start>(), owned).getMessage(),
              "Remote object not found: " + owned.toString());
    // The schedule made over the surviving connection still starts, so the cleanup is limited to
    // what the closed connection owned.
    EXPECT_NO_THROW(Call(*client, WireName<Wire::Schedule::Start>(), kept));
}

} // namespace
} // namespace sim
