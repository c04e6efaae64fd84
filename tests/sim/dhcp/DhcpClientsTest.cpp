#include "sim/dhcp/DhcpClients.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace sim {
namespace {

// A binding renews at every half lease, each renewal a request sent and a
// reply received; however far the clock moved, the renewals are counted at
// once, stamped with the last one's time.
TEST(DhcpClientsTest, RenewalsCatchUpInOneStepWhateverTheTimePassed)
{
    constexpr long long kYearNs = 365LL * 86'400 * kSecondNs;
    struct Row {
        long long leaseNs;
        long long passedNs;
        long long renewals;
    };
    const Row rows[] = {
        {4 * kSecondNs, kSecondNs, 0},
        {4 * kSecondNs, 2 * kSecondNs, 1},
        {4 * kSecondNs, 7 * kSecondNs, 3},
        // Half a second apart for a hundred years.
        {kSecondNs, 100 * kYearNs, 200 * 365LL * 86'400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.passedNs);
        DhcpClientState client;
        DhcpBinding binding;
        binding.startNs = 1000;
        binding.durationNs = row.leaseNs;
        binding.renewAfterNs = row.leaseNs;
        client.binding = binding;
        CatchUpRenewals(client, "Request", "Ack", 1000 + row.passedNs);

        const std::map<std::string, long long> counters = client.counters.snapshot();
        EXPECT_EQ(counters.at("Tx"), row.renewals);
        EXPECT_EQ(counters.at("Rx"), row.renewals);
        const long long lastNs = 1000 + row.renewals * (row.leaseNs / 2);
        EXPECT_EQ(client.binding->startNs, lastNs);
        if (row.renewals > 0) {
            EXPECT_EQ(counters.at("Ack.Timestamp.Last"), lastNs);
            EXPECT_EQ(counters.at("Request.Timestamp.Last"), lastNs);
        }
    }
}

} // namespace
} // namespace sim
