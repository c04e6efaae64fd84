// A field modifier's frames carry what its getters say: a field the frame
// cannot hold whole in every packet is refused (and so is a frame cut under
// its field), and bounds a field's bytes cannot hold are brought within them,
// so that no value wraps.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "sim/stream/TrafficObjects.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameModifier.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"

namespace sim {
namespace {

using namespace sim::testing;
namespace Modifier = Wire::FrameModifier;

// Works through the client's calls as a user would, and reads the server's state directly for what
// a refusal must leave alone and for the bytes of a packet. Packets are asked for by their index,
// so no test here has to move the manual clock.
class FieldModifierFitTest : public ::testing::Test {
protected:
    // A stream of one 100-byte frame with an incremental field modifier, on a
    // port of the default MDL (1514 bytes).
    void makeFrame()
    {
        // Called once for each row of a test: the ids are overwritten, so the helpers below turn
        // to the newest frame and modifier, while the streams made before stay on the port.
        stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
        frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
        Call(*client, WireName<Wire::Frame::SetBytes>(), frame, std::vector<unsigned char>(100, 0));
        modifier = Call<RemoteId>(*client, WireName<Modifier::AddIncrementalFieldModifier>(), frame);
    }

    void setOffset(int offset) { Call(*client, WireName<Modifier::SetFieldModifierOffset>(), modifier, offset); }
    void setLength(int length) { Call(*client, WireName<Modifier::SetFieldModifierLength>(), modifier, length); }
    void setMinimum(std::int64_t value)
    {
        Call(*client, WireName<Modifier::SetFieldModifierMinimumValue>(), modifier, value);
    }
    void setMaximum(std::int64_t value)
    {
        Call(*client, WireName<Modifier::SetFieldModifierMaximumValue>(), modifier, value);
    }
    long long minimum()
    {
        return Call<long long>(*client, WireName<Modifier::GetFieldModifierMinimumValue>(), modifier);
    }
    long long maximum()
    {
        return Call<long long>(*client, WireName<Modifier::GetFieldModifierMaximumValue>(), modifier);
    }

    // The field as packet `index` of the started stream carries it, read
    // big-endian, in two's complement where the bounds go below 0.
    long long fieldOfPacket(long long index, int offset, int length)
    {
        // The bytes are copied out of the state, so they can be read after the call into the
        // server has returned.
        const std::vector<std::uint8_t> bytes = server.withState([&](SimState& state) {
            return state.traffic().packetBytes(state.objects().get<StreamObject>(stream), index);
        });
        std::uint64_t value = 0;
        for (int i = 0; i < length; ++i) {
            value = (value << 8) | bytes.at(static_cast<std::size_t>(offset + i));
        }
        // The bits above the field. For a signed field they are shifted out and back, which copies
        // the field's top bit into them: a 2-byte 0xFFFB is shifted by 48 and becomes -5. The
        // length must be 1 to 8, as a shift by 64 is undefined.
        const int unused = 64 - 8 * length;
        return minimum() < 0 ? static_cast<long long>(value << unused) >> unused : static_cast<long long>(value);
    }

    // These members initialise in the order they are declared: the client connects to the server,
    // and the port is created through the client, so the order must stay.
    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
    RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(2),
                                   std::string("tester@host"));
    RemoteId stream;
    RemoteId frame;
    RemoteId modifier;
};

// Each row's text serves twice, as the trace and as the exact message the refusal must carry, so
// rewording a row changes what is expected.
TEST_F(FieldModifierFitTest, AFieldTheFrameCannotCarryWholeIsRefusedAndChangesNothing)
{
    struct Row {
        std::string text;
        // Brings the modifier and its frame to where the last step is refused.
        std::function<void()> before;
        std::function<Korbalux::RPC::Exception()> refused;
        std::vector<std::string> names;
    };
    // A change to the field is refused with the first list of names, a change to the frame under
    // it with the second.
    const std::vector<std::string> invalid{"DomainError", "ConfigError", "InvalidConfig"};
    const std::vector<std::string> tooSmall{"DomainError", "ConfigError", "FrameTooSmall"};
    const auto nothing = [] {};
    // The command is passed as an object just for its type, which names the call. The rows are
    // built before makeFrame has run, so the step returned here reads `modifier` when it is
    // invoked, while command and value are copied, as this lambda's parameters are gone by then.
    const auto onModifier = [&](auto command, auto value) {
        return [&, command, value] { return RemoteError(*client, WireName<decltype(command)>(), modifier, value); };
    };
    const auto onFrame = [&](auto command, auto... values) {
        return
            [&, command, values...] { return RemoteError(*client, WireName<decltype(command)>(), frame, values...); };
    };
    // A field fits when offset plus length is at most the frame's size: 99 + 2 = 101 and 98 + 4 =
    // 102 are both beyond 100. A frame of varying size is judged by its smallest: 70 + 2 = 72 is
    // beyond 64, though 1514 would hold it. The random size modifier is given its larger size
    // first, the growing one its smaller.
    const std::vector<Row> rows{
        {"field modifier offset 500 runs its 2-byte field past the frame's 100 bytes", nothing,
         onModifier(Modifier::SetFieldModifierOffset{}, 500), invalid},
        {"field modifier offset 99 runs its 2-byte field past the frame's 100 bytes", nothing,
         onModifier(Modifier::SetFieldModifierOffset{}, 99), invalid},
        {"field modifier length 4 at offset 98 runs past the frame's 100 bytes", [&] { setOffset(98); },
         onModifier(Modifier::SetFieldModifierLength{}, 4), invalid},
        {"field modifier offset 70 runs its 2-byte field past the frame's 64 bytes",
         [&] { Call(*client, WireName<Wire::Frame::SetRandomSizeModifier>(), frame, 100LL, 64LL); },
         onModifier(Modifier::SetFieldModifierOffset{}, 70), invalid},
        {"99 bytes leave out part of its field modifier's 2-byte field at offset 98", [&] { setOffset(98); },
         onFrame(Wire::Frame::SetBytes{}, std::vector<unsigned char>(99, 0)), tooSmall},
        {"64 bytes leave out part of its field modifier's 2-byte field at offset 70", [&] { setOffset(70); },
         onFrame(Wire::Frame::SetGrowingSizeModifier{}, 64LL, 1514LL, 1LL, 1LL), tooSmall},
        {"64 bytes leave out part of its field modifier's 2-byte field at offset 70", [&] { setOffset(70); },
         onFrame(Wire::Frame::SetRandomSizeModifier{}, 1514LL, 64LL), tooSmall},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        makeFrame();
        row.before();
        // Takes copies of both the frame's bytes count and its size as well as the field's place,
        // so a refused call that had changed just one of them would show.
        const auto held = [&] {
            return server.withState([&](SimState& state) {
                const FrameObject& f = state.objects().get<FrameObject>(frame);
                const FieldModifierObject& m = state.objects().get<FieldModifierObject>(modifier);
                return std::make_tuple(f.bytes.size(), f.size, m.offset, m.length);
            });
        };
        // Taken after the row's own preparation, so that its changes do not count as the
        // refusal's.
        const auto before = held();
        const Korbalux::RPC::Exception error = row.refused();
        EXPECT_EQ(Names(error), row.names);
        EXPECT_EQ(error.getMessage(), row.text);
        EXPECT_TRUE(held() == before) << "changed";
    }

    // A field that ends at the frame's last byte is carried.
    makeFrame();
    // 98 + 2 = 100 just fits, the other side of the limit from the refused offset 99, and the
    // sizes set next never go below 100.
    setOffset(98);
    Call(*client, WireName<Wire::Frame::SetGrowingSizeModifier>(), frame, 100LL, 200LL, 1LL, 1LL);
    // Two different bytes, so a field written in the wrong byte order would not pass. Packet 0 is
    // expected to carry the minimum, with no initial value set.
    setMinimum(0x1234);
    Call(*client, WireName<Wire::Stream::Start>(), stream);
    EXPECT_EQ(fieldOfPacket(0, 98, 2), 0x1234);
}

// Checks the bounds twice over, as the getters report them and as the packets count through them,
// so that the two cannot drift apart.
TEST_F(FieldModifierFitTest, BoundsTheFieldCannotHoldAreBroughtWithinItAndTheFramesCarryThem)
{
    constexpr long long kMost = std::numeric_limits<long long>::max();
    constexpr long long kLeast = std::numeric_limits<long long>::min();
    struct Row {
        const char* name;
        int length;
        std::function<void()> set;
        long long minimum;
        long long maximum;
    };
    // With a minimum of 0 or more a field of n bytes holds up to 2^(8n) - 1, so 65,535 for two
    // bytes; with a minimum below 0 it holds the signed range, up to 32,767. Setting one bound can
    // therefore move the other, as the row with -5 shows. In the last row 100 fits a signed byte
    // and stays, while -200 becomes -128.
    const std::vector<Row> rows{
        {"a 2-byte field asked to count to 70,000", 2, [this] { setMaximum(70'000); }, 0, 65'535},
        {"a 4-byte field counts to 70,000", 4, [this] { setMaximum(70'000); }, 0, 70'000},
        {"a 7-byte field asked for the largest value", 7, [this] { setMaximum(kMost); }, 0, (1LL << 56) - 1},
        {"a 2-byte field below 0 holds the signed range", 2, [this] { setMinimum(-5); }, -5, 32'767},
        {"a 2-byte field asked for the least value", 2, [this] { setMinimum(kLeast); }, -32'768, 32'767},
        {"a 2-byte field shortened to one byte", 1, [] {}, 0, 255},
        {"a 1-byte field asked to count to 300", 1, [this] { setMaximum(300); }, 0, 255},
        {"a 1-byte field from -200 to 100", 1,
         [this] {
             setMaximum(100);
             setMinimum(-200);
         },
         -128, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeFrame();
        setOffset(60);
        // The length comes before the bounds, since they are fitted to the field as it is: 70,000
        // set on a 2-byte field would already have been cut to 65,535.
        setLength(row.length);
        row.set();
        EXPECT_EQ(minimum(), row.minimum);
        EXPECT_EQ(maximum(), row.maximum);

        // Counting up from the minimum one by one, the packet after the
        // maximum's comes back to the minimum.
        Call(*client, WireName<Modifier::SetFieldModifierInitialValue>(), modifier, std::int64_t{row.minimum});
        // A count of -1 sets no last frame, so that the packet after the maximum's exists however
        // wide the range is.
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 1000LL);
        Call(*client, WireName<Wire::Stream::Start>(), stream);
        // For -5 to 32,767 the span is 32,772: packet 32,772 carries 32,767 and packet 32,773 is
        // back at -5.
        const long long span = row.maximum - row.minimum;
        EXPECT_EQ(fieldOfPacket(0, 60, row.length), row.minimum);
        EXPECT_EQ(fieldOfPacket(span, 60, row.length), row.maximum);
        EXPECT_EQ(fieldOfPacket(span + 1, 60, row.length), row.minimum);
        // The next row starts another stream on the same port, so this one is stopped first.
        Call(*client, WireName<Wire::Stream::Stop>(), stream);
    }
}

// Both bounds lie above 65,535, so two bytes can hold no value between them and the call is
// refused. Shortening a field whose range still starts at 0 is accepted instead, with the maximum
// cut, as a row of the test above shows.
TEST_F(FieldModifierFitTest, ALengthThatHoldsNoneOfTheBoundsIsRefused)
{
    makeFrame();
    // Widened first, as neither 70,000 nor 66,000 would survive in the 2-byte field a new modifier
    // has.
    setLength(4);
    setMaximum(70'000);
    setMinimum(66'000);
    const Korbalux::RPC::Exception error =
        RemoteError(*client, WireName<Modifier::SetFieldModifierLength>(), modifier, 2);
    EXPECT_EQ(error.getMessage(), "field modifier length 2 cannot hold its values 66000 to 70000");
    // The refusal must leave the length and both bounds as they were, not shorten the field and
    // then complain.
    EXPECT_EQ(Call<int>(*client, WireName<Modifier::GetFieldModifierLength>(), modifier), 4);
    EXPECT_EQ(minimum(), 66'000);
    EXPECT_EQ(maximum(), 70'000);
}

} // namespace
} // namespace sim
