// A history record written as wire bytes sample by sample: its reply, made in
// its own buffer, and its element in a batch are byte for byte what the
// record's value tree gives, for lists short and long enough that their
// lengths take one, two and three bytes.

#include "sim/EncodedHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FastMap.h"
#include "communication/ResultRecords.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecordEncoding.h"
#include "rpc/ReplyEncoding.h"

namespace sim {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Counters = Korbalux::Communication::FastMap<int, long long>;
using History = Korbalux::Communication::CounterHistory<Counters>;

constexpr Korbalux::RPC::ResultCode kCode = Korbalux::RPC::kReplySuccess;

// `samples` intervals of counters, some negative (ten-byte varints), some
// large, as a record value and as the record written sample by sample.
struct Record {
    History value;
    EncodedHistory encoded;
};

Record Listed(int samples)
{
    Record record;
    record.value.refreshTimestamp = -1'700'000'000'000'000'000LL;
    record.encoded.stamp(record.value.refreshTimestamp);
    for (int n = 0; n < samples; ++n) {
        const Counters interval({1, 2, -3}, {n, -n, 1LL << 40});
        const Counters cumulative({1, 2, 7}, {n * 1000LL, n, -(1LL << 50)});
        record.value.interval.push_back(interval);
        record.value.cumulative.push_back(cumulative);
        record.encoded.appendInterval(interval);
        if (n == 0) {
            record.encoded.expect(static_cast<std::size_t>(2 * samples - 1));
        }
    }
    for (const Counters& cumulative : record.value.cumulative) {
        record.encoded.appendCumulative(cumulative);
    }
    return record;
}

TEST(EncodedHistoryTest, AReplyMadeInTheRecordsOwnBytesIsWhatItsTreeGives)
{
    // 0, 1, and enough samples for lists above 127 bytes and above 16 KiB.
    for (const int samples : {0, 1, 5, 900}) {
        SCOPED_TRACE(samples);
        using Korbalux::RPC::Pack;
        Record single = Listed(samples);
        EXPECT_EQ(single.encoded.takeReply(kCode, false), Korbalux::RPC::EncodeReply(kCode, Pack(single.value)));
        Record batched = Listed(samples);
        EXPECT_EQ(
            batched.encoded.takeReply(kCode, true),
            Korbalux::RPC::EncodeReply(kCode, RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(single.value)})));
        // Taken: the record is empty again.
        EXPECT_EQ(batched.encoded.intervalCount(), 0u);
        EXPECT_EQ(batched.encoded.takeReply(kCode, false), Korbalux::RPC::EncodeReply(kCode, Pack(History{})));
    }
}

TEST(EncodedHistoryTest, RecordsCopiedIntoABatchAndTheirTreesAreWhatTheValuesGive)
{
    using Korbalux::RPC::Pack;
    const Record shorter = Listed(1);
    const Record longer = Listed(900);
    Korbalux::RPC::Canonical::RecordListReply reply(2);
    reply.append(shorter.encoded);
    reply.append(longer.encoded);
    EXPECT_EQ(std::move(reply).finish(kCode),
              Korbalux::RPC::EncodeReply(
                  kCode, RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(shorter.value), Pack(longer.value)})));

    History read;
    using Korbalux::RPC::Unpack;
    Unpack(sim::Pack(longer.encoded), read);
    EXPECT_EQ(read, longer.value);
}

} // namespace
} // namespace sim
