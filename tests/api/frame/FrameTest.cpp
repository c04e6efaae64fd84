#include "api/frame/Frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameFieldModifierIncremental.h"
#include "api/frame/FrameTagTx.h"
#include "sim/Fault.h"
#include "tests/Patience.h"
#include "communication/commands/Frame.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"
#include "communication/commands/FrameModifier.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

const std::vector<std::string> kSwitchReads = {
    WireName<Wire::Frame::GetL3AutoChecksumEnabled>(),
    WireName<Wire::Frame::GetL3AutoLengthEnabled>(),
    WireName<Wire::Frame::GetL4AutoChecksumEnabled>(),
    WireName<Wire::Frame::GetL4AutoLengthEnabled>(),
};

bool AllSwitches(const Frame& frame, bool value)
{
    return frame.IsL3AutoChecksumEnabled() == value && frame.IsL3AutoLengthEnabled() == value &&
           frame.IsL4AutoChecksumEnabled() == value && frame.IsL4AutoLengthEnabled() == value;
}

TEST(FrameCreationTest, ANewFrameReadsTheSwitchesTheServerListsAndHoldsSixtyZeroBytes)
{
    struct Row {
        const char* name;
        sim::Profile profile;
        std::vector<std::string> hidden;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"modern server",
         sim::Profile::Modern,
         {},
         {WireName<Wire::Frame::Create>(), kSwitchReads[0], kSwitchReads[1], kSwitchReads[2], kSwitchReads[3]}},
        {"legacy server lists none", sim::Profile::Legacy, {}, {WireName<Wire::Frame::Create>()}},
        {"layer-3 length read missing",
         sim::Profile::Modern,
         {WireName<Wire::Frame::GetL3AutoLengthEnabled>()},
         {WireName<Wire::Frame::Create>(), kSwitchReads[0], kSwitchReads[2], kSwitchReads[3]}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimFixture setup({.server = Without(row.hidden, row.profile), .ports = {"nontrunk-1"}, .streams = 1});
        setup.NewCommands();
        Frame* frame = setup.NewFrame();

        EXPECT_EQ(setup.NewCommands(), row.expected);
        EXPECT_EQ(frame->BytesGet(), std::string(120, '0'));
        EXPECT_TRUE(AllSwitches(*frame, false));
    }
}

TEST(FrameCreationTest, SwitchesStartAsTheServerReportsThem)
{
    SimFixture setup{{.ports = {"nontrunk-1"}, .streams = 1}};
    setup.sim.addFault(sim::Fault::Code(WireName<Wire::Frame::GetL3AutoLengthEnabled>(), 100,
                                        RecursiveAttribute(std::vector<int>{1})));
    setup.sim.addFault(sim::Fault::Code(WireName<Wire::Frame::GetL4AutoLengthEnabled>(), 100,
                                        RecursiveAttribute(std::vector<int>{1})));

    Frame* frame = setup.NewFrame();

    EXPECT_FALSE(frame->IsL3AutoChecksumEnabled());
    EXPECT_TRUE(frame->IsL3AutoLengthEnabled());
    EXPECT_FALSE(frame->IsL4AutoChecksumEnabled());
    EXPECT_TRUE(frame->L4AutoLengthGet());
}

// The four reads leave together: the server holds their replies until all
// four have arrived, which a client waiting for each reply before sending the
// next would never reach (its held reply times out into an error instead).
TEST(FrameCreationTest, TheSwitchReadsLeaveBeforeTheFirstReplyIsAwaited)
{
    SimFixture setup{{.ports = {"nontrunk-1"}, .streams = 1}};
    constexpr long long kHoldLimitNs = std::chrono::nanoseconds(BurstmillTesting::kPatience).count();
    for (const std::string& command :
         {WireName<Wire::Frame::GetL3AutoChecksumEnabled>(), WireName<Wire::Frame::GetL3AutoLengthEnabled>(),
          WireName<Wire::Frame::GetL4AutoChecksumEnabled>(), WireName<Wire::Frame::GetL4AutoLengthEnabled>()}) {
        setup.sim.addFault(sim::Fault::Hold(command, 4, kHoldLimitNs));
    }

    Frame* frame = setup.NewFrame();

    EXPECT_TRUE(AllSwitches(*frame, false));
}

// Creation is WireName<Wire::Frame::Create>() and four reads; failing request N must leave
// neither a client frame nor a server frame behind.
TEST(FrameCreationTest, ACreationFailingAtAnyStepLeavesNoFrameOnEitherSide)
{
    for (int failing = 0;; ++failing) {
        SCOPED_TRACE("failing request " + std::to_string(failing));
        SimFixture setup({.ports = {"nontrunk-1"}, .streams = 1});
        setup.NewCommands();
        setup.sim.addFault(sim::Fault::Throw(sim::kAnyCommand, {"InvalidConfig"}, "refused").after(failing));

        Frame* frame = nullptr;
        try {
            frame = setup.NewFrame();
        } catch (const PrivateExceptions::InvalidConfig&) {
        }
        setup.sim.clearFaults();
        if (frame != nullptr) {
            EXPECT_EQ(failing, 5);
            EXPECT_EQ(setup.ServerCount<sim::FrameObject>(), 1u);
            break;
        }
        EXPECT_TRUE(setup.streams[0].Get()->FrameGet().empty());
        EXPECT_EQ(setup.ServerCount<sim::FrameObject>(), 0u);
        // Only a frame the server made needs removing.
        EXPECT_EQ(setup.journal().count<Wire::Frame::Destroy>(), failing == 0 ? 0u : 1u);
        ASSERT_LT(failing, 5);
    }
}

class FrameTest : public ::testing::Test {
protected:
    SimFixture setup{{.ports = {"nontrunk-1"}, .streams = 1}};
    Frame* frame = setup.NewFrame();

    std::vector<unsigned char> ServerBytes()
    {
        const RemoteId id = frame->getRemoteId();
        setup.Sync();
        return setup.sim.withState([&](sim::SimState& state) {
            const auto& bytes = state.objects().get<sim::FrameObject>(id).bytes;
            return std::vector<unsigned char>(bytes.begin(), bytes.end());
        });
    }
};

TEST_F(FrameTest, BytesAreParsedStoredAndSentAsRawBytes)
{
    const std::string padding(116, '0');
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
        unsigned char first;
        unsigned char second;
    };
    const std::vector<Row> rows = {
        {"prefixed, mixed case", "0x0A 0x0b" + padding, "0a0b" + padding, 0x0a, 0x0b},
        {"plain digits", "FE0B" + padding, "fe0b" + padding, 0xfe, 0x0b},
        {"blanks and tabs", "0a\t0b " + padding, "0a0b" + padding, 0x0a, 0x0b},
        {"prefix inside the digits", "de0xad" + padding, "dead" + padding, 0xde, 0xad},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame->BytesSet(row.text);

        EXPECT_EQ(frame->BytesGet(), row.expected);
        const std::vector<unsigned char> bytes = ServerBytes();
        ASSERT_EQ(bytes.size(), 60u);
        EXPECT_EQ(bytes[0], row.first);
        EXPECT_EQ(bytes[1], row.second);
        EXPECT_EQ(bytes[59], 0);
    }
}

TEST_F(FrameTest, MalformedBytesAreRefusedWithoutARequestAndKeepTheContents)
{
    const std::string before = "ff" + std::string(118, '0');
    frame->BytesSet(before);
    setup.NewCommands();
    struct Row {
        const char* name;
        std::string text;
        bool oddLength;
    };
    const std::vector<Row> rows = {
        {"odd digit count", "abc", true},
        {"upper-case prefix is not a prefix", "0X0A", false},
        {"non-hexadecimal digit", "0g", false},
        {"line end is not a blank", "0a\n0b", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            frame->BytesSet(row.text);
            ADD_FAILURE() << "accepted";
        } catch (const PrivateExceptions::InvalidArgumentException& error) {
            EXPECT_TRUE(row.oddLength);
            EXPECT_EQ(error.getInfo(), "Byte string length is not an even number: " + row.text);
        } catch (const PrivateExceptions::OutOfRange& error) {
            EXPECT_FALSE(row.oddLength);
            EXPECT_EQ(error.getInfo(), "Byte string contains non-hexadecimal characters: " + row.text);
        }
        EXPECT_EQ(frame->BytesGet(), before);
        EXPECT_TRUE(setup.NewCommands().empty());
    }
}

// Like the switches, the cached contents are what the server holds: a refused
// length leaves both sides with the contents accepted before.
TEST_F(FrameTest, ContentsTheServerRefusesAreNotKept)
{
    const std::string accepted = "ab" + std::string(118, '0');
    frame->BytesSet(accepted);
    const std::vector<unsigned char> held = ServerBytes();
    struct Row {
        const char* name;
        std::size_t bytes;
        bool tooSmall;
    };
    const std::vector<Row> rows = {
        {"empty", 0, true},
        {"one below the minimum", 59, true},
        {"one above the port's MDL", setup.ports[0]->MDLGet() + 1u, false},
        {"above the largest MDL", 9015, false},
        {"half a mebibyte, sent compressed", 524288, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text(row.bytes * 2, '1');
        if (row.tooSmall) {
            EXPECT_THROW(frame->BytesSet(text), PrivateExceptions::FrameTooSmall);
        } else {
            EXPECT_THROW(frame->BytesSet(text), PrivateExceptions::FrameSizeExceedsMDL);
        }
        EXPECT_EQ(frame->BytesGet(), accepted);
        EXPECT_EQ(frame->GetAttributeGetters().at("Contents")(), accepted);
        EXPECT_EQ(ServerBytes(), held);
    }
}

TEST_F(FrameTest, ContentsSentOnALostConnectionAreNotKept)
{
    const std::string before = frame->BytesGet();
    setup.sim.addFault(sim::Fault::Close(WireName<Wire::Frame::SetBytes>()));

    EXPECT_ANY_THROW(frame->BytesSet("ab" + std::string(118, '0')));

    EXPECT_EQ(frame->BytesGet(), before);
}

struct SwitchRow {
    std::string command;
    void (Frame::*set)(bool);
    void (Frame::*alias)(bool);
    bool (Frame::*get)() const;
    bool (Frame::*aliasGet)() const;
    const char* attribute;
};

const std::vector<SwitchRow> kSwitches = {
    {WireName<Wire::Frame::SetL3AutoChecksumEnabled>(), &Frame::SetL3AutoChecksum, &Frame::L3AutoChecksumEnable,
     &Frame::IsL3AutoChecksumEnabled, &Frame::L3AutoChecksumGet, "EnableL3AutoChecksum"},
    {WireName<Wire::Frame::SetL3AutoLengthEnabled>(), &Frame::SetL3AutoLength, &Frame::L3AutoLengthEnable,
     &Frame::IsL3AutoLengthEnabled, &Frame::L3AutoLengthGet, "EnableL3AutoLength"},
    {WireName<Wire::Frame::SetL4AutoChecksumEnabled>(), &Frame::SetL4AutoChecksum, &Frame::L4AutoChecksumEnable,
     &Frame::IsL4AutoChecksumEnabled, &Frame::L4AutoChecksumGet, "EnableL4AutoChecksum"},
    {WireName<Wire::Frame::SetL4AutoLengthEnabled>(), &Frame::SetL4AutoLength, &Frame::L4AutoLengthEnable,
     &Frame::IsL4AutoLengthEnabled, &Frame::L4AutoLengthGet, "EnableL4AutoLength"},
};

// The rows are called through std::invoke: GCC 12 under -fsanitize=vptr
// miscompiles `(frame->*row.set)(...)` when `frame` is a member of the
// fixture's base class, checking and calling on a pointer it never loaded.
TEST_F(FrameTest, EachSwitchIsSentAndCachedOnlyOnceAccepted)
{
    for (const SwitchRow& row : kSwitches) {
        SCOPED_TRACE(row.command);
        setup.NewCommands();
        std::invoke(row.set, frame, true);
        EXPECT_EQ(setup.NewCommands(), std::vector<std::string>{row.command});
        EXPECT_TRUE(std::invoke(row.get, frame));
        EXPECT_TRUE(std::invoke(row.aliasGet, frame));
        EXPECT_EQ(frame->GetAttributeGetters().at(row.attribute)(), "1");

        setup.sim.addFault(sim::Fault::Throw(row.command, {"InvalidConfig"}, "refused"));
        EXPECT_THROW(std::invoke(row.alias, frame, false), PrivateExceptions::InvalidConfig);
        EXPECT_TRUE(std::invoke(row.get, frame));

        std::invoke(row.alias, frame, false);
        EXPECT_FALSE(std::invoke(row.get, frame));
        EXPECT_EQ(frame->GetAttributeGetters().at(row.attribute)(), "0");
    }
}

TEST_F(FrameTest, TagsAreMadeOnceEachAndDisabledOnTheServer)
{
    setup.NewCommands();
    FrameTagTx* time = frame->FrameTagTimeGet();
    FrameTagTx* sequence = frame->FrameTagSequenceGet();

    const std::vector<sim::JournalEntry> enables = setup.journal().requests<Wire::Frame::EnableTag>();
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(ArgumentOf<int>(enables[0], 1), 0);
    EXPECT_EQ(ArgumentOf<int>(enables[0], 2), 0);
    EXPECT_EQ(ArgumentOf<int>(enables[1], 1), 1);
    EXPECT_EQ(time->TypeGet(), FrameTagType::TimeStamp);
    EXPECT_EQ(sequence->TypeGet(), FrameTagType::SequenceNumber);
    setup.NewCommands();

    EXPECT_EQ(frame->FrameTagTimeGet(), time);
    EXPECT_EQ(frame->FrameTagSequenceGet(), sequence);
    EXPECT_TRUE(setup.NewCommands().empty());
}

TEST_F(FrameTest, ATagWhoseSetUpFailsIsMadeAgainOnTheNextRequest)
{
    setup.sim.addFault(sim::Fault::Throw(WireName<Wire::Frame::EnableTag>(), {"InvalidConfig"}, "refused"));
    EXPECT_THROW(frame->FrameTagTimeGet(), PrivateExceptions::InvalidConfig);

    FrameTagTx* tag = frame->FrameTagTimeGet();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(frame->FrameTagTimeGet(), tag);
    EXPECT_EQ(setup.journal().count<Wire::Frame::EnableTag>(), 2u);
}

TEST_F(FrameTest, ResultClearClearsTheServerCounters)
{
    setup.NewCommands();
    frame->ResultClear();
    EXPECT_EQ(setup.NewCommands(), std::vector<std::string>{WireName<Wire::Frame::ClearCounters>()});
}

TEST_F(FrameTest, DestroyingAFrameSendsItsDestroyBeforeItsFieldModifiersAndNoTagCommand)
{
    frame->FrameTagTimeGet();
    frame->ModifierSizeGrowingSet();
    frame->ModifierFieldIncrementalAdd();
    setup.NewCommands();

    setup.streams[0].Get()->FrameDestroy(*frame);

    EXPECT_EQ(setup.NewCommands(), (std::vector<std::string>{WireName<Wire::Frame::Destroy>(),
                                                             WireName<Wire::FrameModifier::DestroyFieldModifier>()}));
    EXPECT_EQ(setup.ServerCount<sim::FrameObject>(), 0u);
    EXPECT_EQ(setup.ServerCount<sim::FieldModifierObject>(), 0u);
}

TEST_F(FrameTest, TheDescriptionShowsTheCachedContentsAndSwitches)
{
    frame->BytesSet(std::string(118, '0') + "ab");
    frame->L4AutoLengthEnable(true);
    setup.NewCommands();

    const MetaData::AttributeGetters& attributes = frame->GetAttributeGetters();
    EXPECT_EQ(attributes.at("Contents")(), std::string(118, '0') + "ab");
    EXPECT_EQ(attributes.at("EnableL3AutoChecksum")(), "0");
    EXPECT_EQ(attributes.at("EnableL4AutoLength")(), "1");
    EXPECT_TRUE(setup.NewCommands().empty());
}

} // namespace
} // namespace API::Testing
