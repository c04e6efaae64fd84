#include "api/frame/FrameTag.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"
#include "api/rx/FrameTagRx.h"
#include "api/frame/FrameTagTx.h"
#include "api/frame/FrameTagType.h"
#include "api/rx/TaggedRx.h"
#include "sim/Fault.h"
#include "communication/commands/Frame.h"
#include "tests/support/FakeTaggedRx.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

// ---- Conversions ------------------------------------------------------------

TEST(FrameTagTextTest, EveryValueConvertsToItsTextAndBackInAnyCase)
{
    struct Row {
        const char* text;
        std::function<std::string()> toText;
        std::function<int(const std::string&)> fromText;
        int value;
    };
    const std::vector<Row> rows = {
        {"TimeStamp", [] { return ConvertFrameTagTypeToString(FrameTagType::TimeStamp); },
         [](const std::string& t) { return static_cast<int>(ConvertFrameTagTypeFromString(t)); }, 0},
        {"SequenceNumber", [] { return ConvertFrameTagTypeToString(FrameTagType::SequenceNumber); },
         [](const std::string& t) { return static_cast<int>(ConvertFrameTagTypeFromString(t)); }, 1},
        {"TimeStamp-Microseconds", [] { return ConvertTimeStampFormatToString(TimeStampFormat::Microseconds); },
         [](const std::string& t) { return static_cast<int>(ConvertTimeStampFormatFromString(t)); }, 0},
        {"TimeStamp-Microseconds_CRC", [] { return ConvertTimeStampFormatToString(TimeStampFormat::Microseconds_CRC); },
         [](const std::string& t) { return static_cast<int>(ConvertTimeStampFormatFromString(t)); }, 1},
        {"TimeStamp-10Nanoseconds", [] { return ConvertTimeStampFormatToString(TimeStampFormat::TenNanoseconds); },
         [](const std::string& t) { return static_cast<int>(ConvertTimeStampFormatFromString(t)); }, 2},
        {"SequenceNumber-0", [] { return ConvertSequenceNumberFormatToString(SequenceNumberFormat::SequenceNumber_0); },
         [](const std::string& t) { return static_cast<int>(ConvertSequenceNumberFormatFromString(t)); }, 0},
        {"SequenceNumber-0_CRC",
         [] { return ConvertSequenceNumberFormatToString(SequenceNumberFormat::SequenceNumber_0_CRC); },
         [](const std::string& t) { return static_cast<int>(ConvertSequenceNumberFormatFromString(t)); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.toText(), row.text);
        EXPECT_EQ(row.fromText(row.text), row.value);
        std::string lower = row.text;
        std::string upper = row.text;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(row.fromText(lower), row.value);
        EXPECT_EQ(row.fromText(upper), row.value);
    }
}

TEST(FrameTagTextTest, TextsOfNoValueAreRefusedWithTheEnumerationAndTheTextAsGiven)
{
    struct Row {
        const char* name;
        std::function<void()> parse;
        std::string info;
    };
    const std::vector<Row> rows = {
        {"type text of a format", [] { ConvertFrameTagTypeFromString("TimeStamp-Microseconds"); },
         "FrameTagType: TimeStamp-Microseconds"},
        {"type without its format", [] { ConvertTimeStampFormatFromString("TimeStamp"); },
         "TimeStampFormat: TimeStamp"},
        {"leading blank", [] { ConvertSequenceNumberFormatFromString(" SequenceNumber-0"); },
         "SequenceNumberFormat:  SequenceNumber-0"},
        {"format of the other type", [] { ConvertTimeStampFormatFromString("SequenceNumber-0_CRC"); },
         "TimeStampFormat: SequenceNumber-0_CRC"},
        {"empty", [] { ConvertFrameTagTypeFromString(""); }, "FrameTagType: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.parse();
            ADD_FAILURE() << "accepted";
        } catch (const PrivateExceptions::ParseEnumException& error) {
            EXPECT_EQ(error.getInfo(), row.info);
        }
    }
}

TEST(FrameTagTextTest, ValuesOutsideTheirEnumerationHaveNoText)
{
    EXPECT_THROW(ConvertTimeStampFormatToString(static_cast<TimeStampFormat>(3)),
                 InvalidEnumException<TimeStampFormat>);
    EXPECT_THROW(ConvertFrameTagTypeToString(static_cast<FrameTagType>(-1)), InvalidEnumException<FrameTagType>);
    EXPECT_THROW(ConvertSequenceNumberFormatToString(static_cast<SequenceNumberFormat>(2)),
                 InvalidEnumException<SequenceNumberFormat>);
}

// ---- Format snapshots -------------------------------------------------------

class Root : public AbstractObject {
public:
    Root() : AbstractObject(nullptr, "Root") {}
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
};

enum class Outcome { Value, BadCast, InvalidCode, InvalidType };

template <typename F>
Outcome Classify(F call)
{
    try {
        call();
        return Outcome::Value;
    } catch (const PrivateExceptions::BadCastException&) {
        return Outcome::BadCast;
    } catch (const InvalidEnumException<packet::TagType>&) {
        return Outcome::InvalidType;
    } catch (const InvalidEnumException<packet::TagFormat::TimeStampFormat>&) {
        return Outcome::InvalidCode;
    } catch (const InvalidEnumException<packet::TagFormat::SequenceNumberFormat>&) {
        return Outcome::InvalidCode;
    }
}

TEST(FrameTagFormatTest, ARecordAnswersOnlyForItsOwnTypeAndKnownCodes)
{
    struct Row {
        const char* name;
        packet::TagFormat record;
        Outcome type;
        Outcome timeStamp;
        Outcome sequence;
        Outcome text;
        std::string expectedText;
    };
    const auto record = [](std::uint32_t type, std::int32_t code) {
        return packet::TagFormat{static_cast<packet::TagType>(type), code};
    };
    const std::vector<Row> rows = {
        {"time stamp, 10 ns", record(0, 2), Outcome::Value, Outcome::Value, Outcome::BadCast, Outcome::Value,
         "TimeStamp-10Nanoseconds"},
        {"sequence number with CRC", record(1, 1), Outcome::Value, Outcome::BadCast, Outcome::Value, Outcome::Value,
         "SequenceNumber-0_CRC"},
        {"time stamp, unknown code", record(0, 3), Outcome::Value, Outcome::InvalidCode, Outcome::BadCast,
         Outcome::InvalidCode, ""},
        {"time stamp, negative code", record(0, -1), Outcome::Value, Outcome::InvalidCode, Outcome::BadCast,
         Outcome::InvalidCode, ""},
        {"sequence number, unknown code", record(1, 2), Outcome::Value, Outcome::BadCast, Outcome::InvalidCode,
         Outcome::InvalidCode, ""},
        {"unknown type", record(2, 0), Outcome::InvalidType, Outcome::BadCast, Outcome::BadCast, Outcome::BadCast, ""},
    };
    Root root;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrameTagFormat format(&root, row.record);
        EXPECT_EQ(Classify([&] { format.TypeGet(); }), row.type);
        EXPECT_EQ(Classify([&] { format.TimeStampFormatGet(); }), row.timeStamp);
        EXPECT_EQ(Classify([&] { format.SequenceNumberFormatGet(); }), row.sequence);
        EXPECT_EQ(Classify([&] { format.FormatStringGet(); }), row.text);
        if (row.text == Outcome::Value) {
            EXPECT_EQ(format.FormatStringGet(), row.expectedText);
        }
    }
}

TEST(FrameTagFormatTest, ASnapshotDescribesItsTypeAndFormat)
{
    Root root;
    ChildObject<FrameTagFormat> format =
        MakeChildObject<FrameTagFormat>(&root, packet::TagFormat{packet::TimeStamp, 2});
    EXPECT_EQ(format.Get()->GetAttributeGetters().at("Type")(), "TimeStamp");
    EXPECT_EQ(format.Get()->GetAttributeGetters().at("Format")(), "TimeStamp-10Nanoseconds");
}

// ---- Receive tag ------------------------------------------------------------

// A receiver whose tag settings live in memory; it records every call.
using FakeReceiver = FakeTaggedRx;

class FrameTagRxTest : public ::testing::Test {
protected:
    Root root;
    FakeReceiver receiver{root};
    ChildObject<FrameTagRx> handle = MakeChildObject<FrameTagRx>(receiver, FrameTagType::TimeStamp);
    FrameTagRx& tag = *handle.Get();
};

TEST_F(FrameTagRxTest, SnapshotsAreMadeOnceAndFollowTheReceiverAfterADrop)
{
    FrameTagFormat* format = tag.FormatGet();
    EXPECT_EQ(tag.FormatGet(), format);
    EXPECT_EQ(format->TimeStampFormatGet(), TimeStampFormat::TenNanoseconds);
    EXPECT_EQ(tag.FormatStringGet(), "TimeStamp-10Nanoseconds");
    EXPECT_EQ(receiver.Calls(), std::vector<std::string>{"GetTagFormat"});

    receiver.format = {packet::TimeStamp, 1};
    tag.FormatDestroy();
    EXPECT_EQ(tag.FormatGet()->TimeStampFormatGet(), TimeStampFormat::Microseconds_CRC);
    EXPECT_EQ(receiver.Calls(), std::vector<std::string>{"GetTagFormat"});
}

TEST_F(FrameTagRxTest, AFailingReadKeepsNoSnapshot)
{
    receiver.refuse = true;
    EXPECT_THROW(tag.MetricsGet(), PrivateExceptions::InvalidConfig);
    receiver.refuse = false;
    EXPECT_EQ(tag.MetricsGet()->LengthGet(), 10u);
    EXPECT_EQ(tag.MetricsGet()->AlignmentGet(), 2u);
    EXPECT_EQ(tag.MetricsGet()->FrameTagGet(), &tag);
}

TEST_F(FrameTagRxTest, SettersDropExactlyTheSnapshotsTheyMakeStale)
{
    struct Row {
        const char* name;
        std::function<void(FrameTagRx&)> change;
        std::vector<std::string> calls;
        bool formatDropped;
        bool metricsDropped;
    };
    Root other;
    FakeReceiver otherReceiver(other);
    otherReceiver.metrics = {12, 4};
    ChildObject<FrameTagRx> otherTag = MakeChildObject<FrameTagRx>(otherReceiver, FrameTagType::TimeStamp);
    const FrameTagMetrics& otherMetrics = *otherTag.Get()->MetricsGet();

    const std::vector<Row> rows = {
        {"SetFormat",
         [](FrameTagRx& t) {
             t.SetFormat({packet::TimeStamp, 0});
         },
         {"SetTagFormat"},
         true,
         true},
        {"FormatDefaultSet", [](FrameTagRx& t) { t.FormatDefaultSet(); }, {"SetDefaultTagFormat"}, true, true},
        {"FormatSetFromString of the current text",
         [](FrameTagRx& t) { t.FormatSetFromString(t.FormatStringGet()); },
         {"SetTagFormat"},
         true,
         true},
        {"MetricsSet", [&](FrameTagRx& t) { t.MetricsSet(otherMetrics); }, {"SetTagMetrics"}, false, true},
        {"MetricsDefaultSet", [](FrameTagRx& t) { t.MetricsDefaultSet(); }, {"SetDefaultTagMetrics"}, false, true},
        {"PositionSet", [](FrameTagRx& t) { t.PositionSet(30); }, {"SetTagPosition"}, false, false},
        {"PositionDefaultSet", [](FrameTagRx& t) { t.PositionDefaultSet(); }, {"SetDefaultTagPosition"}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        proxy::Proxy<FrameTagFormat> format(tag.FormatGet());
        proxy::Proxy<FrameTagMetrics> metrics(tag.MetricsGet());
        receiver.Calls();

        row.change(tag);

        EXPECT_EQ(receiver.Calls(), row.calls);
        EXPECT_EQ(format.TryGet() == nullptr, row.formatDropped);
        EXPECT_EQ(metrics.TryGet() == nullptr, row.metricsDropped);
    }
    EXPECT_EQ(receiver.metrics, (packet::TagMetrics{4, 1}));
}

TEST_F(FrameTagRxTest, AFailingForwardDropsNothing)
{
    proxy::Proxy<FrameTagFormat> format(tag.FormatGet());
    proxy::Proxy<FrameTagMetrics> metrics(tag.MetricsGet());
    receiver.refuse = true;

    EXPECT_THROW(tag.FormatDefaultSet(), PrivateExceptions::InvalidConfig);
    EXPECT_THROW(tag.MetricsDefaultSet(), PrivateExceptions::InvalidConfig);

    EXPECT_NE(format.TryGet(), nullptr);
    EXPECT_NE(metrics.TryGet(), nullptr);
}

TEST_F(FrameTagRxTest, FormatSetForwardsOnlyARealChangeOfTheSameType)
{
    Root other;
    FakeReceiver otherReceiver(other);
    ChildObject<FrameTagRx> sameFormat = MakeChildObject<FrameTagRx>(otherReceiver, FrameTagType::TimeStamp);
    FakeReceiver sequenceReceiver(other);
    sequenceReceiver.format = {packet::SequenceNumber, 1};
    ChildObject<FrameTagRx> sequence = MakeChildObject<FrameTagRx>(sequenceReceiver, FrameTagType::SequenceNumber);
    FakeReceiver changedReceiver(other);
    changedReceiver.format = {packet::TimeStamp, 0};
    ChildObject<FrameTagRx> changed = MakeChildObject<FrameTagRx>(changedReceiver, FrameTagType::TimeStamp);

    FrameTagFormat* own = tag.FormatGet();
    receiver.Calls();

    tag.FormatSet(*own);
    tag.FormatSet(*sameFormat.Get()->FormatGet());
    EXPECT_TRUE(receiver.Calls().empty());
    EXPECT_EQ(tag.FormatGet(), own);

    try {
        tag.FormatSet(*sequence.Get()->FormatGet());
        ADD_FAILURE() << "accepted";
    } catch (const PrivateExceptions::InvalidArgumentException& error) {
        EXPECT_EQ(error.getInfo(), "FrameTagFormat is for different Frame Tag Type");
    }
    EXPECT_TRUE(receiver.Calls().empty());
    EXPECT_EQ(tag.FormatGet(), own);

    tag.FormatSet(*changed.Get()->FormatGet());
    EXPECT_EQ(receiver.Calls(), (std::vector<std::string>{"SetTagFormat"}));
    EXPECT_EQ(receiver.format, (packet::TagFormat{packet::TimeStamp, 0}));
}

TEST_F(FrameTagRxTest, FormatTextsAreParsedForTheTagsOwnType)
{
    EXPECT_EQ(tag.GetFormatFromString("timestamp-microseconds_crc"), (packet::TagFormat{packet::TimeStamp, 1}));
    receiver.Calls();
    try {
        tag.FormatSetFromString("SequenceNumber-0_CRC");
        ADD_FAILURE() << "accepted";
    } catch (const PrivateExceptions::ParseEnumException& error) {
        EXPECT_EQ(error.getInfo(), "TimeStampFormat: SequenceNumber-0_CRC");
    }
    EXPECT_TRUE(receiver.Calls().empty());
}

TEST_F(FrameTagRxTest, PositionsAreAskedEachTimeAndMustFitTheWire)
{
    EXPECT_EQ(tag.PositionGet(), 20u);
    EXPECT_EQ(tag.PositionGet(), 20u);
    EXPECT_EQ(receiver.Calls(), (std::vector<std::string>{"GetTagPosition", "GetTagPosition"}));

    tag.PositionSet(kMaxTagPosition);
    EXPECT_EQ(receiver.position, kMaxTagPosition);
    receiver.Calls();
    EXPECT_THROW(tag.PositionSet(kMaxTagPosition + 1u), PrivateExceptions::OutOfRange);
    EXPECT_TRUE(receiver.Calls().empty());
}

TEST_F(FrameTagRxTest, TheReceiverIsFoundThroughTheTree)
{
    EXPECT_EQ(tag.GetBurstmillTaggedRx(), &receiver);
    EXPECT_EQ(tag.TypeGet(), FrameTagType::TimeStamp);
    EXPECT_EQ(tag.GetAttributeGetters().at("Type")(), "TimeStamp");
    EXPECT_EQ(tag.GetAttributeGetters().at("Position")(), "20");
}

// ---- Transmit tag -----------------------------------------------------------

class FrameTagTxTest : public ::testing::Test {
protected:
    SimFixture setup{{.ports = {"nontrunk-1"}, .streams = 1}};
    Frame* frame = setup.NewFrame();
};

TEST_F(FrameTagTxTest, EnableIsSentEveryTimeAndCachedOnlyOnceAccepted)
{
    FrameTagTx* tag = frame->FrameTagTimeGet();
    EXPECT_FALSE(tag->IsEnabled());
    setup.NewCommands();

    tag->Enable(true);
    tag->Enable(true);
    EXPECT_TRUE(tag->IsEnabled());
    const std::vector<sim::JournalEntry> enables = setup.journal().requests<Wire::Frame::EnableTag>();
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(ArgumentOf<Korbalux::RPC::RemoteId>(enables[1], 0), frame->getRemoteId());
    EXPECT_EQ(ArgumentOf<int>(enables[1], 2), 1);
    EXPECT_EQ(tag->GetAttributeGetters().at("Enabled")(), "1");

    setup.sim.addFault(sim::Fault::Throw(WireName<Wire::Frame::EnableTag>(), {"InvalidConfig"}, "refused"));
    EXPECT_THROW(tag->Enable(false), PrivateExceptions::InvalidConfig);
    EXPECT_TRUE(tag->IsEnabled());
}

TEST_F(FrameTagTxTest, PositionsAreSentWithTheTagTypeAndAskedOfTheServer)
{
    FrameTagTx* tag = frame->FrameTagSequenceGet();
    setup.NewCommands();

    tag->PositionSet(9);
    const std::vector<sim::JournalEntry> sets = setup.journal().requests<Wire::Frame::SetTagPosition>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(ArgumentOf<int>(sets[0], 1), 1);
    EXPECT_EQ(ArgumentOf<int>(sets[0], 2), 9);
    EXPECT_EQ(tag->PositionGet(), 9u);
    EXPECT_EQ(tag->PositionGet(), 9u);
    EXPECT_EQ(setup.journal().count<Wire::Frame::GetTagPosition>(), 2u);

    tag->PositionAutomaticSet();
    EXPECT_EQ(setup.journal().count<Wire::Frame::SetAutomaticTagPosition>(), 1u);
}

TEST_F(FrameTagTxTest, APositionBeyondTheWireRangeIsRefusedUnsent)
{
    FrameTagTx* tag = frame->FrameTagTimeGet();
    setup.NewCommands();
    try {
        tag->PositionSet(kMaxTagPosition + 1u);
        ADD_FAILURE() << "accepted";
    } catch (const PrivateExceptions::OutOfRange& error) {
        EXPECT_EQ(error.getInfo(), std::to_string(kMaxTagPosition + 1u));
    }
    EXPECT_TRUE(setup.NewCommands().empty());
}

TEST_F(FrameTagTxTest, FormatAndMetricsComeFromTheServerOnceThenFromTheSnapshot)
{
    FrameTagTx* tag = frame->FrameTagTimeGet();
    setup.NewCommands();

    EXPECT_EQ(tag->FormatGet()->TypeGet(), FrameTagType::TimeStamp);
    EXPECT_EQ(tag->FormatStringGet(), "TimeStamp-Microseconds");
    EXPECT_EQ(tag->MetricsGet()->GetPacketTagMetrics(), tag->GetMetrics());

    EXPECT_EQ(setup.NewCommands(),
              (std::vector<std::string>{WireName<Wire::Frame::GetTagFormat>(), WireName<Wire::Frame::GetTagMetrics>(),
                                        WireName<Wire::Frame::GetTagMetrics>()}));
}

} // namespace
} // namespace API::Testing
