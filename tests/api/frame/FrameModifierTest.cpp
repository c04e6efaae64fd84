/*
 * Runs the incremental and random field modifiers of a frame against a simulated server. A test
 * clears the list of sent commands with NewCommands, acts on the frame or its modifier, then
 * compares the commands sent since, the cached values behind the getters and, in places, the
 * server's own objects. Injected faults replace a reply, refuse a request or close the connection,
 * which shows whether a cached value came from the server or from the caller. A frame holds at
 * most one field modifier, of either kind, so tests that need a second one drop the first or use
 * another frame.
 */
#include "api/frame/FrameFieldModifierIncremental.h"
#include "api/frame/FrameFieldModifierRandom.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/frame/Frame.h"
#include "communication/Exceptions.h"
#include "sim/Fault.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameModifier.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

// The braces build a vector with one element holding the value. Parentheses would take the value
// as a size, so 11 would give eleven zeros.
RecursiveAttribute Int64(long long value) { return RecursiveAttribute(std::vector<long long>{value}); }

// Gives each test its own simulated server with one port, one stream and one frame that has no
// modifier yet.
class FrameModifierTest : public ::testing::Test {
protected:
    // TEST_F constructs the fixture without arguments, so the tests here run on the default server
    // configuration.
    explicit FrameModifierTest(sim::SimConfig config = {})
        : setup({.server = std::move(config), .ports = {"nontrunk-1"}, .streams = 1})
    {
    }

    // The server's copy of the frame's field modifier.
    sim::FieldModifierObject ServerModifier()
    {
        // The frame's id is the key that links the client object to the server's copy, so it is
        // fetched before the state is entered.
        const RemoteId id = frame->getRemoteId();
        setup.Sync();
        // The lambda's return type is deduced without a reference, so the caller gets a copy and
        // nothing that points into the simulator's state.
        return setup.sim.withState([&](sim::SimState& state) {
            // The lookup takes two steps, from frame id to frame object to the modifier it refers
            // to. The value is taken without a test, so call this only while the frame holds a
            // modifier.
            const sim::FrameObject& held = state.objects().get<sim::FrameObject>(id);
            return state.objects().get<sim::FieldModifierObject>(held.fieldModifier.value());
        });
    }

    // Keep this ahead of the frame pointer: members are initialised in the order they are
    // declared, and the frame is created through this object.
    SimFixture setup;
    Frame* frame = setup.NewFrame();
};

// After the Add command the client reads back each setting and caches the replies, so the getters
// show the server's state and not values assumed by the client.
TEST_F(FrameModifierTest, ANewIncrementalModifierShowsWhatTheServerReported)
{
    setup.NewCommands();
    // The two replaced replies, -7 and -3, differ from the usual initial value 0 and step 1. A
    // client that filled in defaults by itself would fail the getter checks below.
    setup.sim.addFault(sim::Fault::Code(WireName<Wire::FrameModifier::GetFieldModifierInitialValue>(), 100, Int64(-7)));
    setup.sim.addFault(sim::Fault::Code(WireName<Wire::FrameModifier::GetFieldModifierValueStep>(), 100, Int64(-3)));

    FrameFieldModifierIncremental* modifier = frame->ModifierFieldIncrementalAdd();

    // The whole list is compared, so an extra, missing or reordered request fails the test as
    // well.
    EXPECT_EQ(setup.NewCommands(), (std::vector<std::string>{
                                       WireName<Wire::FrameModifier::AddIncrementalFieldModifier>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierOffset>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierLength>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierInitialValue>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierMinimumValue>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierMaximumValue>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierValueStep>(),
                                   }));
    EXPECT_EQ(modifier->OffsetGet(), 56);
    EXPECT_EQ(modifier->LengthGet(), 2);
    EXPECT_EQ(modifier->InitialValueGet(), -7);
    EXPECT_EQ(modifier->MinimumGet(), 0);
    // 65535 is the largest number that fits the default length of 2 bytes: 256 * 256 - 1.
    EXPECT_EQ(modifier->MaximumGet(), 65535);
    EXPECT_EQ(modifier->StepGet(), -3);
    EXPECT_EQ(modifier->FrameGet(), frame);
}

// This kind has no initial value and no step, so creating it takes the Add command and four reads,
// five requests against seven for the incremental kind.
TEST_F(FrameModifierTest, ANewRandomModifierReadsItsFourValuesOnly)
{
    setup.NewCommands();
    FrameFieldModifierRandom* modifier = frame->ModifierFieldRandomAdd();

    EXPECT_EQ(setup.NewCommands(), (std::vector<std::string>{
                                       WireName<Wire::FrameModifier::AddRandomFieldModifier>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierOffset>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierLength>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierMinimumValue>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierMaximumValue>(),
                                   }));
    EXPECT_EQ(modifier->OffsetGet(), 56);
    EXPECT_EQ(modifier->MaximumGet(), 65535);
}

// Support is decided separately for each kind by its own Add command. Each row hides one of the
// two commands, expects that kind to be refused, then creates the other kind on the same frame.
TEST(FrameModifierGateTest, AServerWithoutTheAddCommandRefusesThatKindOnly)
{
    struct Row {
        std::string hidden;
        // Also selects which kind is tried: true means the random one must be refused and the
        // incremental one must work.
        bool incrementalWorks;
    };
    const std::vector<Row> rows = {
        {WireName<Wire::FrameModifier::AddIncrementalFieldModifier>(), false},
        {WireName<Wire::FrameModifier::AddRandomFieldModifier>(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hidden);
        SimFixture setup({.server = Without({row.hidden}), .ports = {"nontrunk-1"}, .streams = 1});
        Frame* frame = setup.NewFrame();
        setup.NewCommands();

        // The first lambda is wrapped by hand because two lambdas have different types and the
        // conditional operator needs one common type. The second then converts to it.
        const std::function<void()> refused = row.incrementalWorks
                                                  ? std::function<void()>([&] { frame->ModifierFieldRandomAdd(); })
                                                  : [&] { frame->ModifierFieldIncrementalAdd(); };
        try {
            refused();
            // Reached only if the call did not throw. It records the failure and lets the checks
            // below run too.
            ADD_FAILURE() << "accepted";
        } catch (const UnsupportedFeature& error) {
            EXPECT_EQ(error.getInfo(), "Frame Field Modifiers");
        }
        // The refusal comes from the client itself: no command goes out and the frame is left
        // without a modifier.
        EXPECT_TRUE(setup.NewCommands().empty());
        EXPECT_EQ(frame->ModifierFieldGet<FrameFieldModifier>(), nullptr);

        if (row.incrementalWorks) {
            EXPECT_NE(frame->ModifierFieldIncrementalAdd(), nullptr);
        } else {
            EXPECT_NE(frame->ModifierFieldRandomAdd(), nullptr);
        }
    }
}

// Under the Legacy profile both kinds are refused, whereas hiding a single Add command above still
// leaves the other kind usable.
TEST(FrameModifierGateTest, ALegacyServerHasNoFieldModifiers)
{
    sim::SimConfig config;
    config.profile = sim::Profile::Legacy;
    SimFixture setup({.server = config, .ports = {"nontrunk-1"}, .streams = 1});
    Frame* frame = setup.NewFrame();
    EXPECT_THROW(frame->ModifierFieldIncrementalAdd(), UnsupportedFeature);
    EXPECT_THROW(frame->ModifierFieldRandomAdd(), UnsupportedFeature);
}

// Creation is the Add command and its reads; failing request N must leave no
// modifier on either side, and the frame must take a new one afterwards.
TEST(FrameModifierCreationTest, ACreationFailingAtAnyStepLeavesNoModifierOnEitherSide)
{
    struct Kind {
        const char* name;
        // Counts the Add command plus the reads: 1 + 6 for incremental, 1 + 4 for random. It
        // bounds the loop over failing steps, so it has to change whenever creation gains or loses
        // a request.
        int requests;
        std::function<FrameFieldModifier*(Frame&)> add;
    };
    const std::vector<Kind> kinds = {
        {"incremental", 7, [](Frame& frame) { return frame.ModifierFieldIncrementalAdd(); }},
        {"random", 5, [](Frame& frame) { return frame.ModifierFieldRandomAdd(); }},
    };
    for (const Kind& kind : kinds) {
        for (int failing = 0; failing < kind.requests; ++failing) {
            SCOPED_TRACE(std::string(kind.name) + ", failing request " + std::to_string(failing));
            // Each step gets a new server, so the object and command counts below belong to this
            // one attempt.
            SimFixture setup({.ports = {"nontrunk-1"}, .streams = 1});
            Frame* frame = setup.NewFrame();
            setup.NewCommands();
            // Lets the given number of requests pass and refuses the next one: 0 hits the Add
            // command, 1 the offset read. It is installed after the frame exists, so that the
            // requests for making the frame are not counted.
            setup.sim.addFault(sim::Fault::Throw(sim::kAnyCommand, {"InvalidConfig"}, "refused").after(failing));

            EXPECT_THROW(kind.add(*frame), PrivateExceptions::InvalidConfig);
            // The second creation at the end of the loop must not run into a fault left from the
            // first.
            setup.sim.clearFaults();

            EXPECT_EQ(frame->ModifierFieldGet<FrameFieldModifier>(), nullptr);
            EXPECT_EQ(setup.ServerCount<sim::FieldModifierObject>(), 0u);
            // If the Add command itself fails, the server has nothing to remove. From the first
            // read on it already holds the modifier, so the client must undo that with exactly one
            // destroy command.
            EXPECT_EQ(setup.journal().count<Wire::FrameModifier::DestroyFieldModifier>(), failing == 0 ? 0u : 1u);
            EXPECT_NE(kind.add(*frame), nullptr);
        }
    }
}

// The settings an incremental modifier keeps as sent, each with its default, a
// value the server refuses, one it accepts, and where the server holds it.
TEST_F(FrameModifierTest, OffsetLengthAndStepAreCachedAsSentWithoutAReadBackAndARefusalChangesNothing)
{
    struct Row {
        const char* name;
        // Every setter takes a long long so that one table fits all three; the offset and length
        // rows narrow it to the int their setters expect.
        std::function<void(FrameFieldModifierIncremental&, long long)> set;
        std::function<long long(const FrameFieldModifierIncremental&)> get;
        std::string command;
        long long initial;
        long long refused;
        long long value;
        // Reads the same setting from the server's object, to be compared with the client's cached
        // value.
        std::function<long long(const sim::FieldModifierObject&)> held;
    };
    const std::vector<Row> rows = {
        {"offset", [](FrameFieldModifierIncremental& m, long long v) { m.OffsetSet(static_cast<int>(v)); },
         [](const FrameFieldModifierIncremental& m) -> long long { return m.OffsetGet(); },
         WireName<Wire::FrameModifier::SetFieldModifierOffset>(), 56, -1, 88,
         [](const sim::FieldModifierObject& held) -> long long { return held.offset; }},
        {"length", [](FrameFieldModifierIncremental& m, long long v) { m.LengthSet(static_cast<int>(v)); },
         [](const FrameFieldModifierIncremental& m) -> long long { return m.LengthGet(); },
         WireName<Wire::FrameModifier::SetFieldModifierLength>(), 2, 8, 4,
         [](const sim::FieldModifierObject& held) -> long long { return held.length; }},
        {"step", [](FrameFieldModifierIncremental& m, long long v) { m.StepSet(v); },
         [](const FrameFieldModifierIncremental& m) { return m.StepGet(); },
         WireName<Wire::FrameModifier::SetFieldModifierValueStep>(), 1, 0, -5,
         [](const sim::FieldModifierObject& held) -> long long { return held.step; }},
    };
    // Long enough for a 4-byte field at offset 88: the server refuses a field
    // its frame cannot carry.
    frame->BytesSet(std::string(2 * 100, '0'));
    FrameFieldModifierIncremental* modifier = frame->ModifierFieldIncrementalAdd();
    // The rows share one modifier and build on each other: the length becomes 4 while the offset
    // is already 88, which ends at 88 + 4 = 92, within the 100 bytes set above.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.get(*modifier), row.initial);
        // The getter must still return the old value afterwards, so the cache may be written only
        // once the server has accepted the request.
        EXPECT_THROW(row.set(*modifier, row.refused), PrivateExceptions::InvalidConfig);
        EXPECT_EQ(row.get(*modifier), row.initial);
        // Clears the refused request from the list, so the comparison below sees only the accepted
        // one.
        setup.NewCommands();

        row.set(*modifier, row.value);

        // A single command means there was no read back: the cached value is the one the caller
        // passed.
        EXPECT_EQ(setup.NewCommands(), std::vector<std::string>{row.command});
        EXPECT_EQ(row.get(*modifier), row.value);
        EXPECT_EQ(row.held(ServerModifier()), row.value);
    }
}

// Setting any one of initial value, minimum or maximum makes the client read all three again, so a
// change the server made to the other two also reaches the cache.
TEST_F(FrameModifierTest, BoundsAreReadBackAsTheServerAdjustedThem)
{
    struct Row {
        const char* name;
        std::function<void(FrameFieldModifierIncremental&)> set;
    };
    const std::vector<Row> rows = {
        {"initial value", [](FrameFieldModifierIncremental& m) { m.InitialValueSet(10); }},
        {"minimum", [](FrameFieldModifierIncremental& m) { m.MinimumSet(10); }},
        {"maximum", [](FrameFieldModifierIncremental& m) { m.MaximumSet(1000); }},
    };
    FrameFieldModifierIncremental* modifier = frame->ModifierFieldIncrementalAdd();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setup.NewCommands();
        // The server reports values other than those sent: the cache must follow it.
        setup.sim.addFault(
            sim::Fault::Code(WireName<Wire::FrameModifier::GetFieldModifierInitialValue>(), 100, Int64(11)));
        setup.sim.addFault(
            sim::Fault::Code(WireName<Wire::FrameModifier::GetFieldModifierMinimumValue>(), 100, Int64(-12)));
        setup.sim.addFault(
            sim::Fault::Code(WireName<Wire::FrameModifier::GetFieldModifierMaximumValue>(), 100, Int64(13)));

        row.set(*modifier);

        const std::vector<std::string> sent = setup.NewCommands();
        // This has to be an ASSERT, which leaves the test on failure, because the next statement
        // steps past the first element and an empty list has none. That first element is the Set
        // command, which differs from row to row and is not compared.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
                  (std::vector<std::string>{WireName<Wire::FrameModifier::GetFieldModifierInitialValue>(),
                                            WireName<Wire::FrameModifier::GetFieldModifierMinimumValue>(),
                                            WireName<Wire::FrameModifier::GetFieldModifierMaximumValue>()}));
        // None of these numbers was sent. The first row sends 10 and must show 11, and three
        // different replies also reveal two values that were swapped.
        EXPECT_EQ(modifier->InitialValueGet(), 11);
        EXPECT_EQ(modifier->MinimumGet(), -12);
        EXPECT_EQ(modifier->MaximumGet(), 13);
    }
}

TEST_F(FrameModifierTest, ARandomModifiersBoundsAreReadBackMinimumFirst)
{
    FrameFieldModifierRandom* modifier = frame->ModifierFieldRandomAdd();
    setup.NewCommands();
    // Only the minimum's reply is replaced. The maximum read is answered normally, so the 500
    // expected below is the server's own value.
    setup.sim.addFault(sim::Fault::Code(WireName<Wire::FrameModifier::GetFieldModifierMinimumValue>(), 100, Int64(-1)));

    modifier->MaximumSet(500);

    // The setter for one bound refreshes both, but there is no initial value to read here as there
    // is for the incremental kind.
    EXPECT_EQ(setup.NewCommands(), (std::vector<std::string>{
                                       WireName<Wire::FrameModifier::SetFieldModifierMaximumValue>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierMinimumValue>(),
                                       WireName<Wire::FrameModifier::GetFieldModifierMaximumValue>(),
                                   }));
    EXPECT_EQ(modifier->MinimumGet(), -1);
    EXPECT_EQ(modifier->MaximumGet(), 500);

    // A failing maximum read keeps the minimum already read.
    setup.sim.addFault(
        sim::Fault::Throw(WireName<Wire::FrameModifier::GetFieldModifierMaximumValue>(), {"InvalidConfig"}, "gone"));
    // The server has already taken the 7 when the second read fails. An exception from a bound
    // setter therefore does not prove that nothing changed; here the cached minimum moves although
    // the call throws.
    EXPECT_THROW(modifier->MinimumSet(7), PrivateExceptions::InvalidConfig);
    EXPECT_EQ(modifier->MinimumGet(), 7);
    EXPECT_EQ(modifier->MaximumGet(), 500);
}

TEST_F(FrameModifierTest, ARefusedBoundLeavesTheCacheUnchanged)
{
    FrameFieldModifierIncremental* modifier = frame->ModifierFieldIncrementalAdd();

    // 70000 is above the maximum of 65535. The Set command itself is refused, so no read follows
    // and the cached minimum stays 0.
    EXPECT_THROW(modifier->MinimumSet(70000), PrivateExceptions::InvalidConfig);

    EXPECT_EQ(modifier->MinimumGet(), 0);
}

// The limit of one field modifier covers both kinds together, so with an incremental one in place
// a random one is refused just like another incremental one.
TEST_F(FrameModifierTest, ASecondFieldModifierIsRefusedAndTheFirstStays)
{
    FrameFieldModifierIncremental* held = frame->ModifierFieldIncrementalAdd();
    setup.NewCommands();

    try {
        frame->ModifierFieldRandomAdd();
        ADD_FAILURE() << "accepted";
    } catch (const Korbalux::Communication::UnsupportedConfig& error) {
        EXPECT_EQ(error.getMessage(), "Multiple Frame Field Modifiers");
    }
    EXPECT_THROW(frame->ModifierFieldIncrementalAdd(), Korbalux::Communication::UnsupportedConfig);

    // The client refuses by itself, before sending anything, so the server never has a second
    // modifier to clean up.
    EXPECT_TRUE(setup.NewCommands().empty());
    EXPECT_EQ(frame->ModifierFieldGet<FrameFieldModifier>(), held);
    // The typed getters filter by the kind that is held: the incremental list has the one
    // modifier, while the random list is empty and the random lookup gives null.
    EXPECT_EQ(frame->ModifierFieldIncrementalGet(), std::vector<FrameFieldModifierIncremental*>{held});
    EXPECT_TRUE(frame->ModifierFieldRandomGet().empty());
    EXPECT_EQ(frame->ModifierFieldGet<FrameFieldModifierRandom>(), nullptr);
}

// A frame drops only the modifier it holds; another frame's modifier passed
// by mistake is left alone on both frames, like a child list ignores what it
// does not hold.
TEST(FrameFieldModifierDropTest, AFrameDropsItsOwnFieldModifierAndLeavesAnotherFramesAlone)
{
    struct Row {
        const char* name;
        std::function<FrameFieldModifier*(Frame&)> add;
        // Takes the base type so that one table serves both kinds. The cast inside throws if the
        // kinds differ, so a row must add and drop the same kind.
        std::function<void(Frame&, FrameFieldModifier&)> drop;
    };
    const std::vector<Row> rows = {
        {"incremental", [](Frame& f) { return f.ModifierFieldIncrementalAdd(); },
         [](Frame& f, FrameFieldModifier& m) {
             f.ModifierFieldIncrementalDestroy(dynamic_cast<FrameFieldModifierIncremental&>(m));
         }},
        {"random", [](Frame& f) { return f.ModifierFieldRandomAdd(); },
         [](Frame& f, FrameFieldModifier& m) {
             f.ModifierFieldRandomDestroy(dynamic_cast<FrameFieldModifierRandom&>(m));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A server per row keeps the object counts exact: two modifiers before the drop and one
        // after it.
        SimFixture local({.ports = {"nontrunk-1"}, .streams = 1});
        Frame* mine = local.NewFrame();
        Frame* other = local.NewFrame();
        FrameFieldModifier* own = row.add(*mine);
        FrameFieldModifier* foreign = row.add(*other);
        local.NewCommands();

        row.drop(*mine, *foreign);
        // Passing the wrong modifier must not reach the server, where a destroy command would
        // delete what the other frame still uses.
        EXPECT_TRUE(local.NewCommands().empty());
        // `own` is used below: stop here if it went.
        ASSERT_EQ(mine->ModifierFieldGet<FrameFieldModifier>(), own);
        EXPECT_EQ(other->ModifierFieldGet<FrameFieldModifier>(), foreign);
        EXPECT_EQ(local.ServerCount<sim::FieldModifierObject>(), 2u);

        // The pointer to this modifier must not be used after this call; the checks that follow go
        // through the frames or through the other frame's modifier.
        row.drop(*mine, *own);
        EXPECT_EQ(local.NewCommands(), std::vector<std::string>{WireName<Wire::FrameModifier::DestroyFieldModifier>()});
        EXPECT_EQ(mine->ModifierFieldGet<FrameFieldModifier>(), nullptr);
        EXPECT_EQ(other->ModifierFieldGet<FrameFieldModifier>(), foreign);
        EXPECT_EQ(local.ServerCount<sim::FieldModifierObject>(), 1u);

        // With nothing held, dropping sends nothing; a new modifier may come.
        row.drop(*mine, *foreign);
        EXPECT_TRUE(local.NewCommands().empty());
        EXPECT_EQ(other->ModifierFieldGet<FrameFieldModifier>(), foreign);
        EXPECT_NE(row.add(*mine), nullptr);
    }
}

TEST_F(FrameModifierTest, DroppingAModifierOnALostConnectionRaisesNothing)
{
    frame->ModifierFieldIncrementalAdd();
    // The connection closes at the destroy command, so the client gets no normal answer to it.
    setup.sim.addFault(sim::Fault::Close(WireName<Wire::FrameModifier::DestroyFieldModifier>()));

    frame->ModifierFieldIncrementalDestroy(*frame->ModifierFieldIncrementalGet().at(0));

    // The frame lets go of its modifier even though the server could not confirm the removal.
    EXPECT_EQ(frame->ModifierFieldGet<FrameFieldModifier>(), nullptr);
}

TEST_F(FrameModifierTest, DescriptionsListTheCachedValues)
{
    FrameFieldModifierIncremental* incremental = frame->ModifierFieldIncrementalAdd();
    // Only the offset is changed. Seeing "30" shows that the getters return the current cached
    // value, while the other entries keep their defaults.
    incremental->OffsetSet(30);
    const MetaData::AttributeGetters& attributes = incremental->GetAttributeGetters();
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& [name, getter] : attributes) {
        shown.emplace_back(name, getter());
    }
    // The order is part of the comparison: entries come out sorted by name, not in the order the
    // settings are read from the server.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"Initial value", "0"},
                                                                       {"Length", "2"},
                                                                       {"Maximum value", "65535"},
                                                                       {"Minimum value", "0"},
                                                                       {"Offset", "30"},
                                                                       {"Step", "1"}}));

    // The incremental modifier has to go first, since the frame would refuse a second one. Neither
    // it nor the attribute reference taken from it may be used after this line.
    frame->ModifierFieldIncrementalDestroy(*incremental);
    FrameFieldModifierRandom* random = frame->ModifierFieldRandomAdd();
    std::vector<std::string> names;
    for (const auto& [name, getter] : random->GetAttributeGetters()) {
        names.push_back(name);
    }
    // Without an initial value and a step, four names remain.
    EXPECT_EQ(names, (std::vector<std::string>{"Length", "Maximum value", "Minimum value", "Offset"}));
}

} // namespace
} // namespace API::Testing
