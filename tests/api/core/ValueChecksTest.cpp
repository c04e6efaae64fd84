// What cannot be true of a reply, and what a script may not send: the problems
// found in each shape, and what passes because a real server may send it.

#include "api/core/ValueChecks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/ResultRecordChecks.h"
#include "communication/commands/Capture.h"

namespace API {
namespace {

namespace Wire = Korbalux::Communication;
using TrackerId = Wire::Latency::Tracker::CounterId;

struct Row {
    const char* name;
    std::optional<std::string> found;
    std::optional<std::string> expected;
};

Wire::Latency::Tracker::Result Histogram(long long stated, std::vector<long long> buckets)
{
    Wire::Latency::Tracker::Result record;
    record.counters[TrackerId::PacketCount] = 10;
    record.counters[TrackerId::BucketCount] = stated;
    record.buckets = std::move(buckets);
    return record;
}

TEST(ValueChecksTest, FindsWhatCannotBeTrueAndPassesWhatARealServerMaySend)
{
    Wire::Stream::StreamResult negativePackets;
    negativePackets.counters[Wire::Stream::CounterId::PacketCount] = -1;
    Wire::Stream::StreamResult disagreeing; // counts that disagree are read as they come
    disagreeing.counters[Wire::Stream::CounterId::PacketCount] = 5;
    disagreeing.counters[Wire::Stream::CounterId::ByteCount] = 0;
    disagreeing.counters[Wire::Stream::CounterId::Timestamp] = -7;

    Wire::Latency::Basic::Result clocksApart;
    clocksApart.counters[Wire::Latency::Basic::CounterId::MinimumLatency] = -3000;
    clocksApart.counters[Wire::Latency::Basic::CounterId::PacketCountInvalid] = 210;
    clocksApart.counters[Wire::Latency::Basic::CounterId::PacketCount] = 100;
    Wire::Latency::Basic::Result negativeInvalid;
    negativeInvalid.counters[Wire::Latency::Basic::CounterId::PacketCountInvalid] = -2;

    Wire::OutOfSequence::History sequence;
    sequence.interval.resize(2);
    sequence.interval[1][Wire::OutOfSequence::CounterId::MissingPacketCount] = -4;

    Wire::Port::Result port;
    port.snapshot.broadcast[Wire::Trigger::CounterId::ByteCount] = -64;

    Wire::SizeDistribution::SizeDistributionCounters sizes;
    sizes.packetsPerFrameSize = {{64, 3}, {128, -1}};

    Wire::Latency::Tracker::ResultHistory trackerHistory;
    trackerHistory.cumulative.resize(1);
    trackerHistory.cumulative[0][TrackerId::BucketCount] = 2;
    trackerHistory.cumulativeBuckets = {{1, 2, 3}};

    Wire::Capture::Status status;
    status[Wire::Capture::StatusInfoId::ErrorCount] = -1;
    status[Wire::Capture::StatusInfoId::State] = -5; // a state: no count

    const Wire::Echo::Result echo{0, {1, 2, -3, 4}};

    const Row rows[] = {
        {"a negative packet count", Checks::ImpossibleIn(negativePackets), "PacketCount -1, negative"},
        {"counts that disagree and a negative time stamp", Checks::ImpossibleIn(disagreeing), std::nullopt},
        {"a negative latency, more invalid frames than frames", Checks::ImpossibleIn(clocksApart), std::nullopt},
        {"a negative invalid count", Checks::ImpossibleIn(negativeInvalid), "PacketCountInvalid -2, negative"},
        {"a history sample's negative count", Checks::ImpossibleIn(sequence),
         "interval sample 1: MissingPacketCount -4, negative"},
        {"a port's negative broadcast bytes", Checks::ImpossibleIn(port), "broadcast ByteCount -64, negative"},
        {"a negative count of one frame size", Checks::ImpossibleIn(sizes), "count of frame size 128 -1, negative"},
        {"1,000,000 buckets where 100 are stated",
         Checks::ImpossibleIn(Histogram(100, std::vector<long long>(1000000))),
         "1000000 buckets, more than the BucketCount 100"},
        {"fewer buckets than stated", Checks::ImpossibleIn(Histogram(100, {1, 2})), std::nullopt},
        {"a negative bucket count", Checks::ImpossibleIn(Histogram(-1, {})), "BucketCount -1, negative"},
        {"a negative bucket", Checks::ImpossibleIn(Histogram(3, {0, -9, 1})), "bucket 1 -9, negative"},
        {"a history sample with more buckets than stated", Checks::ImpossibleIn(trackerHistory),
         "cumulative sample 0: 3 buckets, more than the BucketCount 2"},
        {"a capture's negative error count", Checks::NegativeCount(status), "ErrorCount -1, negative"},
        {"a negative echo count", Checks::ImpossibleIn(echo), "TxEchoRequests -3, negative"},
        {"a session id outside 16 bits", Checks::OutsideRange("session id", 70000, 0, 65535),
         "session id 70000, none of 0 to 65535"},
        {"the session id of no session", Checks::OutsideRange("session id", 0, 0, 65535), std::nullopt},
        {"an address text longer than any", Checks::LongerThan("IPAddress", 16, 15),
         "IPAddress of 16 bytes, more than 15"},
        {"the longest address text", Checks::LongerThan("IPAddress", 15, 15), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.found, row.expected);
    }
}

TEST(ValueChecksTest, ATextLongerThanItsProtocolCarriesIsARangeErrorThatDoesNotRepeatIt)
{
    EXPECT_NO_THROW(Checks::RequireNoLongerThan(std::string(255, 's'), 255, "PAP Password"));
    try {
        Checks::RequireNoLongerThan(std::string(256, 's'), 255, "PAP Password");
        ADD_FAILURE() << "no error";
    } catch (const PrivateExceptions::OutOfRange& error) {
        EXPECT_EQ(error.getInfo(), "PAP Password of 256 bytes, more than 255");
        EXPECT_EQ(std::string(error.getMessage()).find("sss"), std::string::npos);
    }
}

} // namespace
} // namespace API
