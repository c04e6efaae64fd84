/*
 * Tests the growing and random size modifiers of a frame against a simulated server. The client
 * checks the sizes first, using the port's limit for large ones, and then sends the complete
 * setting in one command. Cached values change only when that command succeeds. A frame holds one
 * size modifier at a time: setting another kind replaces it, and dropping it is purely local, so
 * the tests look at the frame as well as at the sent commands.
 */
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/frame/FrameSizeModifierRandom.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/frame/Frame.h"
#include "sim/Fault.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"

namespace API::Testing {
namespace {

// The settings the server holds for the frame.
struct ServerSize {
    std::vector<long long> values;
    bool operator==(const ServerSize&) const = default;
};

class FrameSizeModifierTest : public ::testing::Test {
protected:
    // The configuration is a parameter so that a derived fixture can run the same setup on a
    // different server, as the small-port fixture at the end does.
    explicit FrameSizeModifierTest(sim::SimConfig config = {})
        : setup({.server = std::move(config), .ports = {"nontrunk-1"}, .streams = 1})
    {
    }

    // The last size setting sent, without the frame id.
    std::vector<long long> LastSetting(const std::string& command)
    {
        const std::vector<sim::JournalEntry> sent = setup.journal().requests(command);
        // Without this test, back() below would be called on an empty list whenever the command
        // was not sent.
        if (sent.empty()) {
            return {};
        }
        std::vector<long long> values;
        const std::size_t count = sent.back().arguments.values<Korbalux::RPC::RecursiveAttribute>().size();
        // Starts at 1 because argument 0 is the frame id: id, 60, 1514, 1, 1 becomes 60, 1514, 1,
        // 1.
        for (std::size_t index = 1; index < count; ++index) {
            values.push_back(ArgumentOf<long long>(sent.back(), index));
        }
        return values;
    }

    SimFixture setup;
    // Must stay below the setup member, which has to be initialised before a frame can be made
    // from it.
    Frame* frame = setup.NewFrame();
};

TEST_F(FrameSizeModifierTest, ANewGrowingModifierChecksAndSendsTheDefaults)
{
    setup.NewCommands();
    FrameSizeModifierGrowing* growing = frame->ModifierSizeGrowingSet();

    // The port's limit is read twice before the setting goes out, so a size that is too large can
    // be stopped before the server hears of it.
    EXPECT_EQ(setup.journal().names(),
              (std::vector<std::string>{WireName<Wire::Port::GetMaximumMDL>(), WireName<Wire::Port::GetMaximumMDL>(),
                                        WireName<Wire::Frame::SetGrowingSizeModifier>()}));
    // The order on the wire is minimum, maximum, step, iteration.
    EXPECT_EQ(LastSetting(WireName<Wire::Frame::SetGrowingSizeModifier>()), (std::vector<long long>{60, 1514, 1, 1}));
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& [name, getter] : growing->GetAttributeGetters()) {
        shown.emplace_back(name, getter());
    }
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"Iteration", "1"}, {"Maximum", "1514"}, {"Minimum", "60"}, {"Step", "1"}}));
    EXPECT_EQ(frame->ModifierSizeGet(), growing);
    EXPECT_EQ(growing->FrameGet(), frame);
}

// There is no command for a single value: each setter sends all four, the changed one together
// with the cached others.
TEST_F(FrameSizeModifierTest, EverySetterSendsTheWholeSettingOnceTheSizesPass)
{
    struct Row {
        const char* name;
        std::function<void(FrameSizeModifierGrowing&)> set;
        std::vector<long long> expected;
    };
    const std::vector<Row> rows = {
        {"minimum", [](FrameSizeModifierGrowing& m) { m.MinimumSet(64); }, {64, 1514, 1, 1}},
        {"maximum", [](FrameSizeModifierGrowing& m) { m.MaximumSet(1000); }, {64, 1000, 1, 1}},
        {"step", [](FrameSizeModifierGrowing& m) { m.StepSet(4); }, {64, 1000, 4, 1}},
        {"iteration", [](FrameSizeModifierGrowing& m) { m.IterationSet(3); }, {64, 1000, 4, 3}},
        // Only the server can refuse a minimum above the maximum.
        {"minimum above maximum", [](FrameSizeModifierGrowing& m) { m.MinimumSet(1200); }, {1200, 1000, 4, 3}},
    };
    FrameSizeModifierGrowing* growing = frame->ModifierSizeGrowingSet();
    // The rows run on one modifier and add up. The 64 set by the first row is still there in the
    // second, which expects 64, 1000, 1, 1.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setup.NewCommands();
        row.set(*growing);
        EXPECT_EQ(LastSetting(WireName<Wire::Frame::SetGrowingSizeModifier>()), row.expected);
        // The cache has to match what was sent, including the last row, where a minimum of 1200
        // stands above a maximum of 1000.
        EXPECT_EQ((std::vector<long long>{growing->MinimumGet(), growing->MaximumGet(), growing->StepGet(),
                                          growing->IterationGet()}),
                  row.expected);
    }
}

TEST_F(FrameSizeModifierTest, SizesOutsideThePortsLimitsAreRefusedBeforeAnythingIsSent)
{
    struct Row {
        const char* name;
        std::function<void(Frame&)> set;
        std::string info;
        // Tells which of the two exceptions the row expects, as each catch block below checks it.
        bool tooSmall;
        // The commands expected from the size check itself. A size that is too small is refused
        // without asking the port, so those rows list none.
        std::vector<std::string> sent;
    };
    const std::vector<Row> rows = {
        {"growing minimum 59", [](Frame& f) { f.ModifierSizeGrowingGet()->MinimumSet(59); }, "59", true, {}},
        {"random minimum -1", [](Frame& f) { f.ModifierSizeRandomSet()->MinimumSet(-1); }, "-1", true, {}},
        {"growing maximum above the port's limit",
         [](Frame& f) { f.ModifierSizeGrowingGet()->MaximumSet(9015); },
         "9015",
         false,
         {WireName<Wire::Port::GetMaximumMDL>(), WireName<Wire::Port::GetMaximumMDL>()}},
        {"random maximum above the port's limit",
         [](Frame& f) { f.ModifierSizeRandomSet()->MaximumSet(9015); },
         "9015",
         false,
         {WireName<Wire::Port::GetMaximumMDL>(), WireName<Wire::Port::GetMaximumMDL>()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a growing modifier with default values. This also replaces the
        // random one an earlier row left behind, as in the third row.
        FrameSizeModifierGrowing* growing = frame->ModifierSizeGrowingSet();
        setup.NewCommands();
        try {
            row.set(*frame);
            ADD_FAILURE() << "accepted";
        } catch (const PrivateExceptions::FrameTooSmall& error) {
            EXPECT_TRUE(row.tooSmall);
            EXPECT_EQ(error.getInfo(), row.info);
        } catch (const PrivateExceptions::FrameSizeExceedsMDL& error) {
            EXPECT_FALSE(row.tooSmall);
            EXPECT_EQ(error.getInfo(), row.info);
        }
        const std::vector<std::string> sent = setup.NewCommands();
        // A random modifier row first made its own (three requests).
        const std::vector<std::string> checked(sent.end() - static_cast<long>(row.sent.size()), sent.end());
        // Only the tail of the list is compared. The random maximum row sends five requests, three
        // for its creation and two limit reads, and just the last two count here.
        EXPECT_EQ(checked, row.sent);
        // Null here means the row switched the frame to a random modifier, so that one is examined
        // instead. Either way the refused size must not show up in the cached values.
        if (FrameSizeModifierGrowing* held = frame->ModifierSizeGrowingGet()) {
            EXPECT_EQ(held, growing);
            EXPECT_EQ(held->MinimumGet(), 60);
            EXPECT_EQ(held->MaximumGet(), 1514);
        } else {
            EXPECT_EQ(frame->ModifierSizeRandomGet()->MinimumGet(), 60);
            EXPECT_EQ(frame->ModifierSizeRandomGet()->MaximumGet(), 1514);
        }
    }
}

// Unlike the sizes, step and iteration are not checked by the client. A step of 0 goes out and is
// accepted, an iteration of -1 goes out and is refused by the server.
TEST_F(FrameSizeModifierTest, StepAndIterationAreTheServersToJudge)
{
    FrameSizeModifierGrowing* growing = frame->ModifierSizeGrowingSet();
    growing->StepSet(0);
    EXPECT_EQ(growing->StepGet(), 0);

    EXPECT_THROW(growing->IterationSet(-1), PrivateExceptions::InvalidConfig);
    // Shows that the -1 really was sent, while the getter below still returns the last accepted
    // value, 1.
    EXPECT_EQ(LastSetting(WireName<Wire::Frame::SetGrowingSizeModifier>()), (std::vector<long long>{60, 1514, 0, -1}));
    EXPECT_EQ(growing->IterationGet(), 1);
}

TEST_F(FrameSizeModifierTest, SettingAnotherKindReplacesTheHeldModifierOnlyOnceItIsMade)
{
    FrameSizeModifierGrowing* growing = frame->ModifierSizeGrowingSet();
    // Makes the first attempt at a random modifier fail at the server, after the size checks have
    // passed.
    setup.sim.addFault(sim::Fault::Throw(WireName<Wire::Frame::SetRandomSizeModifier>(), {"InvalidConfig"}, "refused"));
    EXPECT_THROW(frame->ModifierSizeRandomSet(), PrivateExceptions::InvalidConfig);
    // The old modifier is given up only after the new one has been accepted, so a failed switch
    // leaves it in place.
    EXPECT_EQ(frame->ModifierSizeGrowingGet(), growing);

    FrameSizeModifierRandom* random = frame->ModifierSizeRandomSet();
    EXPECT_EQ(frame->ModifierSizeGet(), random);
    // From here the old growing pointer must not be used, because the frame no longer holds that
    // modifier.
    EXPECT_EQ(frame->ModifierSizeGrowingGet(), nullptr);
    EXPECT_EQ(random->StreamGet(), setup.streams[0].Get());
    // A random modifier has only the two sizes, without step or iteration.
    EXPECT_EQ(LastSetting(WireName<Wire::Frame::SetRandomSizeModifier>()), (std::vector<long long>{60, 1514}));

    setup.NewCommands();
    frame->ModifierSizeRandomDestroy(*random);
    EXPECT_EQ(frame->ModifierSizeGet(), nullptr);
    EXPECT_TRUE(setup.NewCommands().empty());
}

// Dropping sends nothing for a size modifier, so only the frames show which
// one went: another frame's modifier passed by mistake is left alone.
TEST_F(FrameSizeModifierTest, AFrameDropsItsOwnSizeModifierAndLeavesAnotherFramesAlone)
{
    struct Row {
        const char* name;
        std::function<FrameSizeModifier*(Frame&)> set;
        std::function<void(Frame&, FrameSizeModifier&)> drop;
    };
    const std::vector<Row> rows = {
        {"growing", [](Frame& f) { return f.ModifierSizeGrowingSet(); },
         [](Frame& f, FrameSizeModifier& m) {
             f.ModifierSizeGrowingDestroy(dynamic_cast<FrameSizeModifierGrowing&>(m));
         }},
        {"random", [](Frame& f) { return f.ModifierSizeRandomSet(); },
         [](Frame& f, FrameSizeModifier& m) {
             f.ModifierSizeRandomDestroy(dynamic_cast<FrameSizeModifierRandom&>(m));
         }},
    };
    // All rows share one server and one frame. That works because each row drops its own modifier,
    // so the next row finds the frame empty again.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frame* other = setup.NewFrame();
        FrameSizeModifier* own = row.set(*frame);
        FrameSizeModifier* foreign = row.set(*other);

        row.drop(*frame, *foreign);
        // `own` is used below: stop here if it went.
        ASSERT_EQ(frame->ModifierSizeGet(), own);
        EXPECT_EQ(other->ModifierSizeGet(), foreign);

        row.drop(*frame, *own);
        EXPECT_EQ(frame->ModifierSizeGet(), nullptr);
        EXPECT_EQ(other->ModifierSizeGet(), foreign);

        // With nothing held, the call must still not touch the modifier of the other frame.
        row.drop(*frame, *foreign);
        EXPECT_EQ(other->ModifierSizeGet(), foreign);
    }
}

class SmallPortFrameSizeModifierTest : public FrameSizeModifierTest {
protected:
    // 1500 is 14 below the default maximum of 1514, so the defaults alone already break the port's
    // limit.
    SmallPortFrameSizeModifierTest() : FrameSizeModifierTest(WithMaximumMdl(1500)) {}
};

TEST_F(SmallPortFrameSizeModifierTest, APortBelowTheDefaultMaximumCannotTakeEitherKind)
{
    const std::vector<std::function<void()>> creations = {[&] { frame->ModifierSizeGrowingSet(); },
                                                          [&] { frame->ModifierSizeRandomSet(); }};
    // A refused creation leaves the frame empty, so the second kind is tried under the same
    // conditions as the first.
    for (const auto& create : creations) {
        setup.NewCommands();
        try {
            create();
            ADD_FAILURE() << "accepted";
        } catch (const PrivateExceptions::FrameSizeExceedsMDL& error) {
            EXPECT_EQ(error.getInfo(), "1514");
        }
        EXPECT_EQ(frame->ModifierSizeGet(), nullptr);
        // Just the two limit reads went out. The command with the setting was never sent, so there
        // is nothing to undo on the server.
        EXPECT_EQ(setup.NewCommands(), (std::vector<std::string>{WireName<Wire::Port::GetMaximumMDL>(),
                                                                 WireName<Wire::Port::GetMaximumMDL>()}));
    }
}

} // namespace
} // namespace API::Testing
