/*
 * Checks a single schedule: the requests it sends, how it treats the replies, and its links to
 * owner and server. Each schedule is created through a TestSession, which gives it a server-side
 * id chosen by the test, so that id can be looked for in the recorded requests. Handlers that
 * refuse or answer oddly show that a call waits for its reply and changes local state only after
 * success. The last test covers a schedule whose construction fails.
 */
#include "api/core/Schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/Duration.h"
#include "rpc/Client.h"
#include "rpc/Server.h"
#include "tests/api/core/ScheduleStandIns.h"

namespace API {
namespace {

using namespace Testing;

// Refuses a negative wait, as a server does.
Handler RefusesNegativeWaits()
{
    return [](const RecursiveAttribute& arguments, Answer answer) {
        // The request carries the schedule's id first and the wait second.
        std::tuple<RemoteId, long long> request;
        Korbalux::RPC::Unpack(arguments, request);
        if (std::get<1>(request) < 0) {
            AnswerError(answer, std::make_exception_ptr(Korbalux::Communication::InvalidConfig(-1)));
        } else {
            AnswerNothing(answer);
        }
    };
}

TEST(ScheduleTest, ANewScheduleWaitsZeroAndHasSentNothing)
{
    TestRoot root;
    ServerWorld world(root);
    TestSchedule& schedule = world.make<TestSession>(1).newSchedule();

    // The zero is a local default, neither requested from the server nor sent to it.
    EXPECT_EQ(schedule.InitialTimeToWaitGet(), 0);
    EXPECT_TRUE(world.server.requests().empty());
}

TEST(ScheduleTest, KeepsTheInitialTimeToWaitOnlyOnceTheServerAcceptedIt)
{
    TestRoot root;
    ServerWorld world(root, {{"Schedule.SetInitialTimeToWait", RefusesNegativeWaits()}});
    TestSchedule& schedule = world.make<TestSession>(1, 40).newSchedule();

    // 2500000000 is above 2147483647, the largest signed 32-bit value, so cutting the wait down to
    // 32 bits anywhere on the way would fail the checks below.
    schedule.InitialTimeToWaitSet(2500000000LL);
    EXPECT_EQ(schedule.InitialTimeToWaitGet(), 2500000000LL);
    // The setter sends the value first and stores it only after a good reply, so the refused -5
    // leaves the earlier wait in place.
    EXPECT_THROW(schedule.InitialTimeToWaitSet(-5), Korbalux::RPC::Exception);
    EXPECT_EQ(schedule.InitialTimeToWaitGet(), 2500000000LL);

    const auto requests = world.server.requests();
    // The refused call is logged too, and the getters send nothing, which makes exactly two.
    ASSERT_EQ(requests.size(), 2u);
    std::tuple<RemoteId, long long> first;
    Korbalux::RPC::Unpack(requests[0].arguments, first);
    EXPECT_EQ(requests[0].command, "Schedule.SetInitialTimeToWait");
    EXPECT_EQ(std::get<0>(first), RemoteId(40LL));
    EXPECT_EQ(std::get<1>(first), 2500000000LL);
}

TEST(ScheduleTest, EachOperationSendsItsCommandForTheScheduleAndWaits)
{
    struct Row {
        const char* command;
        std::function<void(Schedule&)> operation;
    };
    const Row rows[] = {
        {"Schedule.Prepare", [](Schedule& s) { s.Prepare(); }},
        {"Schedule.Start", [](Schedule& s) { s.Start(); }},
        {"Schedule.Stop", [](Schedule& s) { s.Stop(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        TestRoot root;
        // A refusal proves the call waited for the reply.
        ServerWorld world(root, {{row.command, RemoteConfigError()}});
        TestSchedule& schedule = world.make<TestSession>(1, 77).newSchedule();

        EXPECT_THROW(row.operation(schedule), Korbalux::RPC::Exception);

        // The call has already received its answer, so the request is certain to be in the log and
        // no waitForRequests is needed.
        const auto requests = world.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].command, row.command);
        EXPECT_EQ(FirstIdOf(requests[0]), RemoteId(77LL));
    }
}

TEST(ScheduleTest, AnUnexpectedResultCodeIsABadResultCode)
{
    TestRoot root;
    // The reply carries result code 7 with an empty argument list, which the caller must see as
    // BadResultCode.
    ServerWorld world(root, {{"Schedule.Start", FailsWith(std::make_exception_ptr(Korbalux::RPC::ResultCodeReply(
                                                    7, RecursiveAttribute(std::vector<RecursiveAttribute>{}))))}});
    TestSchedule& schedule = world.make<TestSession>(1).newSchedule();

    EXPECT_THROW(schedule.Start(), Korbalux::RPC::Client::BadResultCode);
}

TEST(ScheduleTest, DescribesItsInitialTimeToWaitAsADuration)
{
    TestRoot root;
    ServerWorld world(root);
    TestSchedule& schedule = world.make<TestSession>(1).newSchedule();
    schedule.InitialTimeToWaitSet(1500000);

    const std::string text = schedule.DescriptionGet();

    // The expected text is built with Duration itself, so this fixes the label, the indentation
    // and the use of Duration, but not how a Duration is formatted.
    EXPECT_NE(text.find("  InitialTimeToWait: " + Duration(1500000).toString() + "\n"), std::string::npos) << text;
}

TEST(ScheduleTest, KnowsItsOwnerAndTheOwnersServer)
{
    TestRoot root;
    ServerWorld world(root);
    TestSession& session = world.make<TestSession>(1);
    TestSchedule& schedule = session.newSchedule();

    // The owning session is both the schedulable object and the parent in the object tree.
    EXPECT_EQ(schedule.GetSchedulableObject(), &session);
    EXPECT_EQ(schedule.ServerGet(), static_cast<AbstractBurstmillServer*>(world.traffic.Get()));
    EXPECT_EQ(schedule.ParentGet(), &session);
}

TEST(ScheduleTest, AScheduleThatCannotFindItsServerDestroysItsServerObjectAgain)
{
    TestRoot root;
    ServerWorld world(root);
    // A session outside any server's branch, talking through that server's client.
    TestNode orphanParent(root, "Elsewhere");
    // Built directly and not with make(), which would place it below the traffic server. Its first
    // schedule gets id 55.
    TestSession session(orphanParent, world.client(), 1, 55);

    try {
        // The constructor of the schedule throws, so the caller receives no pointer through which
        // to clean up. The server-side object with id 55 already exists at that point, and the
        // failed construction itself has to send the destroy request.
        session.createSchedule(typeid(TestSchedule));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "There is no server");
    }

    // The exception can arrive before the destroy request has been logged, so the test waits
    // before it reads the first entry.
    ASSERT_TRUE(world.server.waitForRequests(1));
    const auto requests = world.server.requests();
    EXPECT_EQ(requests[0].command, "Schedule.Destroy");
    EXPECT_EQ(FirstIdOf(requests[0]), RemoteId(55LL));
}

} // namespace
} // namespace API
