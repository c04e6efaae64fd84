// A "/Batch" reply whose records the simulator writes straight to bytes must be
// exactly the reply the value tree gives: the single replies' values, listed
// and encoded as one reply.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Batch.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"
#include "rpc/ReplyEncoding.h"
#include "rpc/Serialization.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;

// Returns the reply undecoded, because the test compares encoded bytes, and a decoded tree could
// hide a difference in encoding.
std::string RawReply(const Client& client, const std::string& command, RecursiveAttribute arguments)
{
    std::future<std::string> reply = Send(client, command, std::move(arguments));
    EXPECT_EQ(reply.wait_for(kGenerous), std::future_status::ready);
    return reply.get();
}

// The batch's reply as the tree encoder writes it from the single replies.
std::string FromSingleReplies(const Client& client, const std::string& single, const std::vector<RemoteId>& ids)
{
    // Each single reply is a list of a status, held as a one-element int node, and the value. Only
    // the values are collected, in the order of the ids, and the status is written once for the
    // whole batch. No ids give a success reply around an empty list.
    std::vector<RecursiveAttribute> records;
    for (const RemoteId& id : ids) {
        const RecursiveAttribute reply = Korbalux::RPC::Deserialize(RawReply(client, single, Arguments(id)));
        EXPECT_EQ(reply.values<RecursiveAttribute>().at(0).values<int>().at(0), Korbalux::RPC::kReplySuccess);
        records.push_back(reply.values<RecursiveAttribute>().at(1));
    }
    return Korbalux::RPC::EncodeReply(Korbalux::RPC::kReplySuccess, RecursiveAttribute(std::move(records)));
}

TEST(BatchedReplyBytes, ABatchOfResultsIsByteForByteTheTreeEncodersReply)
{
    // Single and batched replies are fetched by separate requests, so they can only match if time
    // stands still between them. With the manual clock, the test decides when it moves.
    SimServer server{ManualClock()};
    const auto client = Connect(server);
    const RemoteId port =
        Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0), std::string("me"));
    // Streams that sent nothing, some frames and many: counters from absent to
    // multi-byte, times before and after the clock moved.
    std::vector<RemoteId> streams;
    std::vector<RemoteId> frames;
    for (const long long count : {0LL, 3LL, 100000LL}) {
        const RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
        frames.push_back(Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream));
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, count);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 1000LL);
        // The stream with a count of 0 is never started, which gives the case of counters that
        // have counted nothing.
        if (count > 0) {
            Call(*client, WireName<Wire::Stream::Start>(), stream);
        }
        streams.push_back(stream);
    }
    // Five milliseconds at one frame per 1000 ns is about 5000 frames: the stream of 3 has
    // finished by then, while the one of 100000 is still sending when the replies are read.
    server.advanceClock(5000000);

    // The single command takes one id and is sent once for each of ids; the batch command takes
    // the whole list in one request.
    struct Row {
        std::string single;
        std::string batch;
        std::vector<RemoteId> ids;
    };
    // The last two rows are about the list itself: a port named twice must yield two records, and
    // an empty list must still yield a well-formed reply.
    const Row rows[] = {
        {WireName<Wire::Stream::Results::GetCounters>(),
         WireName<Wire::Batch<Wire::Bound<Wire::Stream::Results::GetCounters>>>(), streams},
        {WireName<Wire::Stream::GetRuntimeStatus>(),
         WireName<Wire::Batch<Wire::Bound<Wire::Stream::GetRuntimeStatus>>>(), streams},
        {WireName<Wire::Frame::GetFrameSizeModifierResult>(),
         WireName<Wire::Batch<Wire::Bound<Wire::Frame::GetFrameSizeModifierResult>>>(), frames},
        {WireName<Wire::Port::Results::GetCounters>(),
         WireName<Wire::Batch<Wire::Bound<Wire::Port::Results::GetCounters>>>(),
         {port, port}},
        {WireName<Wire::Stream::Results::GetCounters>(),
         WireName<Wire::Batch<Wire::Bound<Wire::Stream::Results::GetCounters>>>(),
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.batch + " of " + std::to_string(row.ids.size()));
        // Both sides only read results, so it doesn't matter which of the two arguments is
        // evaluated first.
        EXPECT_EQ(RawReply(*client, row.batch, Arguments(row.ids)), FromSingleReplies(*client, row.single, row.ids));
    }
}

} // namespace
} // namespace sim
