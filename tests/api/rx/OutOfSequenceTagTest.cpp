// The out-of-sequence analyser's tag settings live on the server: each
// operation is one request, nothing is remembered, nothing is cleared; what
// cannot travel is refused unsent and what cannot be read is an error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/frame/FrameTag.h"
#include "api/frame/FrameTagRx.h"
#include "api/port/BurstmillPort.h"
#include "api/rx/OutOfSequence.h"
#include "communication/commands/OutOfSequence.h"
#include "rpc/TreeFromText.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using TagStrings = std::vector<std::string>;

class OutOfSequenceTagTest : public SimTest {
protected:
    // Members are initialised before the constructor body runs, so clearing here also drops the
    // requests that created the analyser. Each test starts with an empty journal.
    OutOfSequenceTagTest() : SimTest({.ports = {"trunk-1-1"}}) { sim.clearJournal(); }

    // Relies on the base class having set up the ports already, which C++ guarantees for members
    // of a derived class.
    OutOfSequence& analyser = *ports.at(0)->RxOutOfSequenceBasicAdd();
};

TEST_F(OutOfSequenceTagTest, SettingsAreTheServersAskedEachTimeAndTouchNeitherFilterNorCounters)
{
    analyser.FilterSet("udp");
    // Keeps the filter request out of the count of entries below.
    sim.clearJournal();

    EXPECT_EQ(analyser.GetTagFormat(), (packet::TagFormat{packet::SequenceNumber, 0}));
    EXPECT_EQ(analyser.GetTagMetrics(), (packet::TagMetrics{4, 1}));
    EXPECT_EQ(analyser.GetTagPosition(), 4u);
    analyser.SetTagFormat({packet::SequenceNumber, 1});
    analyser.SetTagMetrics({4, 2});
    analyser.SetTagPosition(12);
    EXPECT_EQ(analyser.GetTagFormat(), (packet::TagFormat{packet::SequenceNumber, 1}));
    EXPECT_EQ(analyser.GetTagMetrics(), (packet::TagMetrics{4, 2}));
    EXPECT_EQ(analyser.GetTagPosition(), 12u);
    analyser.SetDefaultTagPosition();
    EXPECT_EQ(analyser.GetTagPosition(), 4u);

    EXPECT_EQ(journal().count<Wire::OutOfSequence::ClearCounters>(), 0u);
    // One request for each call: three reads, three writes, three reads, the default position and
    // its read make 11. A remembered value would lower the count, a hidden extra request raise it.
    EXPECT_EQ(journal().entries().size(), 11u);
    EXPECT_EQ(analyser.FilterGet(), "udp");
}

TEST_F(OutOfSequenceTagTest, ATimeStampFormatIsRefusedByTheServerAndAnImpossiblePositionIsNotSent)
{
    EXPECT_THROW(analyser.SetTagFormat({packet::TimeStamp, 0}), PrivateExceptions::InvalidConfig);
    // One past the largest position allowed. The client refuses it, as the missing request below
    // shows, whereas the format above is turned down by the server.
    EXPECT_THROW(analyser.SetTagPosition(kMaxTagPosition + 1u), PrivateExceptions::OutOfRange);
    EXPECT_EQ(journal().count<Wire::OutOfSequence::SetTagPosition>(), 0u);
    // The refused format has left the earlier one in place.
    EXPECT_EQ(analyser.GetTagFormat(), (packet::TagFormat{packet::SequenceNumber, 0}));
}

TEST_F(OutOfSequenceTagTest, ATagFormatReplyOfNoKnownTagTypeIsAnErrorNotATimeStamp)
{
    // The call succeeds but its reply names tag type 7, which is no known type. Reading must fail
    // and not fall back to some valid type.
    sim.addFault(sim::Fault::Code(WireName<Wire::OutOfSequence::GetTagFormat>(), 100,
                                  Korbalux::RPC::Testing::TreeFromText("list[i32[7], i32[0]]")));
    // Caught by hand and not with EXPECT_THROW because the message is checked too: it has to name
    // the request whose reply could not be read. Reaching the failure line means that no exception
    // was raised.
    try {
        analyser.GetTagFormat();
        ADD_FAILURE() << "read";
    } catch (const TechnicalError& error) {
        EXPECT_NE(std::string(error.what()).find("OutOfSequence.GetTagFormat"), std::string::npos) << error.what();
    }
}

TEST_F(OutOfSequenceTagTest, TheReceiveTagGoesThroughTheAnalysersTagOperations)
{
    FrameTagRx* tag = analyser.FrameTagGet();
    tag->PositionSet(16);
    EXPECT_EQ(analyser.GetTagPosition(), 16u);
    analyser.FrameTagDefaultSet();
    EXPECT_EQ(tag->PositionGet(), 4u);
    // The receive tag holds no position of its own: setting and reading it turn into the
    // analyser's requests. Restoring the defaults takes three requests, format, metrics and
    // position, and the last read comes from the tag.
    EXPECT_EQ(journal().names(), (TagStrings{"OutOfSequence.SetTagPosition", "OutOfSequence.GetTagPosition",
                                             "OutOfSequence.SetDefaultTagFormat", "OutOfSequence.SetDefaultTagMetrics",
                                             "OutOfSequence.SetDefaultTagPosition", "OutOfSequence.GetTagPosition"}));
}

} // namespace
} // namespace API::Testing
