// A history that lists each closed interval once does so per connection: two
// clients reading the same stream's history each get every interval, however
// their reads interleave.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Stream::CounterId;
namespace Stream = Korbalux::Communication::Stream;

// Serves as the sampling interval, the unit of every clock step and the expected distance between
// stamps, so the totals below hold only while all three share it.
constexpr long long kCursorIntervalNs = 1000000;

TEST(HistoryPerConnectionTest, EachConnectionIsListedEveryClosedInterval)
{
    SimConfig config;
    // The exact counts below rely on time moving only through advanceClock.
    config.clock = ClockMode::Manual;
    SimServer server(config);
    std::unique_ptr<Client> owner = Connect(server);
    std::unique_ptr<Client> other = Connect(server);
    const std::vector<RemoteId> interfaces = TrafficInterfaces(*owner);

    const RemoteId port = Call<RemoteId>(*owner, WireName<Wire::Port::Create>(), interfaces.at(0), std::string("a@b"));
    const RemoteId stream = Call<RemoteId>(*owner, WireName<Wire::Stream::Create>(), port);
    Call(*owner, WireName<Wire::Stream::SetNumberOfFrames>(), stream, 100000LL);
    Call(*owner, WireName<Wire::Stream::SetInterFrameGap>(), stream, 1000LL);
    const RemoteId frame = Call<RemoteId>(*owner, WireName<Wire::Frame::Create>(), stream);
    Call(*owner, WireName<Wire::Frame::SetBytes>(), frame, std::vector<unsigned char>(60, 0x02));
    Call(*owner, WireName<Wire::Stream::Results::SetIntervalDuration>(), stream, kCursorIntervalNs);
    Call(*owner, WireName<Wire::Stream::Start>(), stream);

    // Closed intervals each connection has been listed, by their stamps.
    std::vector<long long> seenByOwner;
    std::vector<long long> seenByOther;
    // Appends across calls without removing duplicates, so an interval listed again by a later
    // read shows up as a repeated stamp.
    auto read = [&](Client& client, std::vector<long long>& seen) {
        const auto history = Call<Stream::History>(client, WireName<Wire::Stream::Results::GetHistory>(), stream);
        // The last sample is the running one; the others are closed.
        for (std::size_t k = 0; k + 1 < history.interval.size(); ++k) {
            const long long* stamp = history.interval[k].find(CounterId::Timestamp);
            // A failure here leaves only the lambda; the test body goes on to its next read.
            ASSERT_NE(stamp, nullptr);
            seen.push_back(*stamp);
        }
    };
    // Both connections read before the clock moves, so their reads are already interleaved when
    // the first interval closes.
    read(*owner, seenByOwner);
    read(*other, seenByOther);
    // Uneven steps make a read cover one, two or three newly closed intervals; together they close
    // 1 + 2 + 1 + 3 = 7.
    for (long long step : {1, 2, 1, 3}) {
        server.advanceClock(step * kCursorIntervalNs);
        read(*owner, seenByOwner);
    }
    // The eighth interval closes. The other connection reads first and must get all eight at once,
    // seven of them already listed to the owner; the owner then gets just the last.
    server.advanceClock(kCursorIntervalNs);
    read(*other, seenByOther);
    read(*owner, seenByOwner);

    ASSERT_EQ(seenByOwner.size(), 8u);
    // A repeated interval would give a difference of 0, a skipped one 2000000.
    for (std::size_t k = 1; k < seenByOwner.size(); ++k) {
        EXPECT_EQ(seenByOwner[k] - seenByOwner[k - 1], kCursorIntervalNs) << "no interval twice, none left out";
    }
    EXPECT_EQ(seenByOther, seenByOwner) << "the other connection's reads took nothing from the owner's, nor back";
}

} // namespace
} // namespace sim
