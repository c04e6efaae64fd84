// Times of the server's clock in the descriptions of a family built on the
// shared result templates (a stream's snapshot, history and samples): moments
// print as decimal nanoseconds, never as the text of a duration.

#include <gtest/gtest.h>

#include <string>

#include "api/core/AttributeTable.h"
#include "api/results/StreamResultData.h"
#include "api/results/StreamResultHistory.h"
#include "api/results/StreamResultSnapshot.h"
#include "common/Duration.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

class ServerTimeDescriptionTest : public SenderReceiver {};

std::string Shown(const MetaData& object, const std::string& key) { return object.GetAttributeGetters().at(key)(); }

TEST_F(ServerTimeDescriptionTest, AStreamsResultsPrintTheirServerTimesAsDecimalNanoseconds)
{
    Stream* stream = AddStream(100, 10000);
    StreamResultSnapshot* snapshot = stream->ResultGet();
    StreamResultHistory* history = stream->ResultHistoryGet();
    StartPorts();
    sim.advanceClock(10 * kMs);
    snapshot->Refresh();
    history->Refresh();
    ASSERT_GT(snapshot->TimestampFirstGet(), 1'000'000);

    EXPECT_EQ(Shown(*snapshot, "Refresh.Timestamp"), std::to_string(snapshot->RefreshTimestampGet()));
    EXPECT_EQ(Shown(*snapshot, "Timestamp"), std::to_string(snapshot->TimestampGet()));
    EXPECT_EQ(Shown(*snapshot, "Timestamp.First"), std::to_string(snapshot->TimestampFirstGet()));
    EXPECT_EQ(Shown(*snapshot, "Timestamp.Last"), std::to_string(snapshot->TimestampLastGet()));
    EXPECT_EQ(Shown(*history, "Refresh.Timestamp"), std::to_string(history->RefreshTimestampGet()));
    const StreamResultData* sample = history->CumulativeLatestGet();
    EXPECT_EQ(Shown(*sample, "Timestamp"), std::to_string(sample->TimestampGet()));
    // A duration keeps its text.
    EXPECT_EQ(Shown(*sample, "Interval.Duration"), Detail::AttributeValueText(Duration(sample->IntervalDurationGet())));
}

} // namespace
} // namespace API::Testing
