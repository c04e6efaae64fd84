// What every receive analyser inherits: set-up installs the empty filter, the
// receive tag is made once with the receiver's tag type, a transmit tag's
// settings are taken over only from a tag of the same type, and the receive
// tag goes with its receiver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/frame/Frame.h"
#include "api/rx/FrameTagRx.h"
#include "api/frame/FrameTagTx.h"
#include "api/rx/TaggedRx.h"
#include "tests/support/FakeTaggedRx.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Strings = std::vector<std::string>;

class ReceiveBasesTest : public SimTest {
protected:
    ReceiveBasesTest() : SimTest({.ports = {"trunk-1-1"}, .streams = 1}) {}

    // Gives a receiver that has been through set-up and whose record of calls is empty, so a test
    // sees only the calls it causes.
    ChildObject<FakeTaggedRx> Receiver(FrameTagType type)
    {
        ChildObject<FakeTaggedRx> receiver = MakeChildObject<FakeTaggedRx>(*ports.at(0), type);
        // Calls() hands over the recorded calls and starts afresh; reading it here throws away the
        // "FilterSet:" of set-up.
        receiver.Get()->Calls();
        return receiver;
    }

    // A transmit tag the server placed 30 bytes from the end.
    FrameTagTx* TransmitTag(FrameTagType type)
    {
        Frame* frame = NewFrame();
        FrameTagTx* tag = type == FrameTagType::TimeStamp ? frame->FrameTagTimeGet() : frame->FrameTagSequenceGet();
        // Placing the tag talks to the server, which is why the tests that check the journal clear
        // it after calling this helper.
        tag->PositionSet(30);
        return tag;
    }
};

TEST_F(ReceiveBasesTest, SetUpInstallsTheEmptyFilterOnceAndAFailingFilterFailsIt)
{
    ChildObject<FakeTaggedRx> receiver = MakeChildObject<FakeTaggedRx>(*ports.at(0));
    EXPECT_EQ(receiver.Get()->Calls(), Strings{"FilterSet:"});
    EXPECT_EQ(receiver.Get()->FilterGet(), "");

    // Built directly instead of through MakeChildObject, because refuseFilter has to be set before
    // Initialize() runs.
    FakeTaggedRx refusing(*ports.at(0));
    refusing.refuseFilter = true;
    EXPECT_THROW(refusing.Initialize(), PrivateExceptions::BadFilter);
    // The filter was tried once and not again after the refusal.
    EXPECT_EQ(refusing.Calls(), Strings{"FilterSet:"});
}

// Asking twice must give the same pointer, and neither creating the tag nor reading its type may
// call the receiver's tag operations.
TEST_F(ReceiveBasesTest, TheReceiveTagIsMadeOnceWithTheReceiversTagTypeWithoutAsking)
{
    for (FrameTagType type : {FrameTagType::TimeStamp, FrameTagType::SequenceNumber}) {
        ChildObject<FakeTaggedRx> receiver = Receiver(type);
        FrameTagRx* tag = receiver.Get()->FrameTagGet();
        EXPECT_EQ(receiver.Get()->FrameTagGet(), tag);
        EXPECT_EQ(tag->TypeGet(), type);
        EXPECT_EQ(tag->GetBurstmillTaggedRx(), receiver.Get());
        EXPECT_EQ(receiver.Get()->Calls(), Strings{});
    }
}

TEST_F(ReceiveBasesTest, FrameTagSetReadsTheTransmitTagThenAppliesFormatMetricsAndPosition)
{
    FrameTagTx* transmit = TransmitTag(FrameTagType::SequenceNumber);
    ChildObject<FakeTaggedRx> receiver = Receiver(FrameTagType::SequenceNumber);
    // Starts from format code 1, so that the 0 taken over from the transmit tag is a visible
    // change.
    receiver.Get()->format = {packet::SequenceNumber, 1};
    sim.clearJournal();

    receiver.Get()->FrameTagSet(*transmit);

    EXPECT_EQ(journal().names(), (Strings{"Frame.GetTagFormat", "Frame.GetTagMetrics", "Frame.GetTagPosition"}));
    // The receiver is asked for its own format before the three settings are written, in the order
    // format, metrics, position.
    EXPECT_EQ(receiver.Get()->Calls(), (Strings{"GetTagFormat", "SetTagFormat", "SetTagMetrics", "SetTagPosition"}));
    EXPECT_EQ(receiver.Get()->format, (packet::TagFormat{packet::SequenceNumber, 0}));
    EXPECT_EQ(receiver.Get()->metrics, (packet::TagMetrics{4, 1}));
    // The 30 that TransmitTag() set, read back from the server through Frame.GetTagPosition.
    EXPECT_EQ(receiver.Get()->position, 30u);
}

// The type check has to come first: a refusal leaves no request in the journal, no call on the
// receiver and no receive tag among its children.
TEST_F(ReceiveBasesTest, FrameTagSetRefusesATagOfTheOtherTypeBeforeReadingOrMakingAnything)
{
    FrameTagTx* timeStamp = TransmitTag(FrameTagType::TimeStamp);
    ChildObject<FakeTaggedRx> receiver = Receiver(FrameTagType::SequenceNumber);
    sim.clearJournal();

    // A try block instead of EXPECT_THROW, since the message is checked as well; ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        receiver.Get()->FrameTagSet(*timeStamp);
        ADD_FAILURE() << "accepted";
    } catch (const PrivateExceptions::InvalidArgumentException& error) {
        EXPECT_EQ(error.getInfo(), "FrameTag is of incorrect Type");
    }
    EXPECT_EQ(journal().names(), Strings{});
    EXPECT_EQ(receiver.Get()->Calls(), Strings{});
    // A receive tag made on the way would show up here as a child.
    EXPECT_EQ(receiver.Get()->GetMetaDataChildren().size(), 0u);
}

TEST_F(ReceiveBasesTest, FrameTagDefaultSetRestoresFormatMetricsAndPositionInThatOrder)
{
    ChildObject<FakeTaggedRx> receiver = Receiver(FrameTagType::TimeStamp);
    receiver.Get()->FrameTagDefaultSet();
    EXPECT_EQ(receiver.Get()->Calls(),
              (Strings{"SetDefaultTagFormat", "SetDefaultTagMetrics", "SetDefaultTagPosition"}));
}

TEST_F(ReceiveBasesTest, TheReceiveTagGoesWithItsReceiver)
{
    ChildObject<FakeTaggedRx> receiver = Receiver(FrameTagType::TimeStamp);
    // The proxy watches the tag without keeping it alive, so it can be asked after the tag is
    // gone. It must be taken while the receiver still exists.
    proxy::Proxy<FrameTagRx> tag(receiver.Get()->FrameTagGet());
    // Assigning an empty ChildObject destroys the receiver held until now, and its tag with it.
    receiver = ChildObject<FakeTaggedRx>();
    EXPECT_TRUE(tag.IsNull());
}

} // namespace
} // namespace API::Testing
