// Several connections sending at once, each with many requests in flight.

#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;

// Answers with the connection it came on, its own argument and its place among
// every request the server served.
using Served = std::tuple<long long, long long, long long>;
constexpr const char* kNumbered = "Test.Numbered";

// Adds the numbered command through extraCommands. The lambdas share the counter by shared_ptr, so
// it outlives this function and is one count for all connections. It is neither atomic nor locked:
// it relies on the server running one handler at a time, which the test's last two checks confirm.
SimConfig WithNumberedCommand()
{
    SimConfig config;
    auto served = std::make_shared<long long>(0);
    config.extraCommands.push_back([served](CommandTable& table) {
        table.add(kNumbered, [served](CommandContext& context, long long sent) {
            return Served(static_cast<long long>(context.connection.id()), sent, ++*served);
        });
    });
    return config;
}

TEST(ConcurrentConnectionsTest, EachConnectionIsServedInItsOwnOrderAndGetsItsOwnReplies)
{
    constexpr int kConnections = 8;
    constexpr long long kRequests = 2000;
    SimServer server(WithNumberedCommand());
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::uint64_t> ids;
    for (int c = 0; c < kConnections; ++c) {
        clients.push_back(Connect(server));
        // Has to be asked before the next client connects, or ids[c] would not belong to
        // clients[c].
        ids.push_back(NewestConnection(server));
    }

    // Sized before the threads start, so the outer vector never moves and each thread appends only
    // to its own element.
    std::vector<std::vector<Served>> replies(kConnections);
    std::vector<std::thread> senders;
    for (int c = 0; c < kConnections; ++c) {
        // c is captured by value because the loop goes on changing it; the references hold because
        // the threads are joined before the test ends.
        senders.emplace_back([&, c] {
            std::vector<std::future<std::string>> pending;
            for (long long n = 0; n < kRequests; ++n) {
                pending.push_back(Send(*clients[c], kNumbered, Arguments(n)));
            }
            // Read only after the whole batch is sent, which keeps many requests in flight, and in
            // sending order, so that reply n lands at index n.
            for (std::future<std::string>& reply : pending) {
                replies[c].push_back(Decode<Served>(reply, kNumbered));
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }

    std::set<long long> places;
    for (int c = 0; c < kConnections; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(replies[c].size(), static_cast<std::size_t>(kRequests));
        long long previous = 0;
        for (long long n = 0; n < kRequests; ++n) {
            const auto [connection, sent, place] = replies[c][n];
            ASSERT_EQ(connection, static_cast<long long>(ids[c]));
            ASSERT_EQ(sent, n);
            // Other connections are served in between, so places need only rise, as in 3, 9, 10.
            // They start at 1, which is why previous starts at 0.
            ASSERT_GT(place, previous) << "request " << n << " served before the one sent ahead of it";
            previous = place;
            places.insert(place);
        }

        const BurstmillTesting::Journal journal(server.journal(ids[c]));
        ASSERT_EQ(journal.entries().size(), static_cast<std::size_t>(kRequests));
        for (long long n = 0; n < kRequests; ++n) {
            ASSERT_EQ(BurstmillTesting::ArgumentOf<long long>(journal.entries()[n], 0), n);
        }
    }
    // Every request ran once, one at a time.
    EXPECT_EQ(places.size(), static_cast<std::size_t>(kConnections * kRequests));
    // 8 connections with 2000 requests make 16000. That many distinct places, all above 0 and none
    // above 16000, can only be 1 to 16000 with no gap.
    EXPECT_EQ(*places.rbegin(), kConnections * kRequests);
}

} // namespace
} // namespace sim
