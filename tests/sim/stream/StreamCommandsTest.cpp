// Stream, frame and field-modifier commands through the project's client.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "communication/FrameTagRecords.h"
#include "communication/ResultRecords.h"
#include "sim/port/PortObject.h"
#include "sim/stream/TrafficObjects.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameModifier.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"

namespace sim {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Stream::RuntimeStatusId;
using Korbalux::Communication::Stream::RuntimeStatusResult;

// An error's names run from the general to the specific. Tests that compare the whole chain pin
// all three levels, while those using back() look at the last name only.
const std::vector<std::string> kInvalidConfig{"DomainError", "ConfigError", "InvalidConfig"};
// Parts from kInvalidConfig at the second name, so a comparison tells a bad value from a good
// value sent at the wrong time.
const std::vector<std::string> kDuringRun{"DomainError", "InProgressError", "ConfigAttemptedDuringRun"};

// Gives each test its own server, client, port and stream. Commands go through the client as a
// script would send them, while settings() and exists() look straight into the server's objects,
// so a test can tell what was answered from what is really held.
class StreamCommandsTest : public ::testing::Test {
protected:
    // Runs as the initialiser of the port member, so it may use only what is declared above that
    // member: the server and the client.
    RemoteId createPort()
    {
        return Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(2),
                              std::string("tester@host"));
    }

    // Number of frames, gap, wait and timing modifier as the server holds them.
    std::tuple<long long, long long, long long, TimingModifierState> settings(const RemoteId& id)
    {
        // make_tuple copies the four values while the state is at hand, so nothing returned here
        // refers back into the server's objects.
        return server.withState([&](SimState& state) {
            const StreamObject& s = state.objects().get<StreamObject>(id);
            return std::make_tuple(s.numberOfFrames, s.interFrameGapNs, s.initialTimeToWaitNs, s.timing);
        });
    }

    // Looks the id up as a SimObject, the common type, so the same check serves streams, frames
    // and modifiers. It uses find, whose null result is the answer for an object that is gone.
    bool exists(const RemoteId& id)
    {
        return server.withState([&](SimState& state) { return state.objects().find<SimObject>(id) != nullptr; });
    }

    // The tests read a TransmitStatus of 2 as transmitting and 1 as not transmitting, whether the
    // stream was never started, was stopped or has sent all its frames.
    int status(const RemoteId& id, RuntimeStatusId key)
    {
        return Call<RuntimeStatusResult>(*client, WireName<Wire::Stream::GetRuntimeStatus>(), id).status.at(key);
    }

    // The order of these four members matters: each initialiser uses the ones before it, and
    // destruction runs backwards, so the client goes before the server it is connected to. With
    // the manual clock, tests move time through advanceClock and can expect exact counts and
    // stamps.
    SimServer server{ManualClock()};
    // Held by pointer so that a test can drop the client with reset() while the server lives on.
    std::unique_ptr<Client> client = Connect(server);
    RemoteId port = createPort();
    RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
};

TEST_F(StreamCommandsTest, ANewStreamStartsWithTheSettingsTheClientAssumes)
{
    // The defaults are 100 frames, a gap of 10,000,000 ns (10 ms), no initial wait and a
    // default-constructed timing modifier. Other tests rely on these numbers to show that nothing
    // changed.
    EXPECT_EQ(settings(stream), std::make_tuple(100LL, 10000000LL, 0LL, TimingModifierState{}));
    // -1 is the lowest number of frames accepted; tests that need a stream to keep transmitting
    // use it too.
    Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
    Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 5000LL);
    Call(*client, WireName<Wire::Stream::SetInitialTimeToWait>(), stream, 7LL);
    Call(*client, WireName<Wire::Stream::SetMultipleBurstModifier>(), stream, 2000LL, 10LL);
    EXPECT_EQ(settings(stream), std::make_tuple(-1LL, 5000LL, 7LL, TimingModifierState{MultipleBurst{2000, 10}}));
    // A stream holds one timing modifier at a time: setting the normal distribution replaces the
    // burst set above instead of joining it.
    Call(*client, WireName<Wire::Stream::SetNormalDistributionModifier>(), stream, 99LL);
    EXPECT_EQ(std::get<3>(settings(stream)), TimingModifierState{NormalDistribution{99}});
}

TEST_F(StreamCommandsTest, SettingsOutsideTheirRangeAreRefusedAndChangeNothing)
{
    // One refused call: the values to send after the stream's id, and the complete message
    // expected back.
    struct Row {
        std::string command;
        std::vector<long long> values;
        std::string text;
    };
    // Each bad value lies one below the lowest accepted one, for example 0 for a gap that starts
    // at 1. The burst command has two rows with one bad argument each, so the message must name
    // the right one.
    const std::vector<Row> rows{
        {WireName<Wire::Stream::SetNumberOfFrames>(), {-2}, "number of frames -2 is below -1"},
        {WireName<Wire::Stream::SetInterFrameGap>(), {0}, "inter-frame gap 0 is below 1"},
        {WireName<Wire::Stream::SetInitialTimeToWait>(), {-1}, "initial time to wait -1 is below 0"},
        {WireName<Wire::Stream::SetMultipleBurstModifier>(), {0, 10}, "inter-burst gap 0 is below 1"},
        {WireName<Wire::Stream::SetMultipleBurstModifier>(), {1000, 0}, "burst size 0 is below 1"},
        {WireName<Wire::Stream::SetNormalDistributionModifier>(), {-1}, "variance -1 is below 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Korbalux::RPC::Exception error;
        // The number of arguments is fixed when RemoteError is compiled, so a row's one or two
        // values need a call each.
        if (row.values.size() == 1) {
            error = RemoteError(*client, row.command, stream, row.values[0]);
        } else {
            error = RemoteError(*client, row.command, stream, row.values[0], row.values[1]);
        }
        EXPECT_EQ(Names(error), kInvalidConfig);
        EXPECT_EQ(error.getMessage(), row.text);
    }
    // One look after the loop is enough: no row carries a default value, so a setting that had
    // slipped through would still differ here.
    EXPECT_EQ(settings(stream), std::make_tuple(100LL, 10000000LL, 0LL, TimingModifierState{}));
}

// The lock covers the stream's own settings, the bytes of its frame and the adding of frames, and
// it ends without a Stop once the last frame is out.
TEST_F(StreamCommandsTest, ATransmittingStreamRefusesChangesUntilItHasSentItsFrames)
{
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, 3LL);
    Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 1000LL);
    Call(*client, WireName<Wire::Stream::Start>(), stream);
    // The clock has not moved since the start, so two of the three frames are still to come.
    EXPECT_EQ(status(stream, RuntimeStatusId::TransmitStatus), 2);

    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 2000LL)), kDuringRun);
    // 64 bytes is above the minimum frame of 60, so the refusal comes from the run and not from
    // the size.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::SetBytes>(), frame, std::vector<unsigned char>(64, 1))),
              kDuringRun);
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::Create>(), stream)), kDuringRun);

    // Three frames 1000 ns apart leave at 0, 1000 and 2000 ns, so the run lasts (3 - 1) * 1000 ns;
    // no gap is waited out after the last frame.
    server.advanceClock(2000); // the third frame leaves now
    EXPECT_EQ(status(stream, RuntimeStatusId::TransmitStatus), 1);
    // The same value that was refused during the run is now taken.
    Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 2000LL);
    EXPECT_EQ(std::get<1>(settings(stream)), 2000);
}

// Every plain setting of a stream, its frames and their field modifier: while
// the stream transmits, a valid value is refused and the setting stays; an
// invalid one is refused as such first.
TEST_F(StreamCommandsTest, EverySettingOfATransmittingStreamIsRefusedAndStaysAsItWas)
{
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    const RemoteId modifier =
        Call<RemoteId>(*client, WireName<Wire::FrameModifier::AddIncrementalFieldModifier>(), frame);
    // With -1 the run does not end by a count of frames, so the stream is still transmitting when
    // the last row is tried. It is also the value the first row expects to find unchanged.
    Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
    Call(*client, WireName<Wire::Stream::Start>(), stream);

    // One setting: how to try to change it, how to read it back, and what it must still be. The
    // command is handed to refuse as an argument so that one closure can serve several commands.
    struct Row {
        std::string command;
        std::function<Korbalux::RPC::Exception(const std::string&)> refuse;
        // What the setting reads afterwards, as a number.
        std::function<long long()> held;
        // Must differ from the value the row tries to set; otherwise a change that got through
        // would go unnoticed.
        long long expected;
    };
    using namespace Wire;
    // The value is captured by copy because it is a parameter of this outer lambda and is gone by
    // the time a row calls the inner one. The fixture's members and the local ids outlive the
    // rows, so references do for them.
    const auto onStream = [&](long long value) {
        return [&, value](const std::string& command) { return RemoteError(*client, command, stream, value); };
    };
    const auto onFrame = [&](bool value) {
        return [&, value](const std::string& command) { return RemoteError(*client, command, frame, value); };
    };
    // Takes any type so that the argument keeps its own width on the way out: a plain int for
    // offset and length, a std::int64_t for the values.
    const auto onModifier = [&](auto value) {
        return [&, value](const std::string& command) { return RemoteError(*client, command, modifier, value); };
    };
    // A pointer to member lets one closure read any of the four switches. It reads the server's
    // object directly, and the bool comes back as 0 or 1 to fit the row's number.
    const auto frameSwitch = [&](bool FrameObject::*field) {
        return [&, field] {
            return server.withState(
                [&](SimState& state) -> long long { return state.objects().get<FrameObject>(frame).*field; });
        };
    };
    // Offset and length travel as 32 bits, the values as 64.
    const auto modifierGet = [&](const std::string& command) {
        return [&, command] { return Call<long long>(*client, command, modifier); };
    };
    // Decodes the reply as an int and widens it only afterwards, so that both kinds of getter fit
    // the same row type.
    const auto modifierGet32 = [&](const std::string& command) {
        return [&, command]() -> long long { return Call<int>(*client, command, modifier); };
    };
    // The values would be fine on an idle stream: a minimum of 9 lies below the maximum of 65535,
    // and a maximum of 9 above the minimum of 0. That leaves the run as the only ground for
    // refusing them.
    const std::vector<Row> rows{
        {WireName<Stream::SetNumberOfFrames>(), onStream(5), [&] { return std::get<0>(settings(stream)); }, -1},
        {WireName<Stream::SetInitialTimeToWait>(), onStream(5), [&] { return std::get<2>(settings(stream)); }, 0},
        {WireName<Frame::SetL3AutoChecksumEnabled>(), onFrame(true), frameSwitch(&FrameObject::l3AutoChecksum), 0},
        {WireName<Frame::SetL3AutoLengthEnabled>(), onFrame(true), frameSwitch(&FrameObject::l3AutoLength), 0},
        {WireName<Frame::SetL4AutoChecksumEnabled>(), onFrame(true), frameSwitch(&FrameObject::l4AutoChecksum), 0},
        {WireName<Frame::SetL4AutoLengthEnabled>(), onFrame(true), frameSwitch(&FrameObject::l4AutoLength), 0},
        {WireName<FrameModifier::SetFieldModifierOffset>(), onModifier(20),
         modifierGet32(WireName<FrameModifier::GetFieldModifierOffset>()), 56},
        {WireName<FrameModifier::SetFieldModifierLength>(), onModifier(4),
         modifierGet32(WireName<FrameModifier::GetFieldModifierLength>()), 2},
        {WireName<FrameModifier::SetFieldModifierInitialValue>(), onModifier(std::int64_t{9}),
         modifierGet(WireName<FrameModifier::GetFieldModifierInitialValue>()), 0},
        {WireName<FrameModifier::SetFieldModifierMinimumValue>(), onModifier(std::int64_t{9}),
         modifierGet(WireName<FrameModifier::GetFieldModifierMinimumValue>()), 0},
        {WireName<FrameModifier::SetFieldModifierMaximumValue>(), onModifier(std::int64_t{9}),
         modifierGet(WireName<FrameModifier::GetFieldModifierMaximumValue>()), 65535},
        {WireName<FrameModifier::SetFieldModifierValueStep>(), onModifier(std::int64_t{9}),
         modifierGet(WireName<FrameModifier::GetFieldModifierValueStep>()), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // The refusal has to come before the read below, which then shows that the refused command
        // left nothing behind.
        EXPECT_EQ(Names(row.refuse(row.command)), kDuringRun);
        EXPECT_EQ(row.held(), row.expected);
    }

    // The value is judged before the run.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Stream::SetInterFrameGap>(), stream, 0LL)), kInvalidConfig);
    // Two grounds for refusal hold at once, a length of 0 and a running stream; the names in the
    // error show which was checked first.
    EXPECT_EQ(Names(RemoteError(*client, WireName<FrameModifier::SetFieldModifierLength>(), modifier, 0)),
              kInvalidConfig);
}

TEST_F(StreamCommandsTest, RuntimeStatusComesSinglyOrInOneBatch)
{
    // Only this second stream is started, so the two records of the batch differ and a swapped
    // order would be noticed.
    const RemoteId second = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
    Call(*client, WireName<Wire::Frame::Create>(), second);
    Call(*client, WireName<Wire::Stream::Start>(), second);
    // The batch form takes a list of ids in place of one id and answers with one record per id, in
    // the order asked.
    const auto records = Call<std::vector<RuntimeStatusResult>>(
        *client, WireName<Wire::Batch<Wire::Bound<Wire::Stream::GetRuntimeStatus>>>(),
        std::vector<RemoteId>{stream, second});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].status.at(RuntimeStatusId::TransmitStatus), 1) << "never started";
    EXPECT_EQ(records[1].status.at(RuntimeStatusId::TransmitStatus), 2);
    EXPECT_EQ(records[1].status.at(RuntimeStatusId::TransmitErrorStatus), 0);
    // Can be compared exactly because the clock stands still between the call and this line.
    EXPECT_EQ(records[1].refreshTimestamp, server.clockNs());

    // Stopping shows at once, without any advance of the clock.
    Call(*client, WireName<Wire::Stream::Stop>(), second);
    EXPECT_EQ(status(second, RuntimeStatusId::TransmitStatus), 1);
}

// A port has no running state its streams wait for: "Port.Start" starts the
// streams it holds, "Port.Stop" stops them, and a stream started on its own
// transmits whatever its port last did.
TEST_F(StreamCommandsTest, AStreamStartedOnItsOwnTransmitsWhetherItsPortWasStartedOrStopped)
{
    Call(*client, WireName<Wire::Frame::Create>(), stream);
    Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
    Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 1000LL);
    // Counts the frames sent during the next 10,000 ns, and moves the clock on by that much with
    // each call. Taking a difference keeps frames from earlier windows out of the result: at a gap
    // of 1000 ns a transmitting stream gives 10,000 / 1000 = 10, an idle one 0.
    const auto sentIn10Us = [&] {
        const long long before = server.withState([&](SimState& state) {
            return state.traffic().packetsSent(state.objects().get<StreamObject>(stream), state.clock().nowNs());
        });
        server.advanceClock(10'000);
        return server.withState([&](SimState& state) {
            return state.traffic().packetsSent(state.objects().get<StreamObject>(stream), state.clock().nowNs());
        }) - before;
    };

    // The steps below build on each other: the stream first runs on a port never started, is
    // stopped through the port, runs again on the stopped port, and is last stopped by itself so
    // that only the port's start can set it going.
    Call(*client, WireName<Wire::Stream::Start>(), stream);
    EXPECT_EQ(sentIn10Us(), 10) << "a port never started";
    Call(*client, WireName<Wire::Port::Stop>(), port);
    EXPECT_EQ(sentIn10Us(), 0) << "stopped with its port";
    Call(*client, WireName<Wire::Stream::Start>(), stream);
    EXPECT_EQ(sentIn10Us(), 10) << "a port stopped";
    Call(*client, WireName<Wire::Stream::Stop>(), stream);
    Call(*client, WireName<Wire::Port::Start>(), port);
    EXPECT_EQ(sentIn10Us(), 10) << "started with its port";
}

TEST_F(StreamCommandsTest, FrameBytesMustFitBetweenTheMinimumFrameAndThePortsMdl)
{
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    // The upper limit is read from the port instead of being written down, so the rows below stay
    // on the limit whatever it is.
    const long long mdl = server.withState([&](SimState& state) { return state.objects().get<PortObject>(port).mdl; });
    struct Row {
        std::size_t size;
        std::vector<std::string> error; // empty: accepted
    };
    // Two pairs, one on either side of each limit: 59 is refused and 60 taken, the port's mdl is
    // taken and one more byte refused. Both limits are therefore inclusive.
    for (const Row& row :
         {Row{59, {"DomainError", "ConfigError", "FrameTooSmall"}}, Row{60, {}}, Row{static_cast<std::size_t>(mdl), {}},
          Row{static_cast<std::size_t>(mdl) + 1, {"DomainError", "ConfigError", "FrameSizeExceedsMDL"}}}) {
        SCOPED_TRACE(row.size);
        const std::vector<unsigned char> bytes(row.size, 0xab);
        if (row.error.empty()) {
            Call(*client, WireName<Wire::Frame::SetBytes>(), frame, bytes);
            // Checks the length the server stored, since a call that succeeds does not by itself
            // show that the bytes arrived whole.
            EXPECT_EQ(
                server.withState([&](SimState& state) { return state.objects().get<FrameObject>(frame).bytes.size(); }),
                row.size);
        } else {
            EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::SetBytes>(), frame, bytes)), row.error);
        }
    }
    // Size modifiers obey the same two limits as fixed bytes. Here the smallest size is one too
    // low, and in the next check the largest is one too high.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::SetGrowingSizeModifier>(), frame, 59LL, 100LL, 1LL, 1LL))
                  .back(),
              "FrameTooSmall");
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::SetRandomSizeModifier>(), frame, 60LL, mdl + 1)).back(),
              "FrameSizeExceedsMDL");
    // Both sizes are in range this time, so the refusal is due to the final 0, and it is reported
    // as a bad setting instead of a bad frame size.
    EXPECT_EQ(
        Names(RemoteError(*client, WireName<Wire::Frame::SetGrowingSizeModifier>(), frame, 60LL, 100LL, 1LL, 0LL)),
        kInvalidConfig);
}

TEST_F(StreamCommandsTest, SwitchesAreStoredAndReadBack)
{
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    // The names are spelled out and joined to "Frame.Get" and "Frame.Set", which pins the command
    // names as text. The loop variable is a std::string because two literals could not be joined
    // with +.
    for (const std::string name :
         {"L3AutoChecksumEnabled", "L3AutoLengthEnabled", "L4AutoChecksumEnabled", "L4AutoLengthEnabled"}) {
        SCOPED_TRACE(name);
        // Read before each switch is set, which also shows that turning on an earlier one did not
        // turn on this one.
        EXPECT_FALSE(Call<bool>(*client, "Frame.Get" + name, frame));
        Call(*client, "Frame.Set" + name, frame, true);
        EXPECT_TRUE(Call<bool>(*client, "Frame.Get" + name, frame));
    }
}

// A position counts bytes from the end of the frame to the first byte of the tag. Type 0 is the
// time stamp, 8 bytes long, and type 1 the sequence number, 4 bytes long.
TEST_F(StreamCommandsTest, TagsSitAtTheEndUnlessPlacedAndReportTheirFormat)
{
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    Call(*client, WireName<Wire::Frame::SetBytes>(), frame, std::vector<unsigned char>(100, 0));
    auto position = [&](int type) { return Call<int>(*client, WireName<Wire::Frame::GetTagPosition>(), frame, type); };
    // With neither tag enabled, each is reported as if it stood alone at the end, so the position
    // equals its own length.
    EXPECT_EQ(position(0), 8);
    EXPECT_EQ(position(1), 4);
    Call(*client, WireName<Wire::Frame::EnableTag>(), frame, 0, 1);
    Call(*client, WireName<Wire::Frame::EnableTag>(), frame, 1, 1);
    // With both enabled, the time stamp keeps the last 8 bytes and the sequence number begins 8 +
    // 4 = 12 bytes from the end.
    EXPECT_EQ(position(0), 8);
    EXPECT_EQ(position(1), 12) << "the sequence number goes in front of the time stamp";
    // Placed at 40, the time stamp covers the bytes from 40 down to 32 before the end. The 32
    // bytes behind it have room for the 4 of the sequence number, which moves to the very end.
    Call(*client, WireName<Wire::Frame::SetTagPosition>(), frame, 0, 40);
    EXPECT_EQ(position(0), 40);
    EXPECT_EQ(position(1), 4) << "behind the placed time stamp, where it fits";
    // Placed at 10, the time stamp leaves only 10 - 8 = 2 bytes behind it, too few for 4, so the
    // sequence number goes in front at 10 + 4 = 14.
    Call(*client, WireName<Wire::Frame::SetTagPosition>(), frame, 0, 10);
    EXPECT_EQ(position(1), 14) << "in front of the placed time stamp, where it does not";
    Call(*client, WireName<Wire::Frame::SetAutomaticTagPosition>(), frame, 0);
    EXPECT_EQ(position(0), 8);

    // From position 7 the 8-byte time stamp would run one byte past the end of the frame.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::SetTagPosition>(), frame, 0, 7)), kInvalidConfig);
    // The frame has 100 bytes, so position 101 would begin one byte before it.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::SetTagPosition>(), frame, 1, 101)), kInvalidConfig);
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Frame::EnableTag>(), frame, 2, 1)), kInvalidConfig);
    EXPECT_EQ(Call<packet::TagFormat>(*client, WireName<Wire::Frame::GetTagFormat>(), frame, 1),
              (packet::TagFormat{packet::SequenceNumber, 0}));
    EXPECT_EQ(Call<packet::TagMetrics>(*client, WireName<Wire::Frame::GetTagMetrics>(), frame, 0),
              (packet::TagMetrics{8, 1}));
}

TEST_F(StreamCommandsTest, AFrameHoldsOneFieldModifierWithTheDocumentedDefaults)
{
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    const RemoteId modifier =
        Call<RemoteId>(*client, WireName<Wire::FrameModifier::AddIncrementalFieldModifier>(), frame);
    // The defaults fit together: a length of 2 bytes holds values up to 65535, which is the
    // default maximum.
    EXPECT_EQ(Call<int>(*client, WireName<Wire::FrameModifier::GetFieldModifierOffset>(), modifier), 56);
    EXPECT_EQ(Call<int>(*client, WireName<Wire::FrameModifier::GetFieldModifierLength>(), modifier), 2);
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::FrameModifier::GetFieldModifierInitialValue>(), modifier), 0);
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::FrameModifier::GetFieldModifierMinimumValue>(), modifier), 0);
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::FrameModifier::GetFieldModifierMaximumValue>(), modifier), 65535);
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::FrameModifier::GetFieldModifierValueStep>(), modifier), 1);

    // The limit counts modifiers of either kind: a random one is refused because an incremental
    // one is already there.
    const Korbalux::RPC::Exception second =
        RemoteError(*client, WireName<Wire::FrameModifier::AddRandomFieldModifier>(), frame);
    EXPECT_EQ(Names(second).back(), "UnsupportedConfig");
    EXPECT_EQ(second.getMessage(), "Multiple Frame Field Modifiers");

    struct Row {
        std::string command;
        long long value;
    };
    // These values are judged against the defaults above: a minimum of 65535 equals the maximum
    // and a maximum of 0 equals the minimum, so the minimum has to stay strictly below the
    // maximum.
    for (const Row& row : {Row{WireName<Wire::FrameModifier::SetFieldModifierValueStep>(), 0},
                           Row{WireName<Wire::FrameModifier::SetFieldModifierMinimumValue>(), 65535},
                           Row{WireName<Wire::FrameModifier::SetFieldModifierMaximumValue>(), 0}}) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(Names(RemoteError(*client, row.command, modifier, row.value)), kInvalidConfig);
    }
    // A length of 8 bytes is refused as well as 0, although the modifier's values travel as 64
    // bits.
    for (const int length : {0, 8}) {
        EXPECT_EQ(
            Names(RemoteError(*client, WireName<Wire::FrameModifier::SetFieldModifierLength>(), modifier, length)),
            kInvalidConfig);
    }
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::FrameModifier::SetFieldModifierOffset>(), modifier, -1)),
              kInvalidConfig);

    // Destroying the modifier frees the frame's one place, so the kind of modifier refused above
    // can be added at the end.
    Call(*client, WireName<Wire::FrameModifier::DestroyFieldModifier>(), modifier);
    EXPECT_FALSE(exists(modifier));
    Call<RemoteId>(*client, WireName<Wire::FrameModifier::AddRandomFieldModifier>(), frame);
}

TEST_F(StreamCommandsTest, DestroyingAStreamTakesItsFramesAndModifiersAlong)
{
    const RemoteId first = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    const RemoteId second = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    // The modifier hangs on the frame that stays, so destroying the stream has to reach two levels
    // down to remove it.
    const RemoteId modifier =
        Call<RemoteId>(*client, WireName<Wire::FrameModifier::AddIncrementalFieldModifier>(), second);
    Call(*client, WireName<Wire::Frame::Destroy>(), first);
    // Destroying a frame must also take its id out of the stream's list; otherwise the stream
    // would go on naming an object that no longer exists.
    EXPECT_EQ(server.withState([&](SimState& state) { return state.objects().get<StreamObject>(stream).frames; }),
              std::vector<RemoteId>{second});

    Call(*client, WireName<Wire::Stream::Destroy>(), stream);
    for (const RemoteId& id : {stream, second, modifier}) {
        EXPECT_FALSE(exists(id)) << id.toString();
    }
    // The client still has the old id and can send it; the server fails to find it and names it in
    // the message.
    const Korbalux::RPC::Exception gone = RemoteError(*client, WireName<Wire::Stream::Start>(), stream);
    EXPECT_EQ(gone.getMessage(), "Remote object not found: " + stream.toString());
}

TEST_F(StreamCommandsTest, TheTrafficObjectsGoWithThePortsConnection)
{
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    // Must be fetched while the client is still connected, because the wait below needs to know
    // which connection to watch.
    const std::uint64_t connection = NewestConnection(server);
    client.reset();
    // The server notices the closing in its own time, so looking at once could still find the
    // objects. The assertion ends the test here if the connection stays open, as the checks after
    // it would then mean nothing.
    ASSERT_TRUE(server.waitUntilClosed(connection, kGenerous));
    EXPECT_FALSE(exists(stream));
    EXPECT_FALSE(exists(frame));
}

// The four numbers are latency, jitter, loss and reordering, in that order, for both the setter
// and the getter.
TEST_F(StreamCommandsTest, TheLinkImpairmentIsReadAndChangedAtRunTime)
{
    using Link = std::tuple<long long, long long, int, int>;
    EXPECT_EQ(Call<Link>(*client, "Sim.Link.Get"), Link(0, 0, 0, 0));
    Call(*client, "Sim.Link.Set", 100LL, 20LL, 1000, 5);
    EXPECT_EQ(Call<Link>(*client, "Sim.Link.Get"), Link(100, 20, 1000, 5));
    // The upper limits are themselves allowed: kMaxLinkDelayNs for latency and jitter, 1000000 for
    // loss and reordering.
    Call(*client, "Sim.Link.Set", kMaxLinkDelayNs, kMaxLinkDelayNs, 1000000, 1000000);
    EXPECT_EQ(Call<Link>(*client, "Sim.Link.Get"), Link(kMaxLinkDelayNs, kMaxLinkDelayNs, 1000000, 1000000));
}

TEST_F(StreamCommandsTest, ALinkOutOfRangeIsRefusedNamingTheSettingTheValueAndTheRange)
{
    using Link = std::tuple<long long, long long, int, int>;
    const std::string delays = " is outside 0 to " + std::to_string(kMaxLinkDelayNs);
    // Each row has one number out of range and zeros elsewhere, so the message can name only that
    // one. 1LL << 62 and the largest long long show that even huge values are refused and printed
    // in full.
    const struct {
        Link link;
        std::string text;
    } rows[] = {
        {{1LL << 62, 0, 0, 0}, "link latency 4611686018427387904" + delays},
        {{kMaxLinkDelayNs + 1, 0, 0, 0}, "link latency " + std::to_string(kMaxLinkDelayNs + 1) + delays},
        {{-1, 0, 0, 0}, "link latency -1" + delays},
        {{0, std::numeric_limits<long long>::max(), 0, 0}, "link jitter 9223372036854775807" + delays},
        {{0, 0, 1000001, 0}, "link loss 1000001 is outside 0 to 1000000"},
        {{0, 0, 0, -1}, "link reordering -1 is outside 0 to 1000000"},
    };
    // Starts from settings that are not zero, so a row whose valid zeros were applied before the
    // bad number was refused would show up in the read at the end of the loop.
    Call(*client, "Sim.Link.Set", 100LL, 20LL, 1000, 5);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Unpacked because the command takes four separate arguments, not one tuple.
        const auto [latency, jitter, loss, reordering] = row.link;
        const Korbalux::RPC::Exception refused =
            RemoteError(*client, "Sim.Link.Set", latency, jitter, loss, reordering);
        EXPECT_EQ(Names(refused), kInvalidConfig);
        EXPECT_EQ(refused.getMessage(), row.text);
        EXPECT_EQ(Call<Link>(*client, "Sim.Link.Get"), Link(100, 20, 1000, 5));
    }
}

// Stands outside the fixture because it needs a server with another profile; it asks for the list
// of announced commands and connects no client.
TEST(StreamCommandsProfile, TheLegacyProfileLacksTheNewerFrameCommandsAndTheBatch)
{
    SimConfig config;
    config.profile = Profile::Legacy;
    SimServer server(config);
    const std::vector<std::string> announced = server.announcedCommands();
    for (const std::string& name : {WireName<Wire::Frame::GetL3AutoChecksumEnabled>(),
                                    WireName<Wire::FrameModifier::AddIncrementalFieldModifier>(),
                                    WireName<Wire::FrameModifier::AddRandomFieldModifier>(),
                                    WireName<Wire::Batch<Wire::Bound<Wire::Stream::GetRuntimeStatus>>>()}) {
        EXPECT_EQ(std::count(announced.begin(), announced.end(), name), 0) << name;
    }
    // Counting, rather than just searching, also catches a command announced twice. The offset's
    // getter is announced here even though the two commands that add a modifier are not.
    for (const std::string& name :
         {WireName<Wire::Stream::Create>(), WireName<Wire::Frame::SetBytes>(),
          WireName<Wire::Stream::GetRuntimeStatus>(), WireName<Wire::FrameModifier::GetFieldModifierOffset>()}) {
        EXPECT_EQ(std::count(announced.begin(), announced.end(), name), 1) << name;
    }
}

} // namespace
} // namespace sim
