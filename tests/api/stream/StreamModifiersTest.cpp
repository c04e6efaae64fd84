/*
 * Exercises the modifiers a stream holds in two slots, one for timing and one for frame size, and
 * compares three views: the client's cached values, the requests in the simulator's journal and
 * the state the simulator stores. Timing modifiers are sent as one setting per stream. Size
 * modifiers have no stream command here; the stream-wide object repeats its setting on each frame
 * through frame commands. That is why a refusal can leave frames with different settings, and
 * several tests pin down what is kept then. Tests clear the journal after their setup so that only
 * the calls under test are counted.
 */
#include "api/stream/MultipleBurstModifier.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/frame/Frame.h"
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/frame/FrameSizeModifierRandom.h"
#include "api/stream/NormalDistributionTimingModifier.h"
#include "api/stream/StreamGrowingSizeModifier.h"
#include "api/stream/StreamRandomSizeModifier.h"
#include "common/Duration.h"
#include "communication/commands/Stream.h"
#include "communication/commands/Port.h"
#include "tests/support/SimFixture.h"
#include "communication/commands/Server.h"
#include "communication/commands/Frame.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RemoteId;

// Connects to the simulator with a single port on nontrunk-1; the tests add their streams there.
class StreamModifiersTest : public SimTest {
protected:
    StreamModifiersTest() : SimTest({.connect = Connect::StandIn, .ports = {"nontrunk-1"}}) {}

protected:
    // The (gap, burst size) of every WireName<Wire::Stream::SetMultipleBurstModifier>(), in order.
    std::vector<std::pair<long long, long long>> BurstSettingsSent()
    {
        std::vector<std::pair<long long, long long>> sent;
        for (const sim::JournalEntry& entry : journal().requests<Wire::Stream::SetMultipleBurstModifier>()) {
            // Argument 0 is the stream id, so the gap and burst size are read from positions 1 and
            // 2.
            sent.emplace_back(ArgumentOf<long long>(entry, 1), ArgumentOf<long long>(entry, 2));
        }
        return sent;
    }
};

TEST_F(StreamModifiersTest, NewBurstModifierSendsAndShowsItsDefaults)
{
    Stream* stream = AddStream();
    sim.clearJournal();

    MultipleBurstModifier* modifier = stream->MultipleBurstModifierAdd();

    EXPECT_EQ(BurstSettingsSent(), (std::vector<std::pair<long long, long long>>{{1000000000LL, 100}}));
    // Adding the modifier is the last thing that sent a request, so the newest journal entry is
    // the burst setting and its first argument must name this stream.
    EXPECT_EQ(ArgumentOf<RemoteId>(journal().entries().back(), 0), stream->getRemoteId());
    EXPECT_EQ(modifier->InterBurstGapGet(), 1000000000LL);
    EXPECT_EQ(modifier->BurstSizeGet(), 100);
    EXPECT_EQ(modifier->GetAttributeGetters().at("InterBurstGap")(), Duration(1000000000LL).toString());
    EXPECT_EQ(modifier->GetAttributeGetters().at("BurstSize")(), "100");
    EXPECT_EQ(stream->ModifierTimingGet(), modifier);
    EXPECT_EQ(modifier->GetBurstmillStream(), stream);
}

TEST_F(StreamModifiersTest, EachBurstSetterSendsTheWholeSettingWithTheOtherValueFromTheCache)
{
    MultipleBurstModifier* modifier = AddStream()->MultipleBurstModifierAdd();
    sim.clearJournal();

    // The command carries both values at once. The first call sends the cached gap with the new
    // size, (1000000000, 10); the second sends the new gap with the size cached by the first,
    // (5000, 10). A setter that failed to update the cache would make the second request undo the
    // first.
    modifier->BurstSizeSet(10);
    modifier->InterBurstGapSet(5000);

    EXPECT_EQ(BurstSettingsSent(), (std::vector<std::pair<long long, long long>>{{1000000000LL, 10}, {5000, 10}}));
    EXPECT_EQ(modifier->InterBurstGapGet(), 5000);
    EXPECT_EQ(modifier->BurstSizeGet(), 10);
}

TEST_F(StreamModifiersTest, NormalDistributionSendsItsVariance)
{
    Stream* stream = AddStream();
    NormalDistributionTimingModifier* modifier = stream->NormalDistributionTimingModifierAdd();
    modifier->VarianceSet(250);

    const std::vector<sim::JournalEntry> sent = journal().requests<Wire::Stream::SetNormalDistributionModifier>();
    // One request comes from adding the modifier, with the default 10000000, and one from
    // VarianceSet, with 250.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(ArgumentOf<RemoteId>(sent[0], 0), stream->getRemoteId());
    EXPECT_EQ(ArgumentOf<long long>(sent[0], 1), 10000000);
    EXPECT_EQ(ArgumentOf<long long>(sent[1], 1), 250);
    EXPECT_EQ(modifier->VarianceGet(), 250);
    EXPECT_EQ(modifier->GetAttributeGetters().at("Variance")(), "250");
}

TEST_F(StreamModifiersTest, RefusedTimingSettingKeepsTheCachedValue)
{
    Stream* stream = AddStream();
    MultipleBurstModifier* burst = stream->MultipleBurstModifierAdd();
    // The fault is armed after the modifier was added, so its two uses fall on the two setters
    // below and the defaults stay accepted.
    sim.addFault(
        sim::Fault::Throw(WireName<Wire::Stream::SetMultipleBurstModifier>(), {"DomainError", "InvalidConfig"}, "no")
            .times(2));
    EXPECT_THROW(burst->BurstSizeSet(0), Korbalux::RPC::Exception);
    EXPECT_THROW(burst->InterBurstGapSet(-1), Korbalux::RPC::Exception);
    // The cache may change only once the server has accepted the setting; otherwise the getters
    // would report 0 and -1, which the server does not hold.
    EXPECT_EQ(burst->BurstSizeGet(), 100);
    EXPECT_EQ(burst->InterBurstGapGet(), 1000000000LL);

    NormalDistributionTimingModifier* normal = stream->NormalDistributionTimingModifierAdd();
    sim.addFault(sim::Fault::Throw(WireName<Wire::Stream::SetNormalDistributionModifier>(),
                                   {"DomainError", "InvalidConfig"}, "no"));
    EXPECT_THROW(normal->VarianceSet(1), Korbalux::RPC::Exception);
    EXPECT_EQ(normal->VarianceGet(), 10000000);
}

TEST_F(StreamModifiersTest, NewTimingModifierReplacesTheOldOneWithoutTellingTheServerAboutIt)
{
    Stream* stream = AddStream();
    // The proxy turns null when its modifier is destroyed, which makes the replacement visible
    // without touching a dangling pointer.
    proxy::Proxy<MultipleBurstModifier> burst(stream->MultipleBurstModifierAdd());
    sim.clearJournal();

    NormalDistributionTimingModifier* normal = stream->NormalDistributionTimingModifierAdd();

    // The new timing setting is the sole request: nothing is sent to withdraw the burst setting.
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Wire::Stream::SetNormalDistributionModifier>()});
    EXPECT_EQ(stream->ModifierTimingGet(), normal);
    EXPECT_TRUE(burst.IsNull());
    EXPECT_EQ(stream->GetChildrenByType<AbstractModifier>(), std::vector<AbstractModifier*>{normal});
}

TEST_F(StreamModifiersTest, RefusedTimingModifierKeepsTheOneHeld)
{
    Stream* stream = AddStream();
    MultipleBurstModifier* burst = stream->MultipleBurstModifierAdd();
    sim.addFault(sim::Fault::Throw(WireName<Wire::Stream::SetNormalDistributionModifier>(), {"TechnicalError"}, "no"));

    EXPECT_THROW(stream->NormalDistributionTimingModifierAdd(), Korbalux::RPC::Exception);
    // The old modifier may be released only after the server has accepted the new one, so a
    // refused add leaves both the slot and the object tree as they were.
    EXPECT_EQ(stream->ModifierTimingGet(), burst);
    EXPECT_EQ(stream->GetChildrenByType<AbstractModifier>(), std::vector<AbstractModifier*>{burst});
}

TEST_F(StreamModifiersTest, EmptySlotsAnswerWithoutARequestAndDestroyingSendsNothing)
{
    Stream* stream = AddStream();
    sim.clearJournal();

    // The two slots answer differently when empty: the timing getter throws an error naming the
    // stream, while the frame getter returns null. Callers have to handle each in its own way.
    try {
        stream->ModifierTimingGet();
        ADD_FAILURE() << "no error";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(), "Stream id " + stream->getRemoteId().toString() + " has no timing modifier");
    }
    EXPECT_EQ(stream->ModifierFrameGet(), nullptr);
    // Destroying an empty slot is allowed and does nothing; an exception here would fail the test.
    stream->ModifierTimingDestroy();
    stream->ModifierFrameDestroy();

    proxy::Proxy<MultipleBurstModifier> burst(stream->MultipleBurstModifierAdd());
    proxy::Proxy<StreamRandomSizeModifier> size(stream->RandomSizeModifierAdd());
    sim.clearJournal();
    stream->ModifierTimingDestroy();
    stream->ModifierFrameDestroy();
    // Sync makes a request of its own, GetCurrentTimestamp, after the destroys. Finding it alone
    // in the journal shows that neither destroy had sent anything ahead of it.
    connection->Sync();

    EXPECT_TRUE(burst.IsNull());
    EXPECT_TRUE(size.IsNull());
    EXPECT_EQ(stream->ModifierFrameGet(), nullptr);
    EXPECT_EQ(Journal(sim.journal()).names(), std::vector<std::string>{WireName<Wire::Server::GetCurrentTimestamp>()});
}

TEST_F(StreamModifiersTest, EveryModifierTellsItsKind)
{
    Stream* stream = AddStream();
    EXPECT_EQ(stream->MultipleBurstModifierAdd()->GetModifierType(), ModifierType::MultiBurst);
    EXPECT_EQ(stream->NormalDistributionTimingModifierAdd()->GetModifierType(), ModifierType::NormalDistributionTiming);
    EXPECT_EQ(stream->GrowingSizeModifierAdd()->GetModifierType(), ModifierType::GrowingSize);
    EXPECT_EQ(stream->RandomSizeModifierAdd()->GetModifierType(), ModifierType::RandomSize);
    // The numbers of these two enumerators are pinned, so reordering the enum would fail here even
    // though the names still match.
    EXPECT_EQ(static_cast<int>(ModifierType::GrowingSize), 0);
    EXPECT_EQ(static_cast<int>(ModifierType::NormalDistributionTiming), 3);
}

// ---- Stream-wide size modifiers -------------------------------------------------

// The frames' size settings as the server holds them, in frame order.
class StreamSizeModifiersTest : public StreamModifiersTest {
protected:
    sim::SizeModifierState ServerSizeOf(const Frame* frame)
    {
        const RemoteId id = frame->getRemoteId();
        // Reads the size inside withState and returns a copy, so the caller can compare it after
        // the simulator's state has been let go.
        return sim.withState([&](sim::SimState& state) { return state.objects().get<sim::FrameObject>(id).size; });
    }

    // The commands besides the largest-MDL queries.
    std::vector<std::string> CommandsBesidesMDL()
    {
        std::vector<std::string> names;
        for (const std::string& name : journal().names()) {
            if (name != WireName<Wire::Port::GetMaximumMDL>()) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Counted apart from the other commands, because a size check may query the MDL even when the
    // new value is then refused or there is no frame to change.
    std::size_t MDLQueries() { return journal().requests<Wire::Port::GetMaximumMDL>().size(); }
};

TEST_F(StreamSizeModifiersTest, NewGrowingModifierGivesEveryFrameTheDefaults)
{
    Stream* stream = AddStream();
    Frame* first = stream->FrameAdd();
    Frame* second = stream->FrameAdd();

    StreamGrowingSizeModifier* modifier = stream->GrowingSizeModifierAdd();

    EXPECT_EQ(stream->ModifierFrameGet(), modifier);
    for (const Frame* frame : {first, second}) {
        // The fields are minimum, maximum, step and iteration, in the order the getters are listed
        // below.
        EXPECT_EQ(ServerSizeOf(frame), sim::SizeModifierState(sim::GrowingSize{60, 1514, 1, 1}));
    }
    EXPECT_EQ((std::vector<long long>{modifier->MinimumGet(), modifier->MaximumGet(), modifier->StepGet(),
                                      modifier->IterationGet()}),
              (std::vector<long long>{60, 1514, 1, 1}));
    EXPECT_EQ(modifier->GetAttributeGetters().at("Maximum")(), "1514");
}

TEST_F(StreamSizeModifiersTest, SettersCheckTheSizesAndApplyTheWholeSettingToEveryFrame)
{
    Stream* stream = AddStream();
    Frame* frame = stream->FrameAdd();
    // Gives the frame a modifier of the other kind first, so the stream-wide one has to displace
    // it rather than fill an empty place.
    frame->ModifierSizeRandomSet();
    StreamGrowingSizeModifier* modifier = stream->GrowingSizeModifierAdd();

    modifier->MaximumSet(1000);
    // A step of 0 is accepted, unlike a minimum below 60. Each setter sends the whole setting
    // again, so the frame ends with all three changes: 100, 1000, 0 and the untouched iteration 1.
    modifier->StepSet(0);
    modifier->MinimumSet(100);

    // The frame's random modifier gave way to a growing one.
    EXPECT_EQ(ServerSizeOf(frame), sim::SizeModifierState(sim::GrowingSize{100, 1000, 0, 1}));
    EXPECT_NE(frame->ModifierSizeGrowingGet(), nullptr);
    EXPECT_EQ(frame->ModifierSizeRandomGet(), nullptr);
}

TEST_F(StreamSizeModifiersTest, FrameRefusalReachesTheCallerAfterTheSettingWasStored)
{
    Stream* stream = AddStream();
    Frame* first = stream->FrameAdd();
    Frame* second = stream->FrameAdd();
    StreamGrowingSizeModifier* modifier = stream->GrowingSizeModifierAdd();
    // Armed once the defaults are in place, so the four requests let through are counted from
    // StepSet onward.
    sim.addFault(
        sim::Fault::Throw(WireName<Wire::Frame::SetGrowingSizeModifier>(), {"DomainError", "InvalidConfig"}, "no")
            .after(4));

    // Four frame-level calls per frame: the fifth request, the second frame's first, is refused.
    EXPECT_THROW(modifier->StepSet(5), Korbalux::RPC::Exception);

    // The new step is cached before the frames are visited and is not rolled back. After the
    // failure the modifier and the first frame say 5 while the second frame still has 1, so a
    // caller that catches the error cannot take the cached value as applied to all frames.
    EXPECT_EQ(modifier->StepGet(), 5);
    EXPECT_EQ(ServerSizeOf(first), sim::SizeModifierState(sim::GrowingSize{60, 1514, 5, 1}));
    EXPECT_EQ(ServerSizeOf(second), sim::SizeModifierState(sim::GrowingSize{60, 1514, 1, 1}));
}

TEST_F(StreamSizeModifiersTest, FailureWhileTheDefaultsAreAppliedLeavesNoModifier)
{
    Stream* stream = AddStream();
    Frame* first = stream->FrameAdd();
    Frame* second = stream->FrameAdd();
    // Puts the random setting 60 to 1514 on both frames, which later shows which of them the
    // failed add had reached.
    StreamRandomSizeModifier* held = stream->RandomSizeModifierAdd();
    // The first frame's growing modifier: its creation, then four setters. The
    // sixth request creates the second frame's and is refused.
    sim.addFault(
        sim::Fault::Throw(WireName<Wire::Frame::SetGrowingSizeModifier>(), {"TechnicalError"}, "busy").after(5));

    EXPECT_THROW(stream->GrowingSizeModifierAdd(), Korbalux::RPC::Exception);

    // The stream keeps its old modifier, but the frames are not restored: the first already
    // switched to growing, while the second still has the random setting of the held one.
    EXPECT_EQ(stream->ModifierFrameGet(), held);
    EXPECT_EQ(stream->GetChildrenByType<AbstractModifier>(), std::vector<AbstractModifier*>{held});
    EXPECT_EQ(ServerSizeOf(first), sim::SizeModifierState(sim::GrowingSize{60, 1514, 1, 1}));
    EXPECT_EQ(ServerSizeOf(second), sim::SizeModifierState(sim::RandomSize{60, 1514}));
}

// One refused setter call: the setter as a member pointer, the value given to it, the error code
// expected and the number of MDL queries allowed before the refusal.
struct RefusedSizeRow {
    const char* name;
    void (StreamGrowingSizeModifier::*set)(long long);
    // Some values are picked because their low 32 bits look legal: 4294967356 is 2^32 + 60 and
    // would shrink to 60, the smallest size accepted. 2147483648 and -2147483649 lie one step
    // outside the signed 32-bit range on either side.
    long long value;
    const char* code;
    // Range and minimum checks need nothing from the server, hence 0. Only the comparison with the
    // MDL has to ask, and does so twice for one call.
    std::size_t mdlQueries;
};

// Values outside 32 bits would reach the frames truncated: refused before any request.
const RefusedSizeRow kRefusedSizes[] = {
    {"MinimumBelowSixty", &StreamGrowingSizeModifier::MinimumSet, 59, "FrameTooSmall", 0},
    {"NegativeMinimum", &StreamGrowingSizeModifier::MinimumSet, -1, "FrameTooSmall", 0},
    {"MaximumAboveTheMDL", &StreamGrowingSizeModifier::MaximumSet, 9015, "FrameSizeExceedsMDL", 2},
    {"MinimumBeyond32Bits", &StreamGrowingSizeModifier::MinimumSet, 4294967356LL, "OutOfRange", 0},
    {"MaximumBeyond32Bits", &StreamGrowingSizeModifier::MaximumSet, 4294967296LL + 1514, "OutOfRange", 0},
    {"StepBeyond32Bits", &StreamGrowingSizeModifier::StepSet, 2147483648LL, "OutOfRange", 0},
    {"IterationBelow32Bits", &StreamGrowingSizeModifier::IterationSet, -2147483649LL, "OutOfRange", 0},
};

TEST_F(StreamSizeModifiersTest, RefusedValuesChangeNothingAndSendOnlyTheMDLQueries)
{
    Stream* stream = AddStream();
    Frame* frame = stream->FrameAdd();
    StreamGrowingSizeModifier* modifier = stream->GrowingSizeModifierAdd();

    for (const RefusedSizeRow& row : kRefusedSizes) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the query count belongs to that row's setter alone.
        sim.clearJournal();
        try {
            (modifier->*row.set)(row.value);
            ADD_FAILURE() << "no error";
        } catch (const ConfigError& error) {
            EXPECT_EQ(error.GetCode(), row.code);
            // The error carries the value as the caller gave it, not a truncated one.
            EXPECT_EQ(error.getInfo(), std::to_string(row.value));
        }
        EXPECT_EQ(CommandsBesidesMDL(), std::vector<std::string>{});
        EXPECT_EQ(MDLQueries(), row.mdlQueries);
        // One modifier serves all rows, so a value that slipped into the cache would show up here
        // and in the rows after it.
        EXPECT_EQ((std::vector<long long>{modifier->MinimumGet(), modifier->MaximumGet(), modifier->StepGet(),
                                          modifier->IterationGet()}),
                  (std::vector<long long>{60, 1514, 1, 1}));
        EXPECT_EQ(ServerSizeOf(frame), sim::SizeModifierState(sim::GrowingSize{60, 1514, 1, 1}));
    }
}

TEST_F(StreamSizeModifiersTest, RandomModifierRefusesValuesBeyond32BitsBeforeAnyRequest)
{
    StreamRandomSizeModifier* modifier = AddStream()->RandomSizeModifierAdd();
    sim.clearJournal();

    // Both values would become 100 if cut to 32 bits, a size that could pass as valid, so the
    // range has to be checked on the full number.
    EXPECT_THROW(modifier->MaximumSet(4294967296LL + 100), PrivateExceptions::OutOfRange);
    EXPECT_THROW(modifier->MinimumSet(-4294967296LL + 100), PrivateExceptions::OutOfRange);
    EXPECT_TRUE(journal().names().empty());
    EXPECT_EQ(modifier->MinimumGet(), 60);
    EXPECT_EQ(modifier->MaximumGet(), 1514);
}

TEST_F(StreamSizeModifiersTest, StreamWithoutFramesOnlyAsksTheMDL)
{
    Stream* stream = AddStream();
    StreamRandomSizeModifier* modifier = stream->RandomSizeModifierAdd();
    sim.clearJournal();

    modifier->MinimumSet(64);

    EXPECT_EQ(CommandsBesidesMDL(), std::vector<std::string>{});
    // The size is checked against the MDL even with no frame to receive it, and the cached minimum
    // still changes.
    EXPECT_EQ(MDLQueries(), 2u);
    EXPECT_EQ(modifier->MinimumGet(), 64);
}

TEST_F(StreamSizeModifiersTest, FrameAddedLaterKeepsItsSizeUntilReCommitValues)
{
    Stream* stream = AddStream();
    StreamRandomSizeModifier* modifier = stream->RandomSizeModifierAdd();
    modifier->MaximumSet(200);
    Frame* late = stream->FrameAdd();
    // Adding a frame does not pass the stream's setting on to it: the server holds an empty size
    // state and the client has no modifier object for it.
    EXPECT_EQ(ServerSizeOf(late), sim::SizeModifierState());
    EXPECT_EQ(late->ModifierSizeGet(), nullptr);

    // Sends the current setting to this one frame: the default minimum 60 and the changed maximum
    // 200.
    modifier->ReCommitValues(*late);

    EXPECT_EQ(ServerSizeOf(late), sim::SizeModifierState(sim::RandomSize{60, 200}));
}

TEST_F(StreamSizeModifiersTest, DroppingTheStreamModifierLeavesTheFramesModifiers)
{
    Stream* stream = AddStream();
    Frame* frame = stream->FrameAdd();
    stream->GrowingSizeModifierAdd()->MaximumSet(300);

    // Drops the stream's own object only. The frame modifiers it created belong to the frames and
    // keep working with the last setting, including the maximum of 300.
    stream->ModifierFrameDestroy();

    EXPECT_NE(frame->ModifierSizeGrowingGet(), nullptr);
    EXPECT_EQ(ServerSizeOf(frame), sim::SizeModifierState(sim::GrowingSize{60, 300, 1, 1}));
}

class SmallMDLTest : public SimTest {
protected:
    SmallMDLTest() : SimTest({.server = Config(), .connect = Connect::StandIn, .ports = {"nontrunk-1"}}) {}

    // Static because the constructor calls it while preparing the base class's arguments, before
    // the fixture itself exists.
    static sim::SimConfig Config()
    {
        sim::SimConfig config;
        for (sim::PhysicalInterfaceConfig& interface : config.interfaces) {
            // Below the default maximum of 1514, so the modifier's own defaults already break the
            // limit.
            interface.maxMdl = 1000;
        }
        return config;
    }
};

TEST_F(SmallMDLTest, PortBelowTheDefaultMaximumRefusesTheModifierAndKeepsTheOldOne)
{
    Stream* stream = AddStream();

    try {
        stream->GrowingSizeModifierAdd();
        ADD_FAILURE() << "no error";
    } catch (const PrivateExceptions::FrameSizeExceedsMDL& error) {
        // The error names the size that was refused, 1514, and not the limit of 1000.
        EXPECT_EQ(error.getInfo(), "1514");
    }
    // The defaults are checked before the new modifier takes the slot, so a refusal leaves the
    // slot empty and no stray child in the tree.
    EXPECT_EQ(stream->ModifierFrameGet(), nullptr);
    EXPECT_TRUE(stream->GetChildrenByType<AbstractModifier>().empty());
}

} // namespace
} // namespace API::Testing
