// A Roamling's device and network information, its network interfaces, and
// its network-information monitors with their histories.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "api/core/PrivateExceptions.h"
#include "api/hubstead/DeviceInfo.h"
#include "api/hubstead/NetworkInfo.h"
#include "api/hubstead/NetworkInfoMonitor.h"
#include "api/hubstead/NetworkInfoMonitorResultData.h"
#include "api/hubstead/NetworkInfoMonitorResultHistory.h"
#include "api/hubstead/NetworkInterface.h"
#include "api/port/BurstmillPort.h"
#include "api/results/BurstmillPortResultSnapshot.h"
#include "api/server/BurstmillServer.h"
#include "communication/commands/PortResults.h"
#include "sim/hubstead/HubsteadSettings.h"
#include "tests/Patience.h"
#include "tests/support/HubsteadFixture.h"

namespace API::Testing {
namespace {

using BurstmillTesting::Ids;
using BurstmillTesting::WireName;

// Checks what a Roamling reports about its device, its network and its network monitors, against a
// simulated server with a clock moved by hand. The tests compare two things: the values the
// getters return, and the journal of commands that reached the simulator, which tells an answer
// from a local copy from one that was asked for. The journal is cleared just before the step under
// test where set-up commands would spoil the count. Monitor intervals come into being as the clock
// is advanced, and a history shows them after a refresh.
class DeviceNetworkTest : public HubsteadTest {};

// TypeGet is called twice and the journal must hold two type commands, so the value is asked for
// anew and not kept. The network information object, by contrast, is one object: two calls give
// the same pointer.
TEST_F(DeviceNetworkTest, DeviceInformationIsAskedOnEveryCall)
{
    DeviceInfo* info = Phone()->DeviceInfoGet();
    sim.clearJournal();
    EXPECT_EQ(info->OsTypeGet(), DeviceOsType::Android);
    EXPECT_EQ(info->GivenNameGet(), "Lab phone");
    EXPECT_EQ(info->TypeGet(), "Simulated Phone");
    EXPECT_EQ(info->TypeGet(), "Simulated Phone");
    EXPECT_EQ(info->OsVersionGet(), "14");
    EXPECT_EQ(info->BatteryLevelGet(), 87);
    EXPECT_EQ(journal().count<Mobile::DeviceTypeGet>(), 2U);
    EXPECT_EQ(info->NetworkInfoGet(), info->NetworkInfoGet());
}

TEST_F(DeviceNetworkTest, TheExtendedQueryGivesTypedInterfacesWithTheirWiFiValues)
{
    NetworkInfo* network = Phone()->DeviceInfoGet()->NetworkInfoGet();
    EXPECT_EQ(network->SSIDGet(), "SimLab");
    EXPECT_EQ(network->BSSIDGet(), "02:00:5e:00:53:01");
    const std::vector<NetworkInterface*> interfaces = network->InterfaceGet();
    ASSERT_EQ(interfaces.size(), 3U);
    const NetworkInterface& wifi = *interfaces[0];
    EXPECT_EQ(wifi.TypeGet(), NetworkInterfaceType::WiFi);
    EXPECT_EQ(wifi.NameGet(), "wlan0");
    EXPECT_EQ(wifi.WiFiRssiGet(), -58);
    EXPECT_EQ(wifi.WiFiChannelGet(), 36);
    EXPECT_EQ(wifi.WiFiRxRateGet(), 390000000);
    // A WiFi interface gives its transmit rate as its speed; the receive rate is a separate value.
    EXPECT_EQ(wifi.SpeedGet(), wifi.WiFiTxRateGet());
    EXPECT_EQ(interfaces[1]->TypeGet(), NetworkInterfaceType::Loopback);
    // An interface that is not WiFi still answers the signal strength, with -127 and without an
    // exception. The fallback test below expects the same value where the server gives no WiFi
    // details.
    EXPECT_EQ(interfaces[1]->WiFiRssiGet(), -127);
    EXPECT_EQ(interfaces[2]->TypeGet(), NetworkInterfaceType::Unknown);
    EXPECT_EQ(network->IPv6GlobalGet(), std::vector<std::string>{"2001:db8::21"});
    // The loopback address ::1 is listed with the link-local addresses, after fe80::21. The
    // vectors are compared whole, so the order counts too.
    EXPECT_EQ(network->IPv6LinkLocalGet(), (std::vector<std::string>{"fe80::21", "::1"}));
    EXPECT_EQ(network->IPv4Get(), "192.0.2.21");

    sim.clearJournal();
    network->Refresh();
    // The vectors hold pointers, so this demands the same interface objects after the refresh, not
    // just equal ones: a pointer taken before a refresh stays usable while the interface is still
    // reported.
    EXPECT_EQ(network->InterfaceGet(), interfaces);
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Mobile::NetworkInfoExtendGet>()});

    NetworkInfo* laptop = hubstead->DeviceGet("sim-laptop-1")->DeviceInfoGet()->NetworkInfoGet();
    EXPECT_EQ(laptop->SSIDGet(), "");
    EXPECT_EQ(laptop->InterfaceGet()[0]->TypeGet(), NetworkInterfaceType::Ethernet);
    EXPECT_EQ(laptop->InterfaceGet()[0]->SpeedGet(), 1000000000);
}

// Two steps down from the extended query. With that command hidden, the three interfaces remain
// but lose their type and WiFi values; with the legacy profile, one nameless interface is left,
// carrying the device's address. Each step needs its own fixture, because the simulator takes its
// configuration when it is made.
TEST(DeviceNetworkFallbackTest, OlderServersGiveThePlainRecordOrTheAddressAlone)
{
    sim::SimConfig extendedHidden = HubsteadSimConfig();
    extendedHidden.hiddenCommands.insert(WireName<Mobile::NetworkInfoExtendGet>());
    HubsteadFixture plain(extendedHidden);
    NetworkInfo* network = plain.Phone()->DeviceInfoGet()->NetworkInfoGet();
    EXPECT_EQ(network->SSIDGet(), "SimLab");
    ASSERT_EQ(network->InterfaceGet().size(), 3U);
    EXPECT_EQ(network->InterfaceGet()[0]->TypeGet(), NetworkInterfaceType::Unknown);
    EXPECT_EQ(network->InterfaceGet()[0]->WiFiRssiGet(), -127);

    sim::SimConfig legacy = HubsteadSimConfig();
    legacy.profile = sim::Profile::Legacy;
    HubsteadFixture old(legacy);
    NetworkInfo* address = old.Phone()->DeviceInfoGet()->NetworkInfoGet();
    // The count is taken after one more refresh, so a refresh that added an interface instead of
    // keeping to one would show.
    address->Refresh();
    ASSERT_EQ(address->InterfaceGet().size(), 1U);
    EXPECT_EQ(address->InterfaceGet()[0]->NameGet(), "");
    EXPECT_EQ(address->InterfaceGet()[0]->IPv4Get(), std::vector<std::string>{"192.0.2.21"});
}

// Adding a monitor and taking its history sends the create command alone; the length of 0 is a
// local answer. An empty history throws OutOfRange when asked for its latest interval.
TEST_F(DeviceNetworkTest, AMonitorHoldsNothingUntilRefreshedThenOneIntervalPerClosedInterval)
{
    DeviceInfo* info = Phone()->DeviceInfoGet();
    sim.clearJournal();
    NetworkInfoMonitor* monitor = info->NetworkInfoMonitorAdd();
    NetworkInfoMonitorResultHistory* history = monitor->ResultHistoryGet();
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Mobile::NetworkInfoMonitorCreate>()});
    EXPECT_EQ(history->IntervalLengthGet(), 0U);
    EXPECT_THROW(history->IntervalLatestGet(), PrivateExceptions::OutOfRange);

    const long long origin = sim.clockNs();
    // Three and a half seconds close three intervals of one second; the half still running is not
    // listed, so the length is 3.
    sim.advanceClock(3 * kSecond + kSecond / 2);
    history->Refresh();
    ASSERT_EQ(history->IntervalLengthGet(), 3U);
    EXPECT_EQ(history->RefreshTimestampGet(), sim.clockNs());
    // An interval carries the time of its end: the first one, begun at origin, is stamped origin
    // plus one second.
    EXPECT_EQ(history->IntervalGetByIndex(0)->TimestampGet(), origin + kSecond);
    // With three intervals held, the latest is the one at index 1, not the one at the last index,
    // 2.
    EXPECT_EQ(history->IntervalLatestGet(), history->IntervalGetByIndex(1));
    // The end of an interval still belongs to it. Origin plus three seconds finds index 2, and one
    // nanosecond later is out of range, although the clock already stands at three and a half.
    EXPECT_EQ(history->IntervalGetByTime(origin + 3 * kSecond), history->IntervalGetByIndex(2));
    EXPECT_THROW(history->IntervalGetByTime(origin + 3 * kSecond + 1), PrivateExceptions::OutOfRange);
    const NetworkInfoMonitorResultData& sample = *history->IntervalGetByIndex(2);
    EXPECT_EQ(sample.IntervalDurationGet(), kSecond);
    ASSERT_EQ(sample.InterfaceGet().size(), 3U);
    EXPECT_EQ(sample.InterfaceGet()[0]->WiFiSsidGet(), "SimLab");

    sim.advanceClock(kSecond);
    history->Refresh();
    EXPECT_EQ(history->IntervalLengthGet(), 4U);

    // A new interval length empties the local history at once, without a refresh. The getter then
    // answers from the local copy, which the cleared journal proves.
    history->SamplingIntervalDurationSet(2 * kSecond);
    EXPECT_EQ(history->IntervalLengthGet(), 0U);
    sim.clearJournal();
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 2 * kSecond);
    EXPECT_TRUE(journal().names().empty());

    // Read before the removal, so that nothing is asked of a monitor already removed.
    const Korbalux::RPC::RemoteId id = monitor->getRemoteId();
    info->NetworkInfoMonitorRemove(*monitor);
    EXPECT_TRUE(info->NetworkInfoMonitorGet().empty());
    EXPECT_EQ(std::get<0>(journal().last<Mobile::NetworkInfoMonitorDestroy>()), id);
}

// Describing a history has a side effect: it sends the history and interval-duration commands, and
// afterwards two intervals are held though no Refresh was called. The text leaves the single
// intervals out; each describes itself.
TEST_F(DeviceNetworkTest, AHistorysDescriptionRefreshesItAndListsNoInterval)
{
    NetworkInfoMonitorResultHistory* history = Phone()->DeviceInfoGet()->NetworkInfoMonitorAdd()->ResultHistoryGet();
    sim.advanceClock(2 * kSecond);
    sim.clearJournal();
    const std::string text = history->DescriptionGet();
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Mobile::NetworkInfoMonitorHistoryGet>(),
                                                           WireName<Mobile::NetworkInfoMonitorIntervalDurationGet>()}));
    EXPECT_NE(text.find("Sampling.IntervalDuration"), std::string::npos) << text;
    EXPECT_EQ(text.find("NetworkInfoMonitorResultData"), std::string::npos) << text;
    EXPECT_EQ(history->IntervalLengthGet(), 2U);
    const std::string interval = history->IntervalGetByIndex(0)->DescriptionGet();
    EXPECT_NE(interval.find("Snapshot.Type: Interval"), std::string::npos) << interval;
    EXPECT_NE(interval.find("Number of interfaces: 3"), std::string::npos) << interval;
}

// Both batch replies are held until two are waiting. Were the refresh to wait for one server's
// reply before sending to the other, the count would stay at 1, and the test would fail after the
// patience limit instead of hanging.
TEST_F(DeviceNetworkTest, ResultsRefreshSendsTheTrafficServersAndTheHubsteadsBatchesBeforeWaiting)
{
    BurstmillServer* server = root.Get()->ServerAdd(sim.host(), sim.port());
    BurstmillPortResultSnapshot* portResult = server->PortCreate("trunk-1-1")->ResultGet();
    DeviceInfo* info = Phone()->DeviceInfoGet();
    NetworkInfoMonitorResultHistory* first = info->NetworkInfoMonitorAdd()->ResultHistoryGet();
    NetworkInfoMonitorResultHistory* second = info->NetworkInfoMonitorAdd()->ResultHistoryGet();
    sim.advanceClock(2 * kSecond);

    const std::string portBatch = WireName<Korbalux::Communication::Port::Results::GetCounters>() + "/Batch";
    const std::string monitorBatch = WireName<Mobile::NetworkInfoMonitorHistoryGet>() + "/Batch";
    sim.addFault(sim::Fault::Hold(portBatch, 0));
    sim.addFault(sim::Fault::Hold(monitorBatch, 0));
    std::atomic<bool> bothSent{false};
    // ResultsRefresh blocks the test's own thread while the replies are held, so a second thread
    // has to release them.
    std::thread release([&] {
        const auto limit = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
        while (sim.heldReplies() < 2 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Recorded before the release, while the replies are still held; afterwards the count
        // could no longer prove that both were out together.
        bothSent = sim.heldReplies() == 2;
        sim.releaseHeld();
    });
    // The second history is named before the first on purpose: the single monitor batch must list
    // the ids in the order asked for, not in the order the monitors were added.
    root.Get()->ResultsRefresh({second, portResult, first});
    release.join();
    EXPECT_TRUE(bothSent);
    EXPECT_EQ(first->IntervalLengthGet(), 2U);
    EXPECT_EQ(second->IntervalLengthGet(), 2U);
    const auto batches = BurstmillTesting::Journal(sim.journal()).requests(monitorBatch);
    ASSERT_EQ(batches.size(), 1U);
    EXPECT_EQ(Ids(batches[0]), (std::vector<Korbalux::RPC::RemoteId>{info->NetworkInfoMonitorGet()[1]->getRemoteId(),
                                                                     info->NetworkInfoMonitorGet()[0]->getRemoteId()}));

    sim.advanceClock(kSecond);
    // Refreshing from the Hubstead reaches the histories of its Roamlings too: two seconds earlier
    // and one more make three intervals.
    hubstead->ResultsRefreshAll();
    EXPECT_EQ(first->IntervalLengthGet(), 3U);
}

} // namespace
} // namespace API::Testing
