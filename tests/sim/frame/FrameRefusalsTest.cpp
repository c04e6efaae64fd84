// What the frame and field-modifier commands refuse, and the text each refusal
// carries: the setting, the value and the rule, which the library shows as
// "Invalid config: <text>".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameModifier.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"

namespace sim {
namespace {

using namespace sim::testing;
namespace Modifier = Wire::FrameModifier;

// Checks over a client connection that bad frame and field-modifier settings are refused with an
// exact exception chain and message, and that the good settings before them stay in force. The
// fixture builds a chain of remote objects, port, stream, frame, then modifier, each created from
// the id of the one before, so the members must keep their declaration order. GoogleTest makes a
// new fixture for each test, so a port or limit changed in one test does not reach the other.
class FrameRefusalsTest : public ::testing::Test {
protected:
    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
    // A port of the default MDL, 1514 bytes.
    RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(2),
                                   std::string("tester@host"));
    RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
    RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    RemoteId modifier = Call<RemoteId>(*client, WireName<Modifier::AddRandomFieldModifier>(), frame);
};

TEST_F(FrameRefusalsTest, EachRefusalNamesTheSettingTheValueAndTheRule)
{
    // The 100 bytes set here are the limit that the tag position row runs into: 101 is refused as
    // past the frame's length.
    Call(*client, WireName<Wire::Frame::SetBytes>(), frame, std::vector<unsigned char>(100, 0));
    Call(*client, WireName<Modifier::SetFieldModifierMinimumValue>(), modifier, std::int64_t{10});
    Call(*client, WireName<Modifier::SetFieldModifierMaximumValue>(), modifier, std::int64_t{20});
    struct Row {
        std::function<Korbalux::RPC::Exception()> refuse;
        std::string text;
    };
    // Builds a call without sending it; the request goes out when the row's refuse runs. The
    // command object only supplies its type for the wire name. The parameters are captured by copy
    // because they are gone once this lambda returns.
    const auto onModifier = [&](auto command, auto value) {
        return [&, command, value] { return RemoteError(*client, WireName<decltype(command)>(), modifier, value); };
    };
    // The same for the frame, with a parameter pack because these commands take two or four
    // values.
    const auto onFrame = [&](auto command, auto... values) {
        return
            [&, command, values...] { return RemoteError(*client, WireName<decltype(command)>(), frame, values...); };
    };
    // The rows share one modifier and run in order, so each counts on the earlier ones having
    // changed nothing: minimum 25 is reported against maximum 20, which holds only if 5 and 10
    // were refused before it. The value types are deduced and passed on to the call, so the casts
    // and LL suffixes are part of the request.
    const std::vector<Row> rows = {
        {onModifier(Modifier::SetFieldModifierMaximumValue{}, std::int64_t{5}),
         "field modifier maximum 5 is not above its minimum 10"},
        {onModifier(Modifier::SetFieldModifierMaximumValue{}, std::int64_t{10}),
         "field modifier maximum 10 is not above its minimum 10"},
        {onModifier(Modifier::SetFieldModifierMinimumValue{}, std::int64_t{25}),
         "field modifier minimum 25 is not below its maximum 20"},
        {onModifier(Modifier::SetFieldModifierOffset{}, 1514),
         "field modifier offset 1514 is past the port's largest frame of 1514 bytes"},
        {onModifier(Modifier::SetFieldModifierOffset{}, -1), "field modifier offset -1 is below 0"},
        {onModifier(Modifier::SetFieldModifierLength{}, 0), "field modifier length 0 is outside 1 to 7"},
        {onModifier(Modifier::SetFieldModifierLength{}, 8), "field modifier length 8 is outside 1 to 7"},
        {onModifier(Modifier::SetFieldModifierValueStep{}, std::int64_t{0}),
         "field modifier step 0 would leave the field unchanged"},
        {onFrame(Wire::Frame::EnableTag{}, 2, 1), "tag type 2 is neither 0 (time stamp) nor 1 (sequence number)"},
        {onFrame(Wire::Frame::SetTagPosition{}, 0, 7), "tag position 7 is below the tag's length of 8 bytes"},
        {onFrame(Wire::Frame::SetTagPosition{}, 1, 101), "tag position 101 is past the frame's length of 100 bytes"},
        {onFrame(Wire::Frame::SetGrowingSizeModifier{}, 60LL, 100LL, -1LL, 1LL), "growing size step -1 is below 0"},
        {onFrame(Wire::Frame::SetGrowingSizeModifier{}, 60LL, 100LL, 1LL, 0LL), "growing size iteration 0 is below 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Korbalux::RPC::Exception error = row.refuse();
        // Comparing whole vectors fixes the number and the order of the exception names, not just
        // their presence.
        EXPECT_EQ(Names(error), (std::vector<std::string>{"DomainError", "ConfigError", "InvalidConfig"}));
        EXPECT_EQ(error.getMessage(), row.text);
    }
    // Refused values change nothing.
    EXPECT_EQ(Call<long long>(*client, WireName<Modifier::GetFieldModifierMinimumValue>(), modifier), 10);
    EXPECT_EQ(Call<long long>(*client, WireName<Modifier::GetFieldModifierMaximumValue>(), modifier), 20);
    // This test sets no valid offset, so 56 is what the modifier had before the rows tried 1514
    // and -1.
    EXPECT_EQ(Call<int>(*client, WireName<Modifier::GetFieldModifierOffset>(), modifier), 56);
}

TEST_F(FrameRefusalsTest, TheOffsetFollowsThePortsMdl)
{
    Call(*client, WireName<Wire::Port::SetMDL>(), port, 9014);
    // A one-byte field in the frame's last byte.
    Call(*client, WireName<Wire::Frame::SetBytes>(), frame, std::vector<unsigned char>(9014, 0));
    // Offsets count from 0, so 9013 plus a length of 1 ends exactly at 9014; a longer field there
    // would run past the frame.
    Call(*client, WireName<Modifier::SetFieldModifierLength>(), modifier, 1);
    Call(*client, WireName<Modifier::SetFieldModifierOffset>(), modifier, 9013);
    // One byte further is refused, and the text names 9014 instead of 1514, so the limit is read
    // from the port's current MDL.
    EXPECT_EQ(RemoteError(*client, WireName<Modifier::SetFieldModifierOffset>(), modifier, 9014).getMessage(),
              "field modifier offset 9014 is past the port's largest frame of 9014 bytes");
}

} // namespace
} // namespace sim
