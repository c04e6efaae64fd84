/*
 * Checks that InboundResult and its nested ReceiverDetails are read from value trees by position
 * and written back in the same order. Small helpers build the trees: ReceiverDetailsTree gives one
 * block of eight fields, and InboundFields gives the children of one source, with that block in
 * the list at the end. InboundFields returns a plain vector, so that the failure test can drop or
 * replace a child before RtcpList wraps the rest.
 */
#include "communication/RTCPRecords.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rpc/TreeText.h"

namespace {

using Korbalux::Communication::RTCP::InboundResult;
using Korbalux::Communication::RTCP::ReceiverDetails;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::Testing::TreeText;

// A scalar field is a node holding a list of one element, so a single number is wrapped in a
// vector.
RecursiveAttribute I64(long long value) { return RecursiveAttribute(std::vector<long long>{value}); }
RecursiveAttribute F64(double value) { return RecursiveAttribute(std::vector<double>{value}); }
RecursiveAttribute Str(std::string value) { return RecursiveAttribute(std::vector<std::string>{std::move(value)}); }
RecursiveAttribute RtcpList(std::vector<RecursiveAttribute> children)
{
    return RecursiveAttribute(std::move(children));
}

RecursiveAttribute ReceiverDetailsTree()
{
    // No two values are alike, so a swapped pair of fields would show in the checks.
    return RtcpList({I64(0x1234), I64(15), I64(3), F64(0.25), I64(70000), I64(99), I64(655), F64(1.5)});
}

// The eighteen fields of one remote source, the unused one (7) included.
std::vector<RecursiveAttribute> InboundFields()
{
    return {
        I64(0xabcdef), I64(1000),  I64(1010),     I64(160000),       I64(5),       I64(1700000000),
        I64(250000),   I64(77),    F64(160.0),    Str("alice@host"), Str("Alice"), Str("alice@example.org"),
        Str("+1"),     Str("lab"), Str("tool/1"), Str("note"),       Str(""),      RtcpList({ReceiverDetailsTree()})};
}

TEST(RTCPRecords, InboundResultReadsEveryFieldInWireOrderAndWritesItBack)
{
    const RecursiveAttribute tree = RtcpList(InboundFields());
    InboundResult result;
    Unpack(tree, result);

    EXPECT_EQ(result.ssrc, 0xabcdef);
    EXPECT_EQ(result.packetsReceived, 1000);
    EXPECT_EQ(result.remotePacketsSent, 1010);
    EXPECT_EQ(result.remoteOctetsSent, 160000);
    EXPECT_EQ(result.lastSenderReport, 5);
    EXPECT_EQ(result.lastSenderReportTimevalSec, 1700000000);
    EXPECT_EQ(result.lastSenderReportTimevalUsec, 250000);
    EXPECT_EQ(result.reserved, 77);
    EXPECT_EQ(result.remoteRtpTimeStampIncrement, 160.0);
    EXPECT_EQ(result.remoteCName, "alice@host");
    EXPECT_EQ(result.remoteName, "Alice");
    EXPECT_EQ(result.remoteEmail, "alice@example.org");
    EXPECT_EQ(result.remotePhone, "+1");
    EXPECT_EQ(result.remoteLocation, "lab");
    EXPECT_EQ(result.remoteTool, "tool/1");
    EXPECT_EQ(result.remoteNote, "note");
    EXPECT_EQ(result.remotePriv, "");
    // Fatal on a mismatch, since the next line takes the first block.
    ASSERT_EQ(result.receiverDetails.size(), 1u);
    const ReceiverDetails& block = result.receiverDetails[0];
    EXPECT_EQ(block.ssrc, 0x1234);
    EXPECT_EQ(block.remoteJitter, 15);
    EXPECT_EQ(block.remotePacketLoss, 3);
    EXPECT_EQ(block.remoteFractionLoss, 0.25);
    EXPECT_EQ(block.remoteExtendedHighestSequence, 70000);
    EXPECT_EQ(block.remoteLastSenderReport, 99);
    EXPECT_EQ(block.remoteDelaySinceLastSenderReport, 655);
    EXPECT_EQ(block.remoteAverageTransmissionDelay, 1.5);

    // Comparing the whole text also covers the unused field: its 77 must be written back, or the
    // children after it would shift by one.
    EXPECT_EQ(TreeText(Pack(result)), TreeText(tree));
}

TEST(RTCPRecords, ShortOrMistypedRecordsFail)
{
    std::vector<RecursiveAttribute> missingReports = InboundFields();
    // Drops the receiver list, child 17 counting from 0, which leaves seventeen children.
    missingReports.pop_back();
    InboundResult result;
    EXPECT_THROW(Unpack(RtcpList(missingReports), result), std::out_of_range);

    std::vector<RecursiveAttribute> integerIncrement = InboundFields();
    // Child 8 is remoteRtpTimeStampIncrement, a double. The integer 160 is another kind of node,
    // and the reader does not convert it.
    integerIncrement[8] = I64(160);
    EXPECT_THROW(Unpack(RtcpList(integerIncrement), result), std::bad_cast);

    ReceiverDetails block;
    // Seven of the eight fields; the average transmission delay is missing.
    EXPECT_THROW(Unpack(RtcpList({I64(1), I64(2), I64(3), F64(0.5), I64(4), I64(5), I64(6)}), block),
                 std::out_of_range);
}

} // namespace
