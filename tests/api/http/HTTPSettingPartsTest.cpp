// The TCP options the four HTTP classes share: each class keeps the options
// its rule names (asked of the server once, not at all after a set) and asks
// the rest on every read; a segment size answered as 0 is asked again where
// the class's rule says the server did not know it yet.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "api/http/HTTPClient.h"
#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiServer.h"
#include "api/http/HTTPServer.h"
#include "api/port/BurstmillPort.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/Fault.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

namespace Http = Korbalux::Communication::HTTP;

// Gets sent for two reads of, in order: the maximum segment size, the
// initial window, the window-scaling switch, the window scale, the slow-start
// threshold, the congestion avoidance algorithm.
using Gets = std::array<std::size_t, 6>;

struct Client {
    using Object = HTTPClient;
    using Tcp = Http::Client::Tcp;
    static Object* Add(BurstmillPort& port) { return port.ProtocolHttpClientAdd(); }
    static constexpr Gets kGets{1, 2, 2, 1, 2, 2};
    static constexpr bool kAsksAgainWhileZero = false;
};
struct Server {
    using Object = HTTPServer;
    using Tcp = Http::Server::Tcp;
    static Object* Add(BurstmillPort& port) { return port.ProtocolHttpServerAdd(); }
    static constexpr Gets kGets{1, 2, 2, 2, 2, 2};
    static constexpr bool kAsksAgainWhileZero = false;
};
struct MultiClient {
    using Object = HTTPMultiClient;
    using Tcp = Http::MultiClient::Tcp;
    static Object* Add(BurstmillPort& port) { return port.ProtocolHttpMultiClientAdd(); }
    static constexpr Gets kGets{1, 2, 2, 1, 2, 2};
    static constexpr bool kAsksAgainWhileZero = true;
};
struct MultiServer {
    using Object = HTTPMultiServer;
    using Tcp = Http::MultiServer::Tcp;
    static Object* Add(BurstmillPort& port) { return port.ProtocolHttpMultiServerAdd(); }
    static constexpr Gets kGets{1, 1, 1, 1, 1, 1};
    static constexpr bool kAsksAgainWhileZero = false;
};

template <typename Case>
class HTTPSettingPartsTest : public SimTest {
protected:
    using Object = typename Case::Object;
    using Tcp = typename Case::Tcp;

    Object* Made() { return Case::Add(*Port()); }

    // The Gets sent for each option read twice.
    Gets GetsForTwoReads(Object& object)
    {
        sim.clearJournal();
        for (int read = 0; read < 2; ++read) {
            object.MaximumSegmentSizeGet();
            object.ReceiveWindowInitialSizeGet();
            object.ReceiveWindowScalingIsEnabled();
            object.ReceiveWindowScalingValueGet();
            object.SlowStartThresholdGet();
            object.TcpCongestionAvoidanceAlgorithmGet();
        }
        const Journal sent = journal();
        return {sent.count<typename Tcp::GetMaximumSegmentSize>(), sent.count<typename Tcp::GetInitialWindowSize>(),
                sent.count<typename Tcp::GetWindowScaling>(),      sent.count<typename Tcp::GetWindowScale>(),
                sent.count<typename Tcp::GetSlowStartThreshold>(), sent.count<typename Tcp::GetCongestionAvoidance>()};
    }
};

using Cases = ::testing::Types<Client, Server, MultiClient, MultiServer>;
TYPED_TEST_SUITE(HTTPSettingPartsTest, Cases);

TYPED_TEST(HTTPSettingPartsTest, EachClassAsksAgainOnlyForTheOptionsItDoesNotKeep)
{
    auto* object = this->Made();
    EXPECT_EQ(this->GetsForTwoReads(*object), TypeParam::kGets);
}

TYPED_TEST(HTTPSettingPartsTest, AKeptOptionIsReadBackAsSetWithoutAsking)
{
    auto* object = this->Made();
    object->MaximumSegmentSizeSet(1200);
    object->ReceiveWindowScalingValueSet(5);
    this->sim.clearJournal();
    EXPECT_EQ(object->MaximumSegmentSizeGet(), 1200);
    const Journal sent = this->journal();
    EXPECT_EQ(sent.template count<typename TypeParam::Tcp::GetMaximumSegmentSize>(), 0u);
    EXPECT_EQ(object->ReceiveWindowScalingValueGet(), 5);
}

// The server answers 0 once, then its own value (65535): a class that asks
// again while it holds 0 reads that value, one that keeps 0 asks no more.
TYPED_TEST(HTTPSettingPartsTest, ASegmentSizeOfZeroIsAskedAgainOnlyWhereTheRuleSaysTheServerDidNotKnowIt)
{
    using GetSegmentSize = typename TypeParam::Tcp::GetMaximumSegmentSize;
    constexpr bool kAsksAgain = TypeParam::kAsksAgainWhileZero;
    auto* object = this->Made();
    this->sim.clearJournal();
    this->sim.addFault(sim::Fault::Code(WireName<GetSegmentSize>(), 100, Korbalux::RPC::Pack(0)));
    EXPECT_EQ(object->MaximumSegmentSizeGet(), 0);
    EXPECT_EQ(object->MaximumSegmentSizeGet(), kAsksAgain ? 65535 : 0);
    EXPECT_EQ(object->MaximumSegmentSizeGet(), kAsksAgain ? 65535 : 0);
    EXPECT_EQ(this->journal().template count<GetSegmentSize>(), kAsksAgain ? 2u : 1u);
}

} // namespace
} // namespace API::Testing
