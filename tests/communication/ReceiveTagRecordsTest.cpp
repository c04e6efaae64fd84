/*
 * Checks the tree form of ReceivedTagFormat, a list of a tag type number and a format number, and
 * that an unknown type is refused before the record changes.
 */
#include "communication/ReceiveTagRecords.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "rpc/TreeFromText.h"
#include "rpc/WireRows.h"

namespace packet {
namespace {

using Korbalux::RPC::Testing::RunBothWays;
using Korbalux::RPC::Testing::TreeFromText;

TEST(ReceiveTagRecordsTest, AnAnalysersTagFormatTravelsAsATransmitTagsDoes)
{
    RunBothWays<ReceivedTagFormat>(
        {
            {"time stamp", {{TimeStamp, TagFormat::TenNanoseconds}}, "list[i32[0], i32[2]]"},
            {"sequence number", {{SequenceNumber, TagFormat::SequenceNumber_0_CRC}}, "list[i32[1], i32[1]]"},
        },
        ReceivedTagFormat{{SequenceNumber, 7}});
}

TEST(ReceiveTagRecordsTest, AnAnalysersTagFormatOfUnknownTypeIsRefusedAndLeavesTheRecord)
{
    // The rows above use types 0 and 1, so 2 and -1 lie just outside on either side.
    for (const char* tree : {"list[i32[2], i32[0]]", "list[i32[-1], i32[0]]"}) {
        SCOPED_TRACE(tree);
        ReceivedTagFormat received{{SequenceNumber, 1}};
        EXPECT_THROW(Unpack(TreeFromText(tree), received), std::invalid_argument);
        // The earlier value must survive whole, with no new type beside an old format.
        EXPECT_EQ(received, (ReceivedTagFormat{{SequenceNumber, 1}}));
    }
}

} // namespace
} // namespace packet
