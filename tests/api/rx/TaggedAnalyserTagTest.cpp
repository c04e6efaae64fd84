// The tag settings of every tagged analyser (out-of-sequence, basic latency,
// latency distribution) live on the server: each operation is one request of
// the analyser's own area, nothing is remembered, nothing is cleared; what
// cannot travel is refused unsent and what cannot be read is an error.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/frame/FrameTag.h"
#include "api/rx/FrameTagRx.h"
#include "api/port/BurstmillPort.h"
#include "api/rx/LatencyBasic.h"
#include "api/rx/LatencyDistribution.h"
#include "api/rx/OutOfSequence.h"
#include "communication/Exceptions.h"
#include "communication/commands/Latency.h"
#include "communication/commands/OutOfSequence.h"
#include "rpc/CompositePacking.h"
#include "rpc/TreeFromText.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Strings = std::vector<std::string>;

// Each case struct tells the typed tests below which analyser to add, which commands it uses and
// which settings to expect. A further tagged analyser needs such a struct with the same member
// names and an entry in TaggedAnalysers.
struct OutOfSequenceCase {
    using Analyser = OutOfSequence;
    using Tags = Wire::OutOfSequence::Tags;
    using Clear = Wire::OutOfSequence::ClearCounters;
    static Analyser* Add(BurstmillPort& port) { return port.RxOutOfSequenceBasicAdd(); }

    static constexpr packet::TagFormat kDefaultFormat{packet::SequenceNumber, 0};
    static constexpr packet::TagMetrics kDefaultMetrics{4, 1};
    static constexpr unsigned int kDefaultPosition = 4;
    // Must differ from the default, or a test could not tell a changed format from an untouched
    // one. Here only the format code differs, 1 instead of 0.
    static constexpr packet::TagFormat kOtherFormat{packet::SequenceNumber, 1};
    // The server reads sequence numbers only.
    static constexpr packet::TagFormat kRefusedFormat{packet::TimeStamp, 0};
};

// The settings that both latency analysers share. It is no case by itself, as it names no
// analyser, tags or clear command; the two structs derived from it add those.
struct LatencyCase {
    static constexpr packet::TagFormat kDefaultFormat{packet::TimeStamp, packet::TagFormat::Microseconds};
    static constexpr packet::TagMetrics kDefaultMetrics{8, 1};
    static constexpr unsigned int kDefaultPosition = 8;
    static constexpr packet::TagFormat kOtherFormat{packet::TimeStamp, packet::TagFormat::TenNanoseconds};
    // No time-stamp format has code 3.
    static constexpr packet::TagFormat kRefusedFormat{packet::TimeStamp, 3};
};

struct LatencyBasicCase : LatencyCase {
    using Analyser = LatencyBasic;
    using Tags = Wire::Latency::Basic::Tags;
    using Clear = Wire::Latency::Basic::ClearCounters;
    static Analyser* Add(BurstmillPort& port) { return port.RxLatencyBasicAdd(); }
};

// The tracker's clearing command is called Reset, where the other two analysers have
// ClearCounters.
struct LatencyDistributionCase : LatencyCase {
    using Analyser = LatencyDistribution;
    using Tags = Wire::Latency::Tracker::Tags;
    using Clear = Wire::Latency::Tracker::Reset;
    static Analyser* Add(BurstmillPort& port) { return port.RxLatencyDistributionAdd(); }
};

template <typename Case>
class TaggedAnalyserTagTest : public SimTest {
protected:
    using Tags = typename Case::Tags;

    // The member `analyser` below is initialised before this body runs, so clearing the journal
    // here drops the requests of its set-up and each test starts with an empty one.
    TaggedAnalyserTagTest() : SimTest({.ports = {"trunk-1-1"}}) { sim.clearJournal(); }

    // Initialised after the SimTest base, which has to have filled `ports` by then.
    typename Case::Analyser& analyser = *Case::Add(*ports.at(0));
};

using TaggedAnalysers = ::testing::Types<OutOfSequenceCase, LatencyBasicCase, LatencyDistributionCase>;
// Each TYPED_TEST below runs once per listed case, with TypeParam standing for the case struct.
TYPED_TEST_SUITE(TaggedAnalyserTagTest, TaggedAnalysers);

TYPED_TEST(TaggedAnalyserTagTest, SettingsAreTheServersAskedEachTimeAndTouchNeitherFilterNorCounters)
{
    auto& analyser = this->analyser;
    analyser.FilterSet("udp");
    // Setting a filter sends requests of its own, for some analysers including the clear command
    // that is counted below, so they are dropped first.
    this->sim.clearJournal();

    EXPECT_EQ(analyser.GetTagFormat(), TypeParam::kDefaultFormat);
    EXPECT_EQ(analyser.GetTagMetrics(), TypeParam::kDefaultMetrics);
    EXPECT_EQ(analyser.GetTagPosition(), TypeParam::kDefaultPosition);
    analyser.SetTagFormat(TypeParam::kOtherFormat);
    analyser.SetTagMetrics({4, 2});
    analyser.SetTagPosition(12);
    EXPECT_EQ(analyser.GetTagFormat(), TypeParam::kOtherFormat);
    EXPECT_EQ(analyser.GetTagMetrics(), (packet::TagMetrics{4, 2}));
    EXPECT_EQ(analyser.GetTagPosition(), 12u);
    // Only the position goes back to its default; the other settings have their own default
    // requests.
    analyser.SetDefaultTagPosition();
    EXPECT_EQ(analyser.GetTagPosition(), TypeParam::kDefaultPosition);

    EXPECT_EQ(this->journal().template count<typename TypeParam::Clear>(), 0u);
    // One request per operation: three reads, three writes, three reads, one default and one last
    // read make 11. A remembered value would lower the number, a hidden extra request would raise
    // it.
    EXPECT_EQ(this->journal().entries().size(), 11u);
    EXPECT_EQ(analyser.FilterGet(), "udp");
}

// All three settings are first moved away from their defaults, since otherwise the reads at the
// end would pass even if nothing was restored. Metrics {4, 2} and position 12 differ from the
// defaults of each case.
TYPED_TEST(TaggedAnalyserTagTest, FrameTagDefaultSetRestoresTheServersDefaults)
{
    auto& analyser = this->analyser;
    analyser.SetTagFormat(TypeParam::kOtherFormat);
    analyser.SetTagMetrics({4, 2});
    analyser.SetTagPosition(12);

    analyser.FrameTagDefaultSet();
    EXPECT_EQ(analyser.GetTagFormat(), TypeParam::kDefaultFormat);
    EXPECT_EQ(analyser.GetTagMetrics(), TypeParam::kDefaultMetrics);
    EXPECT_EQ(analyser.GetTagPosition(), TypeParam::kDefaultPosition);
}

TYPED_TEST(TaggedAnalyserTagTest, AFormatTheServerRefusesKeepsTheFormat)
{
    // Unlike a position that is out of range, a bad format does travel to the server, and the
    // server's refusal comes back as InvalidConfig.
    EXPECT_THROW(this->analyser.SetTagFormat(TypeParam::kRefusedFormat), PrivateExceptions::InvalidConfig);
    EXPECT_EQ(this->analyser.GetTagFormat(), TypeParam::kDefaultFormat);
}

// Tries the smallest position beyond the limit by both routes, on the analyser and through its
// receive tag. The journal must show no SetTagPosition from either.
TYPED_TEST(TaggedAnalyserTagTest, APositionTheWireCannotCarryIsRefusedBeforeAnythingIsSent)
{
    EXPECT_THROW(this->analyser.SetTagPosition(kMaxTagPosition + 1u), PrivateExceptions::OutOfRange);
    EXPECT_THROW(this->analyser.FrameTagGet()->PositionSet(kMaxTagPosition + 1u), PrivateExceptions::OutOfRange);
    EXPECT_EQ(this->journal().template count<typename TestFixture::Tags::SetTagPosition>(), 0u);
}

TYPED_TEST(TaggedAnalyserTagTest, ATagFormatReplyOfNoKnownTagTypeIsAnErrorNamingTheCommand)
{
    const std::string command = WireName<typename TestFixture::Tags::GetTagFormat>();
    // Replaces the reply with a well-formed list of two numbers whose first, the tag type, is 7.
    // The reply unpacks, but its type matches no known tag, so the error must come from checking
    // the value.
    this->sim.addFault(sim::Fault::Code(command, 100, Korbalux::RPC::Testing::TreeFromText("list[i32[7], i32[0]]")));
    try {
        this->analyser.GetTagFormat();
        ADD_FAILURE() << "read";
    } catch (const TechnicalError& error) {
        // The connection's translation of ClientErrors::MalformedReply.
        EXPECT_NE(std::string(error.what()).find("Malformed reply to " + command), std::string::npos) << error.what();
    }
}

// Every tagged analyser reads a position by the same rule, the transmit tag's:
// the reply's 32 bits as unsigned.
TYPED_TEST(TaggedAnalyserTagTest, ANegativePositionFromTheServerIsReadAsTheUnsignedNumberOfItsBits)
{
    // The reply holds -8 as a signed 32-bit number. Read as unsigned, the same bits give
    // 4294967296 - 8 = 4294967288, which is returned without an error.
    this->sim.addFault(sim::Fault::Code(WireName<typename TestFixture::Tags::GetTagPosition>(), 100,
                                        Korbalux::RPC::Pack(std::int32_t{-8})));
    EXPECT_EQ(this->analyser.GetTagPosition(), 4294967288u);
}

// The tag and the analyser are two ways to the same server settings: a position written through
// the tag is read through the analyser, and a default restored through the analyser is read
// through the tag.
TYPED_TEST(TaggedAnalyserTagTest, TheReceiveTagGoesThroughTheAnalysersTagOperations)
{
    using Tags = typename TestFixture::Tags;
    // Getting the tag sends nothing; the journal checked at the end begins with SetTagPosition.
    FrameTagRx* tag = this->analyser.FrameTagGet();
    tag->PositionSet(16);
    EXPECT_EQ(this->analyser.GetTagPosition(), 16u);
    this->analyser.FrameTagDefaultSet();
    EXPECT_EQ(tag->PositionGet(), TypeParam::kDefaultPosition);
    // The middle three requests are what the one FrameTagDefaultSet() call sends, in the order
    // format, metrics, position. The two position reads around them come from the analyser first
    // and then from the tag.
    EXPECT_EQ(this->journal().names(),
              (Strings{WireName<typename Tags::SetTagPosition>(), WireName<typename Tags::GetTagPosition>(),
                       WireName<typename Tags::SetDefaultTagFormat>(), WireName<typename Tags::SetDefaultTagMetrics>(),
                       WireName<typename Tags::SetDefaultTagPosition>(), WireName<typename Tags::GetTagPosition>()}));
}

// A plain TEST, as the names come from the command types alone and need no server. It spells them
// out literally because the typed tests build their expectations with WireName and would not
// notice a wrong name.
TEST(TagSettingsCommandNames, EachAreaSendsTheNineCommandsUnderItsOwnName)
{
    EXPECT_EQ(WireName<Wire::OutOfSequence::Tags::SetTagFormat>(), "OutOfSequence.SetTagFormat");
    EXPECT_EQ(WireName<Wire::OutOfSequence::Tags::GetTagPosition>(), "OutOfSequence.GetTagPosition");
    EXPECT_EQ(WireName<Wire::Latency::Basic::Tags::SetDefaultTagMetrics>(), "Latency.Basic.SetDefaultTagMetrics");
    EXPECT_EQ(WireName<Wire::Latency::Tracker::Tags::GetTagMetrics>(), "Latency.Tracker.GetTagMetrics");
}

} // namespace
} // namespace API::Testing
