/*
 * Checks how an object that owns schedules lists, starts, stops and drops them, and how it finds
 * its server. A test builds a root and a ServerWorld, makes sessions under the world's port, and
 * lets them create schedules whose ids count up from a number given to the session. The calls then
 * show up in two places: the session's own schedule list, and the log of the recording server.
 * Comparing ids in that log proves which schedules were reached and in which order.
 */
#include "api/core/SchedulableObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "api/core/Schedule.h"
#include "tests/api/core/ScheduleStandIns.h"

namespace API {
namespace {

using namespace Testing;

// Keeps the order of arrival, so a comparison with the result checks order as well as content. The
// command must be one whose arguments are a list starting with a numeric id, because FirstIdOf
// reads element 0.
std::vector<long long> IdsNamed(const std::vector<RecordedRequest>& requests, const std::string& command)
{
    std::vector<long long> ids;
    for (const RecordedRequest& request : requests) {
        if (request.command == command) {
            ids.push_back(FirstIdOf(request).asInt64());
        }
    }
    return ids;
}

// Fails for the schedule with id `failing`.
Handler FailsFor(long long failing)
{
    // The id is captured by value because the handler runs long after this function has returned.
    return [failing](const RecursiveAttribute& arguments, Answer answer) {
        std::tuple<RemoteId> id;
        Korbalux::RPC::Unpack(arguments, id);
        if (std::get<0>(id) == RemoteId(failing)) {
            AnswerError(answer, std::make_exception_ptr(Korbalux::Communication::InProgressError()));
        } else {
            AnswerNothing(answer);
        }
    };
}

TEST(SchedulableObjectTest, StartingOrStoppingWithoutSchedulesSendsNothing)
{
    TestRoot root;
    ServerWorld world(root);
    TestSession& session = world.make<TestSession>(1);

    session.ScheduleStart();
    session.ScheduleStop();

    EXPECT_TRUE(world.server.requests().empty());
}

TEST(SchedulableObjectTest, StartsAndStopsItsSchedulesInOrderUntilOneFails)
{
    struct Row {
        const char* command;
        std::function<void(SchedulableObject&)> operation;
    };
    const Row rows[] = {
        {"Schedule.Start", [](SchedulableObject& o) { o.ScheduleStart(); }},
        {"Schedule.Stop", [](SchedulableObject& o) { o.ScheduleStop(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        TestRoot root;
        // The session hands out the ids 10, 11 and 12, so the refusal of 11 hits the second of
        // three schedules.
        ServerWorld world(root, {{row.command, FailsFor(11)}});
        TestSession& session = world.make<TestSession>(1, 10);
        session.newSchedule();
        session.newSchedule();
        session.newSchedule();

        EXPECT_THROW(row.operation(session), Korbalux::RPC::Exception);

        // Schedule 10 succeeded, 11 was recorded and then refused, and 12 was never contacted
        // because the exception ended the loop.
        EXPECT_EQ(IdsNamed(world.server.requests(), row.command), (std::vector<long long>{10, 11}));
    }
}

TEST(SchedulableObjectTest, RemovingOneScheduleDestroysItAndKeepsTheOthersInOrder)
{
    TestRoot root;
    ServerWorld world(root);
    TestSession& session = world.make<TestSession>(1, 20);
    TestSchedule& first = session.newSchedule();
    TestSchedule& second = session.newSchedule();
    TestSchedule& third = session.newSchedule();
    ASSERT_EQ(session.ScheduleGet(), (std::vector<Schedule*>{&first, &second, &third}));

    session.ScheduleRemove(second);

    EXPECT_EQ(session.ScheduleGet(), (std::vector<Schedule*>{&first, &third}));
    // The destroy request may still be on its way when ScheduleRemove returns, so the log is read
    // only after one request has arrived.
    ASSERT_TRUE(world.server.waitForRequests(1));
    // Ids count up from 20, which makes the second schedule 21.
    EXPECT_EQ(IdsNamed(world.server.requests(), "Schedule.Destroy"), (std::vector<long long>{21}));
    // The removed schedule must also leave the object tree, not just the schedule list.
    EXPECT_EQ(session.GetMetaDataChildren().size(), 2u);
}

TEST(SchedulableObjectTest, RemovingAnotherOwnersScheduleChangesNothing)
{
    TestRoot root;
    ServerWorld world(root);
    TestSession& session = world.make<TestSession>(1, 20);
    // Separate id ranges, from 20 and from 30, keep the schedules of the two sessions apart in the
    // log.
    TestSession& other = world.make<TestSession>(2, 30);
    TestSchedule& mine = session.newSchedule();
    TestSchedule& theirs = other.newSchedule();

    session.ScheduleRemove(theirs);

    EXPECT_EQ(session.ScheduleGet(), (std::vector<Schedule*>{&mine}));
    EXPECT_EQ(other.ScheduleGet(), (std::vector<Schedule*>{&theirs}));
    // A request sent now arrives first if nothing was destroyed.
    mine.Prepare();
    EXPECT_EQ(world.server.commands(), (std::vector<std::string>{"Schedule.Prepare"}));
}

TEST(SchedulableObjectTest, EveryWayOfDroppingTheSchedulesDestroysEachInListOrder)
{
    // The callback gets the world as well as the session, because destroying the owner goes
    // through the world that holds it.
    struct Row {
        const char* name;
        std::function<void(ServerWorld&, TestSession&)> drop;
    };
    const Row rows[] = {
        {"ScheduleRemoveAll", [](ServerWorld&, TestSession& s) { s.ScheduleRemoveAll(); }},
        {"Finalize", [](ServerWorld&, TestSession& s) { s.Finalize(); }},
        {"destroying the owner", [](ServerWorld& w, TestSession& s) { w.destroy(&s); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestRoot root;
        ServerWorld world(root);
        TestSession& session = world.make<TestSession>(1, 60);
        session.newSchedule();
        session.newSchedule();
        session.newSchedule();

        row.drop(world, session);

        ASSERT_TRUE(world.server.waitForRequests(3));
        EXPECT_EQ(IdsNamed(world.server.requests(), "Schedule.Destroy"), (std::vector<long long>{60, 61, 62}));
        // After the last row's drop the session itself is deleted and the reference dangles, so
        // its list may be read only in the other two rows.
        if (std::string(row.name) != "destroying the owner") {
            EXPECT_TRUE(session.ScheduleGet().empty());
        }
    }
}

TEST(SchedulableObjectTest, AScheduleWhoseInitializeFailsIsDestroyedAndNotListed)
{
    TestRoot root;
    ServerWorld world(root);
    TestSession& session = world.make<TestSession>(1, 70);
    TestSchedule& kept = session.newSchedule();

    // The pointer belongs to addSchedule even when it throws, so the test does not delete it. Id
    // 99 lies outside the ids counted from 70, so a destroy request for it cannot be mistaken for
    // one that hit `kept`.
    EXPECT_THROW(session.addSchedule(new TestSchedule(session, 99, /*failInitialize=*/true)), std::runtime_error);

    EXPECT_EQ(session.ScheduleGet(), (std::vector<Schedule*>{&kept}));
    ASSERT_TRUE(world.server.waitForRequests(1));
    EXPECT_EQ(IdsNamed(world.server.requests(), "Schedule.Destroy"), (std::vector<long long>{99}));
}

TEST(SchedulableObjectTest, OffersOnlyTheScheduleClassesItKnows)
{
    TestRoot root;
    ServerWorld world(root);
    TestSession& session = world.make<TestSession>(1);

    // The class is checked before anything is allocated or the id counter moves, so a refused
    // request leaves nothing behind.
    EXPECT_THROW(session.createSchedule(typeid(int)), std::invalid_argument);
    EXPECT_TRUE(session.ScheduleGet().empty());
}

TEST(SchedulableObjectTest, FindsTheNearestTrafficServerAboveIt)
{
    TestRoot root;
    ServerWorld world(root);
    TestSession& session = world.make<TestSession>(1);
    TestNode orphanParent(root, "Elsewhere");
    // This session uses the world's client but hangs under a plain node below the root. The server
    // is looked up through the parents, so sharing the client does not help it.
    TestSession orphan(orphanParent, world.client(), 2);

    EXPECT_EQ(session.ServerGet(), static_cast<AbstractBurstmillServer*>(world.traffic.Get()));
    try {
        // A try block is used instead of EXPECT_THROW because the message is compared too.
        orphan.ServerGet();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "There is no server");
    }
}

} // namespace
} // namespace API
