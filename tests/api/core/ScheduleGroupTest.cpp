/*
 * Checks the status changes of a schedule group, its membership rules and the requests it sends. A
 * test makes streams, HTTP clients or schedules in a ServerWorld, adds them to a group, runs
 * Prepare, Start or Stop, and then reads the group's status and the recording server's log.
 * Membership has two sides that the tests set separately: the group's list, filled by MembersAdd,
 * and the group recorded in the member, set by SetScheduleGroup. Several tests destroy one side
 * first, to show that the other no longer refers to it.
 */
#include "api/core/ScheduleGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "tests/api/core/ScheduleStandIns.h"

namespace API {
namespace {

using namespace Testing;

using Status = ScheduleGroupStatus;

// Takes numeric ids only; an id made from text has to be built by hand.
std::vector<RemoteId> Ids(std::initializer_list<long long> numbers)
{
    std::vector<RemoteId> ids;
    for (long long number : numbers) {
        ids.emplace_back(number);
    }
    return ids;
}

// The ids of `members`, sorted as a group sends them: by address.
template <typename T>
std::vector<RemoteId> IdsByAddress(std::vector<T*> members)
{
    // Addresses differ from run to run, so the expected order has to be computed. std::less gives
    // a total order even for pointers to unrelated objects, which a plain < does not promise. The
    // vector is a copy, so the caller's order is untouched.
    std::sort(members.begin(), members.end(), std::less<T*>());
    std::vector<RemoteId> ids;
    for (T* member : members) {
        ids.push_back(member->getRemoteId());
    }
    return ids;
}

// Joins the parts without sorting again, since a group orders ids within each kind of member and
// not across kinds.
std::vector<RemoteId> Concat(std::vector<std::vector<RemoteId>> parts)
{
    std::vector<RemoteId> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A root with one traffic server and a schedule group.
struct GroupWorld {
    // Handlers in `replaced` override the default successful answer for the commands they name.
    explicit GroupWorld(std::map<std::string, Handler> replaced = {})
        : world(root, std::move(replaced)), group(MakeChildObject<ScheduleGroup>(root))
    {
    }
    // Valid only while `group` holds an object; once a test has assigned an empty ChildObject to
    // it, this must not be called.
    ScheduleGroup& g() { return *group.Get(); }

    // The order of these three members matters. The world and the group are built on the root, and
    // destruction runs backwards: the group goes while its members still exist, then the world,
    // then the root.
    TestRoot root;
    ServerWorld world;
    ChildObject<ScheduleGroup> group;
};

// Runs the operation named by a column of the status table. `member` is expected to be in the
// group already and `extra` is not, so that adding and removing both have something to do.
void Operate(ScheduleGroup& group, const std::string& operation, GroupSchedulableObject& extra,
             GroupSchedulableObject& member)
{
    if (operation == "MembersAdd") {
        group.MembersAdd(extra);
    } else if (operation == "MembersRemove") {
        group.MembersRemove(member);
    } else if (operation == "Prepare") {
        group.Prepare();
    } else if (operation == "Start") {
        // Any name not matched above ends up as Stop, so a new operation needs its own branch
        // before this one.
        group.Start();
    } else {
        group.Stop();
    }
}

// Expects a fresh group in Configuration and walks it forward one operation at a time.
void Reach(ScheduleGroup& group, Status status)
{
    const std::vector<std::function<void()>> steps = {[&] { group.Prepare(); }, [&] { group.Start(); },
                                                      [&] { group.Stop(); }};
    // The count says how many of the steps to run: Started gives 2, so Prepare and Start run and
    // Stop does not. A status not named here, such as Error, would run all three and then fail the
    // check at the end.
    const int count = status == Status::Configuration ? 0
                      : status == Status::Prepared    ? 1
                      : status == Status::Started     ? 2
                                                      : 3;
    for (int n = 0; n < count; ++n) {
        steps[n]();
    }
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(group.StatusGet(), status);
}

TEST(ScheduleGroupTest, FollowsTheStatusTable)
{
    const Status from[] = {Status::Configuration, Status::Prepared, Status::Started, Status::Stopped};
    const char* operations[] = {"MembersAdd", "MembersRemove", "Prepare", "Start", "Stop"};
    // One row per starting status, one column per operation; nullptr: refused.
    const std::optional<Status> R = std::nullopt;
    const std::optional<Status> C = Status::Configuration, P = Status::Prepared, S = Status::Started,
                                T = Status::Stopped;
    // Read a cell as row, then column. Prepared with MembersAdd is C, so adding a member drops a
    // prepared group back to Configuration, while removing one keeps the status. Prepare is
    // accepted from each of the four rows, Start only from Prepared and Stop only from Started.
    const std::optional<Status> expected[4][5] = {
        /* Configuration */ {C, C, P, R, R},
        /* Prepared      */ {C, P, P, S, R},
        /* Started       */ {R, S, P, R, T},
        /* Stopped       */ {C, T, P, R, R},
    };
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(ConvertScheduleGroupStatusToString(from[row]) + " then " + operations[column]);
            // Each of the 20 cells gets its own world and group, so no status or request carries
            // over from the one before.
            GroupWorld w;
            TestStream& member = w.world.make<TestStream>(RemoteId(1LL));
            TestStream& extra = w.world.make<TestStream>(RemoteId(2LL));
            w.g().MembersAdd(member);
            Reach(w.g(), from[row]);
            // Reach has already sent requests of its own, for example two on the way to Started,
            // so a refusal is checked against this count and not against zero.
            const std::size_t sentBefore = w.world.server.requests().size();
            const long long membersBefore = w.g().MembersLengthGet();

            if (!expected[row][column]) {
                // A refused operation must throw before it changes anything: status, member count
                // and request log all have to stay as they were.
                EXPECT_THROW(Operate(w.g(), operations[column], extra, member), PrivateExceptions::ScheduleNotPrepared);
                EXPECT_EQ(w.g().StatusGet(), from[row]);
                EXPECT_EQ(w.g().MembersLengthGet(), membersBefore);
                EXPECT_EQ(w.world.server.requests().size(), sentBefore);
            } else {
                Operate(w.g(), operations[column], extra, member);
                EXPECT_EQ(w.g().StatusGet(), *expected[row][column]);
            }
        }
    }
}

TEST(ScheduleGroupTest, ANewGroupDescribesItselfAsEmptyAndInConfiguration)
{
    GroupWorld w;

    const std::string text = w.g().DescriptionGet();

    EXPECT_EQ(text, "ScheduleGroup: {\n  Number of members: 0\n  Status: configure\n}\n");
}

TEST(ScheduleGroupTest, SendsOneRequestPerServerWithStreamsThenHTTPClientsThenSchedules)
{
    GroupWorld w;
    // A second server under the same root, so the group has members on two servers.
    ServerWorld other(w.root);
    TestStream& s1 = w.world.make<TestStream>(RemoteId(11LL));
    TestStream& s2 = w.world.make<TestStream>(RemoteId(12LL));
    TestStream& s3 = w.world.make<TestStream>(RemoteId(13LL));
    TestHTTPClient& h1 = w.world.make<TestHTTPClient>(21);
    TestHTTPClient& h2 = w.world.make<TestHTTPClient>(22);
    TestSchedule& sched = w.world.make<TestSession>(1, 31).newSchedule();
    TestStream& elsewhere = other.make<TestStream>(RemoteId(41LL));
    // The kinds are mixed on purpose. If the group sent ids in the order of adding, the comparison
    // below would fail.
    for (GroupSchedulableObject* member :
         std::vector<GroupSchedulableObject*>{&sched, &h2, &s3, &elsewhere, &s1, &h1, &s2}) {
        w.g().MembersAdd(*member);
    }

    w.g().Prepare();

    const auto here = w.world.server.requests();
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].command, "ScheduleGroup.Prepare");
    // Streams come first and HTTP clients second, each sorted by address within its kind, and the
    // schedule's id 31 is last.
    EXPECT_EQ(IdsOf(here[0]),
              Concat({IdsByAddress<TestStream>({&s1, &s2, &s3}), IdsByAddress<TestHTTPClient>({&h1, &h2}), Ids({31})}));
    const auto there = other.server.requests();
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(IdsOf(there[0]), Ids({41}));
    // Seven members were added, but the schedule is not counted.
    EXPECT_EQ(w.g().MembersLengthGet(), 6);
}

TEST(ScheduleGroupTest, ListsHTTPClientsThenStreamsButNeverSchedules)
{
    GroupWorld w;
    TestStream& stream = w.world.make<TestStream>(RemoteId(1LL));
    TestHTTPClient& client = w.world.make<TestHTTPClient>(2);
    TestSchedule& schedule = w.world.make<TestSession>(3, 30).newSchedule();
    w.g().MembersAdd(schedule);
    // The schedule is accepted as a member, yet neither the count nor the list shows it.
    EXPECT_EQ(w.g().MembersLengthGet(), 0);
    EXPECT_TRUE(w.g().MembersGet().empty());

    w.g().MembersAdd(stream);
    w.g().MembersAdd(client);

    // The stream was added first, so this order comes from the kind of member and not from the
    // order of adding.
    EXPECT_EQ(w.g().MembersGet(), (std::vector<AbstractObject*>{&client, &stream}));
    EXPECT_EQ(w.g().MembersLengthGet(), 2);
}

TEST(ScheduleGroupTest, AGroupOfSchedulesOnlyStillSendsTheirIds)
{
    GroupWorld w;
    TestSchedule& schedule = w.world.make<TestSession>(3, 30).newSchedule();
    w.g().MembersAdd(schedule);

    // MembersLengthGet would give 0 here, so the count cannot be used to decide whether there is
    // something to send.
    w.g().Prepare();

    const auto requests = w.world.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(IdsOf(requests[0]), Ids({30}));
}

TEST(ScheduleGroupTest, AnEmptyGroupMovesThroughItsStatusesWithoutARequest)
{
    GroupWorld w;

    // Without members there is no server to contact, so the status changes are purely local.
    w.g().Prepare();
    w.g().Start();
    w.g().Stop();

    EXPECT_EQ(w.g().StatusGet(), Status::Stopped);
    EXPECT_TRUE(w.world.server.requests().empty());
}

TEST(ScheduleGroupTest, AddingAMemberTwiceListsItOnceButResetsTheStatusEachTime)
{
    GroupWorld w;
    TestStream& stream = w.world.make<TestStream>(RemoteId(1LL));
    w.g().MembersAdd(stream);
    w.g().Prepare();

    // The member list does not change, but the group still falls back from Prepared to
    // Configuration and has to be prepared again.
    w.g().MembersAdd(stream);

    EXPECT_EQ(w.g().StatusGet(), Status::Configuration);
    EXPECT_EQ(w.g().MembersLengthGet(), 1);
}

TEST(ScheduleGroupTest, ObjectsNoGroupAcceptsAreRefusedAndRemovingThemChangesNothing)
{
    GroupWorld w;
    // Kind None marks a stream that a group refuses to take.
    TestStream& roamingStream = w.world.make<TestStream>(RemoteId(1LL), GroupMemberKind::None);
    TestStream& member = w.world.make<TestStream>(RemoteId(2LL));
    TestStream& stranger = w.world.make<TestStream>(RemoteId(3LL));
    w.g().MembersAdd(member);
    w.g().Prepare();

    // Adding such an object throws, while removing it, or a stream that was never added, is
    // silently ignored. The group stays Prepared throughout, so the failed add did not reset the
    // status as a successful one would.
    EXPECT_THROW(w.g().MembersAdd(roamingStream), ConfigError);
    w.g().MembersRemove(roamingStream);
    w.g().MembersRemove(stranger);

    EXPECT_EQ(w.g().MembersGet(), (std::vector<AbstractObject*>{&member}));
    EXPECT_EQ(w.g().StatusGet(), Status::Prepared);
}

TEST(ScheduleGroupTest, SetScheduleGroupLeavesTheRecordedGroupWithoutJoiningTheNewOne)
{
    GroupWorld w;
    ChildObject<ScheduleGroup> second = MakeChildObject<ScheduleGroup>(w.root);
    TestStream& stream = w.world.make<TestStream>(RemoteId(1LL));
    // This only records the group in the stream. The MembersAdd that follows is what puts the
    // stream on the group's list.
    stream.SetScheduleGroup(w.g());
    w.g().MembersAdd(stream);

    // Recording another group takes the stream off the first group's list, but the second list
    // stays empty until MembersAdd is called on it.
    stream.SetScheduleGroup(*second.Get());

    EXPECT_EQ(w.g().MembersLengthGet(), 0);
    EXPECT_EQ(second.Get()->MembersLengthGet(), 0);
    EXPECT_EQ(stream.ScheduleGroupGet(), second.Get());

    second.Get()->MembersAdd(stream);
    stream.SetScheduleGroup(*second.Get());
    EXPECT_EQ(second.Get()->MembersLengthGet(), 1) << "the recorded group again: nothing happens";
}

TEST(ScheduleGroupTest, TakingMembersOutClearsTheirBackReferences)
{
    struct Row {
        const char* name;
        std::function<void(GroupWorld&, TestStream&)> takeOut;
    };
    const Row rows[] = {
        {"MembersRemove", [](GroupWorld& w, TestStream& s) { w.g().MembersRemove(s); }},
        {"MembersClear", [](GroupWorld& w, TestStream&) { w.g().MembersClear(); }},
        {"Finalize", [](GroupWorld& w, TestStream&) { w.g().Finalize(); }},
        {"destroying the group", [](GroupWorld& w, TestStream&) { w.group = ChildObject<ScheduleGroup>(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GroupWorld w;
        TestStream& stream = w.world.make<TestStream>(RemoteId(1LL));
        // Both sides are linked, so the group can find the stream through its list and has a back
        // reference to clear.
        stream.SetScheduleGroup(w.g());
        w.g().MembersAdd(stream);

        row.takeOut(w, stream);

        EXPECT_EQ(stream.ScheduleGroupGet(), nullptr);
    }
}

TEST(ScheduleGroupTest, AMemberDestroyedWhileListedLeavesTheGroup)
{
    GroupWorld w;
    TestStream& gone = w.world.make<TestStream>(RemoteId(1LL));
    TestStream& kept = w.world.make<TestStream>(RemoteId(2LL));
    TestSession& session = w.world.make<TestSession>(3, 30);
    TestSchedule& removedSchedule = session.newSchedule();
    for (GroupSchedulableObject* member : std::vector<GroupSchedulableObject*>{&gone, &kept, &removedSchedule}) {
        w.g().MembersAdd(*member);
    }
    // Only `gone` records the group. The schedule is listed without a back reference and must
    // still leave the list when it is destroyed.
    gone.SetScheduleGroup(w.g());

    w.world.destroy(&gone);
    session.ScheduleRemove(removedSchedule);
    w.g().Prepare();

    EXPECT_EQ(w.g().MembersGet(), (std::vector<AbstractObject*>{&kept}));
    // The log can also hold the Schedule.Destroy sent for the removed schedule, so the group's
    // request is taken from the end and the total is not checked.
    const auto requests = w.world.server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(IdsOf(requests.back()), Ids({2}));
    // The group's teardown must not reach the destroyed members.
    w.group = ChildObject<ScheduleGroup>();
}

TEST(ScheduleGroupTest, AMemberOutlivingItsGroupCanJoinAnother)
{
    GroupWorld w;
    TestStream& stream = w.world.make<TestStream>(RemoteId(1LL));
    stream.SetScheduleGroup(w.g());
    w.g().MembersAdd(stream);
    // The stream's back reference is cleared here. If it were kept, the next SetScheduleGroup
    // would try to leave a group that no longer exists.
    w.group = ChildObject<ScheduleGroup>();
    ChildObject<ScheduleGroup> next = MakeChildObject<ScheduleGroup>(w.root);

    stream.SetScheduleGroup(*next.Get());
    next.Get()->MembersAdd(stream);

    EXPECT_EQ(next.Get()->MembersLengthGet(), 1);
}

// Refuses the group commands once told to.
Handler RefusesWhen(const std::shared_ptr<bool>& refuse)
{
    // The flag is shared with the test, which can therefore switch the refusal on after the server
    // has been built with this handler.
    return [refuse](const RecursiveAttribute&, Answer answer) {
        if (*refuse) {
            AnswerError(answer, std::make_exception_ptr(Korbalux::Communication::ConfigError()));
        } else {
            AnswerNothing(answer);
        }
    };
}

TEST(ScheduleGroupTest, AFailingServerEndsTheOperationAndKeepsTheStatus)
{
    for (bool firstFails : {true, false}) {
        SCOPED_TRACE(firstFails ? "the first server fails" : "the second server fails");
        TestRoot root;
        // Which server is contacted first is known only once both exist, so both start out
        // accepting and one flag is set later.
        auto refuseOne = std::make_shared<bool>(false);
        auto refuseTwo = std::make_shared<bool>(false);
        ServerWorld one(root, {{"ScheduleGroup.Prepare", RefusesWhen(refuseOne)}});
        ServerWorld two(root, {{"ScheduleGroup.Prepare", RefusesWhen(refuseTwo)}});
        // Servers are contacted in the order of their addresses.
        const bool oneIsFirst = std::less<AbstractBurstmillServer*>()(one.traffic.Get(), two.traffic.Get());
        ServerWorld& first = oneIsFirst ? one : two;
        // The flag set below belongs to the server that should fail. With firstFails true and
        // `two` first in address order, the two values differ and refuseTwo is set; when they are
        // equal it is refuseOne.
        ServerWorld& second = oneIsFirst ? two : one;
        *((firstFails == oneIsFirst) ? refuseOne : refuseTwo) = true;
        ChildObject<ScheduleGroup> group = MakeChildObject<ScheduleGroup>(root);
        group.Get()->MembersAdd(first.make<TestStream>(RemoteId(1LL)));
        group.Get()->MembersAdd(second.make<TestStream>(RemoteId(2LL)));

        EXPECT_THROW(group.Get()->Prepare(), Korbalux::RPC::Exception);

        // The status moves only after every server has accepted. When the second one fails, the
        // first has already prepared its members, and its single logged request shows that nothing
        // is sent to undo that.
        EXPECT_EQ(group.Get()->StatusGet(), Status::Configuration);
        EXPECT_EQ(first.server.requests().size(), 1u);
        // A failure at the first server ends the operation before the second is contacted.
        EXPECT_EQ(second.server.requests().size(), firstFails ? 0u : 1u);
        group = ChildObject<ScheduleGroup>();
    }
}

TEST(ScheduleGroupTest, MembersThatCannotBeAddressedStopTheOperationBeforeAnyRequest)
{
    struct Row {
        const char* name;
        bool textIdOnSameServer;
        std::function<void(ScheduleGroup&)> expectFailure;
    };
    // Both rows add their members without complaint; the problem shows only when Prepare collects
    // the ids for each server.
    const Row rows[] = {
        {"ids of both kinds on one server", true, [](ScheduleGroup& g) { EXPECT_THROW(g.Prepare(), ConfigError); }},
        {"a member without a server", false,
         [](ScheduleGroup& g) {
             try {
                 g.Prepare();
                 ADD_FAILURE() << "no error";
             } catch (const std::runtime_error& error) {
                 EXPECT_STREQ(error.what(), "There is no server");
             }
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GroupWorld w;
        TestNode orphanPort(w.root, "Elsewhere");
        // This stream can be addressed in both rows. That no request goes out even for it shows
        // that the ids are collected for the whole group before the first one is sent.
        w.g().MembersAdd(w.world.make<TestStream>(RemoteId(1LL)));
        // Declared after the world and the orphan port, so it is destroyed before them and leaves
        // the group while the group still exists.
        std::unique_ptr<TestStream> orphan;
        if (row.textIdOnSameServer) {
            w.g().MembersAdd(w.world.make<TestStream>(RemoteId(std::string("stream-2"))));
        } else {
            // Built by hand because make() places objects under the world's port, where a server
            // would be found.
            orphan = std::make_unique<TestStream>(orphanPort, w.world.client(), RemoteId(3LL));
            w.g().MembersAdd(*orphan);
        }

        row.expectFailure(w.g());

        EXPECT_TRUE(w.world.server.requests().empty());
        EXPECT_EQ(w.g().StatusGet(), Status::Configuration);
    }
}

TEST(ScheduleGroupStatusTest, ConvertsEveryStatusAndRefusesOtherValues)
{
    const std::pair<Status, const char*> rows[] = {
        {Status::Configuration, "configure"}, {Status::Prepared, "prepared"}, {Status::Started, "started"},
        {Status::Stopped, "stopped"},         {Status::Error, "error"},
    };
    for (const auto& [status, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ConvertScheduleGroupStatusToString(status), text);
    }
    // 5 is not the value of any of the five statuses above, and such a value has to throw instead
    // of producing some text.
    EXPECT_THROW(ConvertScheduleGroupStatusToString(static_cast<Status>(5)), InvalidEnumException<Status>);
}

} // namespace
} // namespace API
