// The HTTP and TCP results of an HTTP session against the simulator on the
// manual clock: the HTTP counters of both ends of a download and their
// history, the TCP counters of both ends of a download over a clean link and
// over a lossy one, the history whose intervals add up to its cumulative
// samples, a TCP history record refused whole, an HTTP sample without its time
// kept at time 0, a batched reply with the wrong record count, the captured
// HTTP data saved and read back, a session information whose set-up fails
// after the server made it, the results the client and server hand out
// themselves, counters sent twice or handed over, and the keys each class
// describes itself with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/core/MetaData.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "common/DataRate.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "api/http/CapturedHTTPData.h"
#include "api/http/HTTPClient.h"
#include "api/http/HTTPResultData.h"
#include "api/http/HTTPResultHistory.h"
#include "api/http/HTTPResultSnapshot.h"
#include "api/http/HTTPServer.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/tcp/TCPResultData.h"
#include "api/tcp/TCPResultHistory.h"
#include "api/tcp/TCPResultSnapshot.h"
#include "api/tcp/TCPSessionInfo.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/TCPSessionInfo.h"
#include "rpc/TreeFromText.h"
#include "sim/Fault.h"
#include "sim/http/HttpObjects.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::Testing::TreeFromText;
namespace TcpWire = Korbalux::Communication::TCP::SessionInfo;
namespace SessionWire = Korbalux::Communication::HTTP::SessionInfo;

// One millisecond in the nanoseconds the simulator's clock counts in. The link latency, the
// sampling intervals and the expected times in these tests are multiples of it.
constexpr long long kTcpMs = 1'000'000;
// The payload of a full segment, 1460 bytes: a 1500-byte Ethernet payload less 20 bytes of IPv4
// and 20 bytes of TCP header. At 1 Gbit/s a byte takes 8 ns, so the pace below comes to (1460 + 54
// + 24) * 8 = 12304 ns per segment, and the wire's share of a round trip to 12304 + 672 = 12976
// ns.
constexpr long long kSegment = 1460;
// A full segment with its headers, FCS, preamble and gap at 1 Gbit/s.
constexpr long long kPaceNs = (kSegment + 54 + 24) * 8;
// A round trip besides the link's latency: a full segment and an
// acknowledgement (a least frame) on the wire.
constexpr long long kWireRoundTripNs = kPaceNs + (60 + 24) * 8;
// The download is a whole number of full segments, 100 * 1460 = 146000 bytes, so no short last
// segment disturbs the pacing sums. The answer's Content-Length, and with it the length of its
// head, follows from this product: a change here can change kAnswerHeadBytes too.
constexpr long long kSegments = 100;
// "GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n"
constexpr long long kRequestHeadBytes = 37;
// "HTTP/1.1 200 OK\r\nContent-Length: 146000\r\n\r\n", in a segment of its own
constexpr long long kAnswerHeadBytes = 43;

// Gives each test a client and a server on two hosts of one subnet, with a download of known size
// configured but not started. A test sets up the link or capture first, calls Start, then moves
// the clock by hand and compares what the API reports with times and counts worked out beforehand.
class TCPResultTest : public SimTest {
protected:
    // With the manual clock, simulated time stands still between calls to advanceClock, which is
    // what lets the tests demand equal timestamps instead of ranges.
    TCPResultTest() : SimTest({.server = ManualClockConfig()}) {}

    // Makes one endpoint on the same physical interface for either caller. The address carries its
    // prefix length, and both hosts use a /24 of the same network, so they reach each other
    // directly and no gateway is set.
    BurstmillPort* Host(const std::string& mac, const std::string& address)
    {
        BurstmillPort* port = Port("trunk-1-2");
        port->Layer2EthIISet()->AddressSet(mac);
        port->Layer3IPv4Set()->IpSet(address);
        return port;
    }

    // The server listens before any test can start a request. It is given no port here, so the
    // client's port 80 has to match the one the server uses by default. The request size makes
    // this a download of 146000 bytes, not one that runs for a set time.
    void SetUp() override
    {
        client = Host("00:00:5e:00:53:a1", "10.0.0.1/24")->ProtocolHttpClientAdd();
        server = Host("00:00:5e:00:53:b2", "10.0.0.2/24")->ProtocolHttpServerAdd();
        server->Start();
        client->RemoteAddressSet("10.0.0.2");
        client->RemotePortSet(80);
        client->RequestSizeSet(kSegments * kSegment);
    }

    // Latency counts one way, so 1 ms adds 2 ms to a round trip. Loss is in parts per million:
    // 50'000 means 5%. Call it before Start where exact times are expected, since address
    // resolution and the handshake cross the link as well.
    void SetLink(long long latencyNs, long long jitterNs, int lossPpm)
    {
        sim.withState([&](sim::SimState& state) {
            state.traffic().setLink(sim::LinkImpairment{latencyNs, jitterNs, lossPpm, 0});
        });
    }

    // Reads the simulator's own clock, the one the timestamps in the results are compared with.
    // Host time plays no part in these tests.
    long long Now()
    {
        return sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
    }

    // Starts the request and returns when it started.
    long long Start()
    {
        // The clock is read before the request goes out, and as it moves only by hand, this is the
        // exact origin for the expected times.
        const long long start = Now();
        client->RequestStart();
        return start;
    }

    // Reads the transfer's counters straight from the simulator's client object, past the API
    // under test, as the reference for numbers that cannot be worked out beforehand, such as how
    // many segments a lossy link dropped. The counters are worked out for the present clock time
    // and returned by value, so the copy does not follow later clock steps.
    sim::TransferCounters Carried()
    {
        const auto id = client->getRemoteId();
        return sim.withState([&](sim::SimState& state) {
            const auto& object = state.objects().get<sim::HttpClientObject>(id);
            return object.transfer->countersAt(state.clock().nowNs());
        });
    }

    // Both helpers go through the HTTP session information of their end. The client has just one
    // session to ask for, while the server finds its own by the id under which it knows this
    // client.
    TCPSessionInfo* ClientTcp() { return client->HttpSessionInfoGet()->TcpSessionInfoGet(); }
    TCPSessionInfo* ServerTcp() { return server->HttpSessionInfoGet(client->ServerClientIdGet())->TcpSessionInfoGet(); }

    // Plain pointers that the fixture does not delete. They are null until SetUp has run.
    HTTPClient* client = nullptr;
    HTTPServer* server = nullptr;
};

// ARP and the handshake take a round trip each, the request one way, then the
// segments are paced; FINs close it. Both ends count the same segments and
// bytes from either side.
TEST_F(TCPResultTest, BothEndsOfACleanDownloadCountWhatTheOtherSent)
{
    SetLink(kTcpMs, 0, 0);
    // Counted from the start: address resolution ends at 2 ms, when the SYN goes out, and the
    // SYN-ACK is back at 4 ms, the client's moment of connection. The request reaches the server
    // at 5 ms, the answer's first bits arrive at 6 ms, and 100 segments of 12304 ns bring the last
    // one in at 7,230,400 ns.
    const long long start = Start();
    const long long connected = start + 4 * kTcpMs;
    const long long end = start + 6 * kTcpMs + kSegments * kPaceNs;

    // advanceClock takes a step, not a target, so the time already reached is subtracted. The
    // clock stops at the instant the client connects, when its last handshake ACK still needs 1 ms
    // to the server: one end is ESTABLISHED while the other remains in SYN_RECEIVED.
    sim.advanceClock(connected - start);
    TCPSessionInfo* clientTcp = ClientTcp();
    TCPSessionInfo* serverTcp = ServerTcp();
    EXPECT_EQ(clientTcp->ConnectionStateGet(), TCPConnectionState::ESTABLISHED);
    EXPECT_EQ(serverTcp->ConnectionStateGet(), TCPConnectionState::SYN_RECEIVED);
    EXPECT_EQ(clientTcp->MaximumSegmentSizeGet(), kSegment);
    EXPECT_EQ(clientTcp->CongestionAvoidanceAlgorithmGet(), TCPCongestionAvoidanceAlgorithm::None);

    // Three more one-way trips follow the last data segment: the client's FIN, the server's FIN
    // and the final ACK. Stopping any earlier than end + 3 ms would leave the server short of
    // CLOSED.
    sim.advanceClock(end + 3 * kTcpMs - connected);
    // The snapshots are refreshed explicitly before reading, so the counters and the connection
    // state in them belong to the closed connection. The state is checked both on the session
    // information and in the client's snapshot.
    TCPResultSnapshot* atClient = clientTcp->ResultGet();
    TCPResultSnapshot* atServer = serverTcp->ResultGet();
    atClient->Refresh();
    atServer->Refresh();
    EXPECT_EQ(clientTcp->ConnectionStateGet(), TCPConnectionState::TIME_WAIT);
    EXPECT_EQ(serverTcp->ConnectionStateGet(), TCPConnectionState::CLOSED);
    EXPECT_EQ(atClient->ConnectionStateGet(), TCPConnectionState::TIME_WAIT);

    // SYN-ACK, the answer's head, the data and the server's FIN; SYN,
    // request, an ACK per segment, FIN and the last ACK.
    EXPECT_EQ(atClient->RxSegmentCountTotalGet(), kSegments + 3);
    // With 100 data segments the client receives 1 + 1 + 100 + 1 = 103 and sends 1 + 1 + 100 + 1 +
    // 1 = 104. On a link without loss the server must show the same two numbers swapped.
    EXPECT_EQ(atClient->TxSegmentCountTotalGet(), kSegments + 4);
    EXPECT_EQ(atServer->RxSegmentCountTotalGet(), atClient->TxSegmentCountTotalGet());
    EXPECT_EQ(atServer->TxSegmentCountTotalGet(), atClient->RxSegmentCountTotalGet());
    // At TCP level the HTTP head is payload like the body, so the sum is 146000 + 43 = 146043
    // bytes. The HTTP counters keep the two apart.
    EXPECT_EQ(atClient->RxByteCountPayloadGet(), kSegments * kSegment + kAnswerHeadBytes);
    EXPECT_EQ(atServer->TxByteCountPayloadGet(), kSegments * kSegment + kAnswerHeadBytes);
    EXPECT_EQ(atClient->TxByteCountPayloadGet(), kRequestHeadBytes);
    EXPECT_EQ(atServer->RxByteCountPayloadGet(), kRequestHeadBytes);
    // Each of the 103 received segments has a 20-byte TCP header, and 12 bytes come on top once
    // for the whole connection: 103 * 20 + 12 = 2072.
    EXPECT_EQ(atClient->RxByteCountHeaderGet(), (kSegments + 3) * 20 + 12);
    EXPECT_EQ(atServer->RxByteCountTotalGet(), atClient->TxByteCountTotalGet());
    EXPECT_EQ(atServer->RetransmissionCountTotalGet(), 0);
    EXPECT_EQ(atClient->RxSegmentCountOutOfOrderGet(), 0);
    // Two latencies of 1 ms plus 12976 ns on the wire give 2,012,976 ns. Without jitter each
    // measurement is the same, so the average can be compared exactly.
    EXPECT_EQ(atClient->RoundTripTimeAverageGet(), 2 * kTcpMs + kWireRoundTripNs);
    EXPECT_EQ(atClient->TimestampSynSentGet(), start + 2 * kTcpMs);
    EXPECT_EQ(atClient->TimestampEstablishedGet(), connected);
    EXPECT_EQ(atServer->TimestampEstablishedGet(), connected + kTcpMs);
    // The client sends its FIN at the moment the last data segment arrives. The server answers 1
    // ms later, its last transmission, and that FIN is the last thing the client receives, at end
    // + 2 ms.
    EXPECT_EQ(atClient->TimestampFinSentGet(), end);
    EXPECT_EQ(atClient->RxTimestampLastGet(), end + 2 * kTcpMs);
    EXPECT_EQ(atServer->TxTimestampLastGet(), end + kTcpMs);
    // The window is reported after scaling: 65535 shifted left by 3 is 524280 bytes, more than the
    // 16-bit header field could hold by itself.
    EXPECT_EQ(atServer->ReceiverWindowCurrentGet(), 65535LL << 3);
    EXPECT_GE(atServer->CongestionWindowMaximumGet(), atServer->CongestionWindowMinimumGet());
    // Nothing is in flight any more, since the client has acknowledged the last segment.
    EXPECT_EQ(atServer->FlightSizeCurrentGet(), 0);
}

// 5% of the segments lost: the server retransmits each (fast), the client
// sees the segments behind each loss out of order, and the bytes sent again
// count on the sender's side only.
TEST_F(TCPResultTest, ALossyLinkShowsRetransmissionsOnTheSenderAndDisorderOnTheReceiver)
{
    // The jitter of 0.2 ms is small against the 1 ms latency. The loss varies which segments are
    // sent twice, so the expected counts below are taken from the simulator instead of being
    // written down.
    SetLink(kTcpMs, 200'000, 50'000);
    Start();
    // A whole second, far more than the 7.2 ms of the loss-free download, leaves time for the
    // retransmissions to finish before the totals are read.
    sim.advanceClock(1000 * kTcpMs);
    const sim::TransferCounters carried = Carried();
    // Without at least one loss the comparisons below would hold as 0 == 0 and show nothing about
    // retransmission, so the test stops here in that case.
    ASSERT_GT(carried.retransmissions, 0);

    TCPResultSnapshot* atClient = ClientTcp()->ResultGet();
    TCPResultSnapshot* atServer = ServerTcp()->ResultGet();
    // Fast and total agree only if no retransmission was a slow one, so the pair also shows that
    // no loss had to wait for a timeout.
    EXPECT_EQ(atServer->RetransmissionCountFastGet(), carried.retransmissions);
    EXPECT_EQ(atServer->RetransmissionCountTotalGet(), carried.retransmissions);
    EXPECT_EQ(atClient->RxSegmentCountOutOfOrderGet(), carried.retransmissions);
    // A lost segment was counted when it was sent but not when received, and each is sent again
    // once, so the gap between the two ends equals the number of retransmissions.
    EXPECT_EQ(atServer->TxSegmentCountTotalGet() - atClient->RxSegmentCountTotalGet(), carried.retransmissions);
    // The sender's payload grows by 1460 bytes for each retransmission, while the receiver's stays
    // at 146043. With 5 retransmissions the server would show 105 * 1460 + 43 = 153343.
    EXPECT_EQ(atServer->TxByteCountPayloadGet(), (kSegments + carried.retransmissions) * kSegment + kAnswerHeadBytes);
    EXPECT_EQ(atClient->RxByteCountPayloadGet(), kSegments * kSegment + kAnswerHeadBytes);
    // The threshold's maximum keeps the value from before the losses, and a loss lowers the
    // current one, so the two have to differ by now.
    EXPECT_LT(atServer->SlowStartThresholdCurrentGet(), atServer->SlowStartThresholdMaximumGet());
    // The link's jitter widens the round-trip extremes around its mean.
    EXPECT_EQ(atClient->RoundTripTimeMinimumGet(), 2 * kTcpMs + kWireRoundTripNs - 200'000);
    // The mean of 2,012,976 ns gives extremes of 1,812,976 and 2,212,976 ns.
    EXPECT_EQ(atClient->RoundTripTimeMaximumGet(), 2 * kTcpMs + kWireRoundTripNs + 200'000);
}

// Read in the middle and at the end: each interval sample is merged once, the
// running one updated in place, and the intervals add up to the cumulative.
TEST_F(TCPResultTest, HistoryIntervalsAddUpToTheCumulativeSamplesHoweverOftenRead)
{
    SetLink(kTcpMs, 0, 0);
    Start();
    TCPResultHistory* history = ClientTcp()->ResultHistoryGet();
    // Set while the clock still stands at the start, so the samples checked below all span 1 ms.
    history->SamplingIntervalDurationSet(kTcpMs);
    // Stopping half-way into an interval leaves a sample still running at the first refresh. The
    // second refresh delivers it again with more in it, which must replace the held one: merging
    // it as a new sample would count its traffic twice.
    sim.advanceClock(5 * kTcpMs + kTcpMs / 2);
    history->Refresh();
    const std::size_t midway = history->IntervalLengthGet();
    sim.advanceClock(20 * kTcpMs);
    history->Refresh();
    // The second read has to bring new samples, or only a single merge would have been tested.
    ASSERT_GT(history->IntervalLengthGet(), midway);
    ASSERT_EQ(history->IntervalLengthGet(), history->CumulativeLengthGet());

    long long payload = 0;
    long long segments = 0;
    // Starting at -1 admits a first stamp of 0. Each stamp must then be strictly greater than the
    // one before, so a sample held twice or out of order fails here before it distorts the sums.
    long long previousStamp = -1;
    for (TCPResultData* sample : history->IntervalGet()) {
        EXPECT_GT(sample->TimestampGet(), previousStamp);
        previousStamp = sample->TimestampGet();
        EXPECT_EQ(sample->IntervalDurationGet(), kTcpMs);
        payload += sample->RxByteCountPayloadGet();
        segments += sample->RxSegmentCountTotalGet();
    }
    // The newest cumulative sample covers the connection from its start, so it must equal the sum
    // over the intervals, and its payload the 146043 bytes of head and body.
    TCPResultData* latest = history->CumulativeLatestGet();
    EXPECT_EQ(payload, latest->RxByteCountPayloadGet());
    EXPECT_EQ(segments, latest->RxSegmentCountTotalGet());
    EXPECT_EQ(latest->RxByteCountPayloadGet(), kSegments * kSegment + kAnswerHeadBytes);
}

// A sample without "TimeSnapshotCreated" cannot be placed: the whole record
// is refused before the lists or the refresh time change.
TEST_F(TCPResultTest, AHistoryRecordWithAnUnstampedSampleIsRefusedWhole)
{
    Start();
    sim.advanceClock(10 * kTcpMs);
    TCPResultHistory* history = ClientTcp()->ResultHistoryGet();
    // The state to compare with is taken before the injected reply, from a history that has
    // already been filled by its getter.
    const long long refreshed = history->RefreshTimestampGet();
    const std::size_t cumulative = history->CumulativeLengthGet();
    const std::size_t intervals = history->IntervalLengthGet();
    // In this reply id 100 is a sample's creation time and id 130 its received segments. The first
    // list holds the intervals, the second the cumulative samples. The sample without id 100 is
    // the very last, so code that merged while reading would already have changed both lists and
    // the refresh time before reaching it.
    sim.addFault(sim::Fault::Code("TCP.SessionInfo.GetCombinedSnapshotHistory", 100,
                                  TreeFromText("list[i64[99999999999], list[list[i32[100, 130], i64[99999999999, 1]]],"
                                               " list[list[i32[100, 130], i64[99999999999, 1]],"
                                               " list[i32[130], i64[2]]]]")));
    EXPECT_THROW(history->Refresh(), TechnicalError);
    EXPECT_EQ(history->RefreshTimestampGet(), refreshed);
    EXPECT_EQ(history->CumulativeLengthGet(), cumulative);
    EXPECT_EQ(history->IntervalLengthGet(), intervals);
}

// An HTTP sample the server sent without "TimeSnapshotCreated" is taken as
// made at time 0: compared with the newest held sample as 0 (so a second one
// updates it in place), kept with that time, and found by it; the same into
// an empty list.
TEST_F(TCPResultTest, AnHttpHistorySampleWithoutItsCreationTimeIsPlacedAndKeptAtTimeZero)
{
    Start();
    sim.advanceClock(10 * kTcpMs);
    HTTPResultHistory* history = client->ResultHistoryGet();
    ASSERT_GT(history->IntervalLengthGet(), 0u);
    // The newest held sample must have a time other than 0. Otherwise the first injected sample
    // would update it in place and the length would not grow by one.
    ASSERT_NE(history->IntervalGet().back()->TimestampGet(), 0);
    const std::size_t intervals = history->IntervalLengthGet();
    const std::size_t cumulative = history->CumulativeLengthGet();
    sim.addFault(
        sim::Fault::Code("HTTP.SessionInfo.GetCombinedSnapshotHistory", 100,
                         TreeFromText("list[i64[77], list[list[i32[180], i64[5]], list[i32[180, 190], i64[7, 1]]],"
                                      " list[list[i32[180], i64[9]]]]")));
    history->Refresh();
    EXPECT_EQ(history->RefreshTimestampGet(), 77);
    // Two interval samples came in, but the list grew by one. The first, with 5 header bytes,
    // differs in time from the newest held and is appended at time 0; the second matches that 0
    // and overwrites it, leaving 7 header bytes and 1 byte of payload.
    ASSERT_EQ(history->IntervalLengthGet(), intervals + 1);
    HTTPResultData* interval = history->IntervalGet().back();
    EXPECT_EQ(interval->TimestampGet(), 0);
    EXPECT_EQ(interval->RxByteCountHeaderGet(), 7);
    EXPECT_EQ(interval->RxByteCountPayloadGet(), 1);
    // The same object is returned as by position, so the lookup by time works on the stored 0 and
    // does not treat it as absent.
    EXPECT_EQ(history->IntervalGetByTime(0), interval);
    ASSERT_EQ(history->CumulativeLengthGet(), cumulative + 1);
    EXPECT_EQ(history->CumulativeLatestGet()->TimestampGet(), 0);
    EXPECT_EQ(history->CumulativeLatestGet()->RxByteCountHeaderGet(), 9);

    // Repeats the case with no newest sample to compare with. The empty second list of the reply
    // is valid and adds nothing.
    history->Clear();
    sim.addFault(sim::Fault::Code("HTTP.SessionInfo.GetCombinedSnapshotHistory", 100,
                                  TreeFromText("list[i64[78], list[list[i32[180], i64[3]]], list[]]")));
    history->Refresh();
    ASSERT_EQ(history->IntervalLengthGet(), 1u);
    EXPECT_EQ(history->IntervalGetByIndex(0)->TimestampGet(), 0);
    EXPECT_EQ(history->IntervalGetByTime(0)->RxByteCountHeaderGet(), 3);
}

// One record more or fewer than snapshots asked: none of them takes anything.
TEST_F(TCPResultTest, ABatchedReplyWithTheWrongRecordCountUpdatesNothing)
{
    Start();
    sim.advanceClock(kTcpMs);
    // The two snapshots belong to different ends, but both are fetched through the same connection
    // to the server, which lets them share one batched call.
    std::vector<AbstractRefreshableResult*> snapshots{ClientTcp()->ResultGet(), ServerTcp()->ResultGet()};
    // Filled in the same order as the snapshots, so the two vectors are compared by index.
    std::vector<long long> before;
    for (AbstractRefreshableResult* snapshot : snapshots) {
        before.push_back(dynamic_cast<TCPResultSnapshot*>(snapshot)->RefreshTimestampGet());
    }
    // The clock moves on so that an accepted refresh would carry a later time. Without this step
    // an unwanted update could leave the timestamps equal and go unnoticed.
    sim.advanceClock(10 * kTcpMs);
    // Two snapshots are asked for, so the reply carries one record in the first round and three in
    // the second. The request and the acceptance both stand inside the expected throw, so the test
    // does not fix which of the two notices the wrong count.
    for (int delta : {-1, 1}) {
        SCOPED_TRACE(delta);
        sim.addFault(sim::Fault::BatchRecords("TCP.SessionInfo.GetCumulativeSnapshot/Batch", delta));
        EXPECT_THROW(
            {
                for (auto& pending : Detail::RefreshResults(client->getClient(), snapshots)) {
                    pending->AcceptResults();
                }
            },
            TechnicalError);
        for (std::size_t n = 0; n < snapshots.size(); ++n) {
            EXPECT_EQ(dynamic_cast<TCPResultSnapshot*>(snapshots[n])->RefreshTimestampGet(), before[n]);
        }
    }
}

// Follows a capture from the traffic to a file: its first bytes, its size, its replacement of an
// existing file with stricter permissions, the error for a path that cannot be opened, and what
// remains held when a later fetch fails.
TEST_F(TCPResultTest, CapturedHttpDataIsSavedExactlyForItsOwnerOnly)
{
    // Capturing is switched on before the request starts, so the capture begins with the request's
    // first byte.
    client->CaptureEnable(true);
    Start();
    sim.advanceClock(20 * kTcpMs);
    CapturedHTTPData* first = client->CaptureGet();
    const std::string bytes = first->HttpBytesGet();
    // rfind with position 0 matches only at the very beginning, making this a prefix check: the
    // request head comes first, the answer's head directly after it.
    EXPECT_EQ(bytes.rfind("GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(first->HttpSizeGet(), bytes.size());

    // The folder bears the test's name, so tests running side by side do not share it, and it is
    // emptied first in case an aborted run left files behind.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (std::string("tcp-capture-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "capture.http").string();
    {
        // The target already exists with other content and, after the chmod, is readable by group
        // and others. The inner scope closes the stream, so these bytes are in the file before the
        // save. If saving did not truncate, a capture shorter than 4096 bytes would be followed by
        // leftover x characters.
        std::ofstream longer(file);
        longer << std::string(4096, 'x');
    }
    ::chmod(file.c_str(), 0644);
    first->HttpBytesSave(file);
    std::ifstream saved(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), bytes);
    // The keyword struct is needed because the function stat has the same name as the type. The
    // mask 0777 below drops the file type bits and leaves the permissions: 0600, although the file
    // was 0644 before the save.
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The parent folder "missing" is never created, so opening the file fails. The error has to
    // name both the path and the system's reason.
    const std::string unwritable = (folder / "missing" / "capture.http").string();
    try {
        first->HttpBytesSave(unwritable);
        ADD_FAILURE() << "saved into a folder that does not exist";
    } catch (const ConfigError& error) {
        EXPECT_NE(std::string(error.what()).find(unwritable), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
    }

    // A failed fetch keeps the copy held; a fresh one replaces it.
    sim.addFault(sim::Fault::Throw("HTTP.Client.GetCapture", {"TechnicalError"}, "no capture"));
    // The injected error serves one call only: this fetch throws, and the next one below gets a
    // real capture. In between, the object fetched earlier must still be readable.
    EXPECT_THROW(client->CaptureGet(), TechnicalError);
    EXPECT_EQ(first->HttpSizeGet(), bytes.size());
    CapturedHTTPData* second = client->CaptureGet();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->HttpBytesGet(), bytes);
    client->CaptureClear();
    std::filesystem::remove_all(folder);
}

// The server made the session information, then a request query failed or
// answered what no request has: it is destroyed there again, the error names
// no C++ type, and the next call starts over.
TEST_F(TCPResultTest, ASessionInfoWhoseSetUpFailsIsDestroyedOnTheServer)
{
    // One way for the set-up to fail: the reply to inject, then the public name of the error and a
    // piece of text its message must contain.
    struct Row {
        const char* name;
        sim::Fault fault;
        const char* publicName;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"a query the server fails", sim::Fault::Throw("HTTP.SessionInfo.GetMethod", {"TechnicalError"}, "no method"),
         "TechnicalError", "no method"},
        {"a request type of neither kind",
         sim::Fault::Code("HTTP.SessionInfo.GetRequestType", 100, Korbalux::RPC::Pack(std::int32_t{3})),
         "TechnicalError", "Malformed reply to HTTP.SessionInfo.GetRequestType: HTTP request type 3, none of 1, 2"},
        {"a method no request has",
         sim::Fault::Code("HTTP.SessionInfo.GetMethod", 100, Korbalux::RPC::Pack(std::string("FETCH"))),
         "TechnicalError",
         "Malformed reply to HTTP.SessionInfo.GetMethod: HTTP method \"FETCH\", none of UNDEFINED, OPTIONS, GET, "
         "HEAD, POST, PUT, DELETE, TRACE"},
    };
    Start();
    sim.advanceClock(10 * kTcpMs);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sync comes before the journal is cleared and again before it is counted. The counts
        // below are exact, so calls from an earlier row, such as its closing Destroy, must not
        // land in this row's journal.
        Sync();
        sim.clearJournal();
        sim.addFault(row.fault);
        try {
            client->HttpSessionInfoGet();
            ADD_FAILURE() << "made";
        } catch (const Exception& error) {
            EXPECT_EQ(error.getPublicName(), row.publicName);
            const std::string message = error.getMessage();
            EXPECT_NE(message.find(row.text), std::string::npos) << message;
            EXPECT_EQ(message.find("::"), std::string::npos) << message;
        }
        Sync();
        // Exactly one creation and one destruction: the object made on the server before the
        // failing query is gone again, and the failed call did not try a second time by itself.
        EXPECT_EQ(journal().count<SessionWire::CreateClientInfo>(), 1u);
        EXPECT_EQ(journal().count<SessionWire::Destroy>(), 1u);
        // The injected reply is used up, so the same call now succeeds. It makes a new object on
        // the server, bringing the creations to two, and reads the size, type and method that the
        // fixture configured.
        HTTPSessionInfo* session = client->HttpSessionInfoGet();
        EXPECT_EQ(session->RequestTypeGet(), HTTPRequestType::Size);
        EXPECT_EQ(session->RequestSizeGet(), kSegments * kSegment);
        EXPECT_EQ(session->RequestMethodGet(), HTTPRequestMethod::Get);
        EXPECT_EQ(journal().count<SessionWire::CreateClientInfo>(), 2u);
        // The client would otherwise hand out the session information it holds, and the next row's
        // injected reply would never be asked for. Destroying it forces the set-up to run again.
        session->Destroy();
    }
}

// The answer's head and the body reach the client, the request's head the
// server; rates run from each direction's first to its last packet.
TEST_F(TCPResultTest, HttpCountersOfADownloadOfKnownSizeAreExact)
{
    SetLink(kTcpMs, 0, 0);
    const long long start = Start();
    // The first full segment is completely in 12304 ns after the 6 ms of round trips, and the last
    // one after 100 such steps, so first and last arrival are 99 steps apart: 1,218,096 ns.
    const long long firstArrival = start + 6 * kTcpMs + kPaceNs;
    const long long end = start + 6 * kTcpMs + kSegments * kPaceNs;
    // One millisecond beyond the last arrival is enough here, because only HTTP bytes are counted
    // and the closing of the TCP connection does not matter.
    sim.advanceClock(end + kTcpMs - start);
    HTTPResultSnapshot* atClient = client->HttpSessionInfoGet()->ResultGet();
    HTTPResultSnapshot* atServer = server->HttpSessionInfoGet(client->ServerClientIdGet())->ResultGet();
    // Built from the size instead of using the constant, giving 17 + 24 + 2 = 43 bytes for the
    // status line, the length line and the empty line.
    const long long answerHead = static_cast<long long>(
        ("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSegments * kSegment) + "\r\n\r\n").size());

    EXPECT_EQ(atClient->RxByteCountPayloadGet(), kSegments * kSegment);
    EXPECT_EQ(atClient->RxByteCountHeaderGet(), answerHead);
    EXPECT_EQ(atClient->TxByteCountHeaderGet(), kRequestHeadBytes);
    EXPECT_EQ(atClient->TxByteCountPayloadGet(), 0);
    // HTTP totals are head plus body, and without loss both ends must agree on them in each
    // direction.
    EXPECT_EQ(atServer->TxByteCountTotalGet(), atClient->RxByteCountTotalGet());
    EXPECT_EQ(atServer->RxByteCountTotalGet(), atClient->TxByteCountTotalGet());
    EXPECT_EQ(atClient->RxTimestampFirstGet(), firstArrival);
    EXPECT_EQ(atClient->RxTimestampLastGet(), end);
    // The server's first transmission lies one link latency before the client's first arrival.
    EXPECT_EQ(atServer->TxTimestampFirstGet(), firstArrival - kTcpMs);
    // The rate divides head and body together by the time between the first and last packet, not
    // by the time since the request: 146043 bytes in 1,218,096 ns, about 119.9 million bytes per
    // second.
    EXPECT_EQ(atClient->RxByteCountRateGet().ByteRateGet(),
              DataRate(DataSize(kSegments * kSegment + answerHead), Duration(end - firstArrival)).ByteRateGet());
    // The average speed follows the direction that carries the body: reception at the client,
    // transmission at the server.
    EXPECT_EQ(atClient->AverageDataSpeedGet().ByteRateGet(), atClient->RxByteCountRateGet().ByteRateGet());
    EXPECT_EQ(atServer->AverageDataSpeedGet().ByteRateGet(), atServer->TxByteCountRateGet().ByteRateGet());
    // Measured only where asked for: the caller's default otherwise.
    EXPECT_EQ(atClient->LatencyAverageGet(-1), -1);
}

// Checks that HTTP interval samples add up across two reads, how an interval's rate is formed, and
// that refreshing the snapshots of both ends together costs one batched call and no single ones.
TEST_F(TCPResultTest, HttpHistoryIntervalsAddUpAndSnapshotsRefreshInOneBatch)
{
    SetLink(kTcpMs, 0, 0);
    Start();
    HTTPSessionInfo* session = client->HttpSessionInfoGet();
    HTTPResultHistory* history = session->ResultHistoryGet();
    history->SamplingIntervalDurationSet(kTcpMs);
    // The first read falls in the middle of the transfer, whose segments arrive between 6.01 and
    // 7.23 ms. The body is therefore spread over samples from both reads, and the sum holds only
    // if they are merged without loss or repetition.
    sim.advanceClock(7 * kTcpMs);
    history->Refresh();
    sim.advanceClock(20 * kTcpMs);
    history->Refresh();
    long long payload = 0;
    for (HTTPResultData* sample : history->IntervalGet()) {
        payload += sample->RxByteCountPayloadGet();
        // An interval's rate divides by the whole 1 ms interval, unlike the cumulative rate, which
        // runs from first to last packet. Samples without traffic are left out of the check.
        if (sample->RxByteCountTotalGet() > 0) {
            EXPECT_EQ(sample->RxByteCountRateGet().ByteRateGet(),
                      DataRate(DataSize(sample->RxByteCountTotalGet()), Duration(kTcpMs)).ByteRateGet());
        }
    }
    // Here the sum is the body alone, 146000 bytes: the HTTP history counts the answer's head
    // separately, whereas the TCP history has it in the payload.
    EXPECT_EQ(payload, kSegments * kSegment);
    EXPECT_EQ(history->CumulativeLatestGet()->RxByteCountPayloadGet(), payload);

    std::vector<AbstractRefreshableResult*> snapshots{
        session->ResultGet(), server->HttpSessionInfoGet(client->ServerClientIdGet())->ResultGet()};
    // The getters that gathered the snapshots have made calls of their own. They must be out of
    // the journal before the batch runs, or the count of zero for single calls could fail.
    Sync();
    sim.clearJournal();
    for (auto& pending : Detail::RefreshResults(client->getClient(), snapshots)) {
        pending->AcceptResults();
    }
    Sync();
    EXPECT_EQ(journal().count("HTTP.SessionInfo.GetCumulativeSnapshot/Batch"), 1u);
    EXPECT_EQ(journal().count("HTTP.SessionInfo.GetCumulativeSnapshot"), 0u);
}

// The owners' own getters reach the session's results: the client's through
// its session information, the server's by client id, made on the first call
// for an id and shared by its snapshot and history.
TEST_F(TCPResultTest, ClientAndServerHandOutTheSessionResultsThemselves)
{
    SetLink(kTcpMs, 0, 0);
    Start();
    // At 20 ms the download has long ended, so both ends can be compared without a refresh at a
    // common time.
    sim.advanceClock(20 * kTcpMs);
    HTTPResultSnapshot* atClient = client->ResultGet();
    EXPECT_EQ(atClient, client->HttpSessionInfoGet()->ResultGet());
    EXPECT_EQ(client->ResultHistoryGet(), client->HttpSessionInfoGet()->ResultHistoryGet());

    const std::string id = client->ServerClientIdGet();
    Sync();
    sim.clearJournal();
    // Neither call has asked for the server's session information before, so the first one makes
    // it and the second finds it again. The journal therefore shows one creation for the two
    // results.
    HTTPResultSnapshot* atServer = server->ResultGet(id);
    HTTPResultHistory* history = server->ResultHistoryGet(id);
    Sync();
    EXPECT_EQ(journal().count<SessionWire::CreateServerInfoForClient>(), 1u);
    HTTPSessionInfo* session = server->HttpSessionInfoGet(id);
    EXPECT_EQ(atServer, session->ResultGet());
    EXPECT_EQ(history, session->ResultHistoryGet());
    // The history refers back to the session information it came from, and the comparison of
    // addresses shows it is that very object and not an equal copy.
    EXPECT_EQ(&history->GetHTTPSessionInfo(), session);
    EXPECT_EQ(atServer->TxByteCountPayloadGet(), atClient->RxByteCountPayloadGet());
    EXPECT_EQ(atServer->TxByteCountPayloadGet(), kSegments * kSegment);

    try {
        // An id the server does not know is reported as a configuration error that names it, for
        // the snapshot and for the history alike.
        server->ResultGet("no/such-client");
        ADD_FAILURE() << "a session nobody opened";
    } catch (const ConfigError& error) {
        EXPECT_NE(std::string(error.what()).find("no/such-client"), std::string::npos) << error.what();
    }
    EXPECT_THROW(server->ResultHistoryGet("no/such-client"), ConfigError);
}

// A TCP counter map holding an id twice reads the later value; an HTTP one
// the first.
TEST_F(TCPResultTest, ACounterSentTwiceReadsAsItsFamilyKeepsIt)
{
    Start();
    sim.advanceClock(10 * kTcpMs);
    // Both snapshots are fetched before any reply is injected, because the first ResultGet fetches
    // data itself and would use up the reply meant for the refresh.
    TCPResultSnapshot* tcp = ClientTcp()->ResultGet();
    HTTPResultSnapshot* http = client->ResultGet();
    sim.addFault(sim::Fault::Code("TCP.SessionInfo.GetCumulativeSnapshot", 100,
                                  TreeFromText("list[i64[7], list[i32[410, 130, 410], i64[4, 9, 5]]]")));
    tcp->Refresh();
    // Id 410 arrives as 4 and then as 5, and the state read is the one for 5. Id 130 between them
    // is read as 9, so the repeated id does not shift its neighbours. The refresh time 7 is the
    // number at the head of the record.
    EXPECT_EQ(tcp->ConnectionStateGet(), TCPConnectionState::ESTABLISHED);
    EXPECT_EQ(tcp->RxSegmentCountTotalGet(), 9);
    EXPECT_EQ(tcp->RefreshTimestampGet(), 7);
    sim.addFault(sim::Fault::Code("TCP.SessionInfo.GetCombinedSnapshotHistory", 100,
                                  TreeFromText("list[i64[8], list[], list[list[i32[100, 130, 100], i64[1, 3, 2]]]]")));
    // Here the getter is called after the injection on purpose: its first call fetches the
    // history, so no Refresh is needed. The sample's time is sent as 1 and then 2, and 2 is kept.
    TCPResultHistory* history = ClientTcp()->ResultHistoryGet();
    EXPECT_EQ(history->CumulativeLatestGet()->TimestampGet(), 2);

    sim.addFault(sim::Fault::Code("HTTP.SessionInfo.GetCumulativeSnapshot", 100,
                                  TreeFromText("list[i64[7], list[i32[180, 190, 180], i64[1, 9, 2]]]")));
    http->Refresh();
    // Id 180 arrives as 1 and then as 2 and stays 1. The total confirms it: 1 + 9 = 10, where the
    // later value would give 11.
    EXPECT_EQ(http->RxByteCountHeaderGet(), 1);
    EXPECT_EQ(http->RxByteCountTotalGet(), 10);
}

// Counters handed to a snapshot replace its own and keep the record's time;
// the HTTP snapshot tells the record's time from the "TimeSnapshotRequested"
// counter.
TEST_F(TCPResultTest, SnapshotsTakeCountersHandedToThemAndKeepTheirTime)
{
    Start();
    sim.advanceClock(10 * kTcpMs);
    HTTPResultSnapshot* http = client->ResultGet();
    sim.addFault(sim::Fault::Code("HTTP.SessionInfo.GetCumulativeSnapshot", 100,
                                  TreeFromText("list[i64[123], list[i32[130, 180], i64[99, 4]]]")));
    http->Refresh();
    // The record is stamped 123 while its counter 130 says 99. TimeSnapshotRequested reads the
    // record's stamp, RefreshTimestampGet the counter.
    EXPECT_EQ(http->TimeSnapshotRequested(), 123);
    EXPECT_EQ(http->RefreshTimestampGet(), 99);
    SessionWire::Counters handed;
    handed[SessionWire::CounterId::TimeSnapshotRequested] = 42;
    handed[SessionWire::CounterId::RxHeaderBytes] = 7;
    // The handed map brings its own counter of 42, so the refresh time changes to it, while the
    // record's 123 stays because no new record came.
    http->update(handed);
    EXPECT_EQ(http->RxByteCountHeaderGet(), 7);
    EXPECT_EQ(http->RefreshTimestampGet(), 42);
    EXPECT_EQ(http->TimeSnapshotRequested(), 123);

    TCPResultSnapshot* tcp = ClientTcp()->ResultGet();
    // For TCP the refresh time comes from the record and not from a counter, so it has to survive
    // the update unchanged.
    const long long refreshed = tcp->RefreshTimestampGet();
    TcpWire::Counters counters;
    counters[TcpWire::CounterId::RxtFast] = 3;
    tcp->update(counters);
    EXPECT_EQ(tcp->RetransmissionCountFastGet(), 3);
    // The map is replaced, not merged: after an update with a single counter, the ones received
    // earlier are gone, and reading one throws instead of returning 0 or the old value.
    EXPECT_THROW(tcp->RxSegmentCountTotalGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_EQ(tcp->RefreshTimestampGet(), refreshed);
}

// Collects the names of an object's attributes without calling any getter, so an attribute whose
// value is unavailable is listed too. The names come in the order of the returned map, which the
// comparison expects to be sorted.
std::vector<std::string> KeysOf(const MetaData& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, getter] : object.GetAttributeGetters()) {
        keys.push_back(key);
    }
    return keys;
}

// Takes its argument by value and sorts that copy, so the expected keys can be written in any
// readable order.
std::vector<std::string> Sorted(std::vector<std::string> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The keys of a TCP sample, complete as they stand. The TCP snapshot has the same ones and adds
// its own, so a counter added to both classes is entered here once.
const std::vector<std::string> kTcpCounterKeys = {"Tx.SegmentCount",
                                                  "Rx.SegmentCount",
                                                  "Rx.SegmentCount.OutOfOrder",
                                                  "Rx.ByteCount.Header",
                                                  "Rx.ByteCount.Payload",
                                                  "Rx.ByteCount.Total",
                                                  "Tx.ByteCount.Header",
                                                  "Tx.ByteCount.Payload",
                                                  "Tx.ByteCount.Total",
                                                  "ReceiverWindow.Current",
                                                  "ReceiverWindow.Minimum",
                                                  "ReceiverWindow.Maximum",
                                                  "CongestionWindow.Current",
                                                  "CongestionWindow.Minimum",
                                                  "CongestionWindow.Maximum",
                                                  "FlightSize.Current",
                                                  "FlightSize.Minimum",
                                                  "FlightSize.Maximum",
                                                  "SlowStartThreshold.Current",
                                                  "SlowStartThreshold.Minimum",
                                                  "SlowStartThreshold.Maximum",
                                                  "RoundTripTime.Average",
                                                  "RoundTripTime.Current",
                                                  "RoundTripTime.Minimum",
                                                  "RoundTripTime.Maximum",
                                                  "RetransmissionCount.Total",
                                                  "RetransmissionCount.Fast",
                                                  "RetransmissionCount.Slow",
                                                  "Rx.Time.Last",
                                                  "Tx.Time.Last",
                                                  "Timestamp",
                                                  "Time.SynSent",
                                                  "Time.SynReceived",
                                                  "Time.Established",
                                                  "Time.FinSent",
                                                  "Time.FinReceived"};

// Only the keys that the HTTP snapshot and the HTTP sample have in common. The byte totals are
// missing on purpose: the snapshot calls them "Rx.ByteCount.Total" and "Tx.ByteCount.Total", the
// sample "Rx.ByteCount" and "Tx.ByteCount".
const std::vector<std::string> kHttpCounterKeys = {
    "Rx.ByteCount.Header", "Rx.ByteCount.Payload", "Rx.ByteCount.Rate", "Rx.Time.First", "Rx.Time.Last",
    "Tx.ByteCount.Header", "Tx.ByteCount.Payload", "Tx.ByteCount.Rate", "Tx.Time.First", "Tx.Time.Last",
    "Latency.Average",     "Latency.Minimum",      "Latency.Maximum",   "Jitter"};

// Appends to a copy, leaving the shared key lists unchanged for the other rows.
std::vector<std::string> With(std::vector<std::string> keys, std::initializer_list<const char*> more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// Each class of an HTTP session's results and TCP view describes itself with
// its own keys; the times of the server's clock print as decimal nanoseconds.
TEST_F(TCPResultTest, EachSessionClassDescribesItselfWithItsOwnKeys)
{
    client->CaptureEnable(true);
    Start();
    sim.advanceClock(20 * kTcpMs);
    HTTPSessionInfo* session = client->HttpSessionInfoGet();
    TCPSessionInfo* tcp = session->TcpSessionInfoGet();
    HTTPResultHistory* httpHistory = session->ResultHistoryGet();
    TCPResultHistory* tcpHistory = tcp->ResultHistoryGet();
    // The rows below take the latest samples from the histories, so an empty history ends the test
    // here.
    ASSERT_GT(httpHistory->CumulativeLengthGet(), 0u);
    ASSERT_GT(tcpHistory->CumulativeLengthGet(), 0u);
    const std::vector<std::string> historyKeys = {"Refresh timestamp", "Sampling interval duration",
                                                  "Sampling buffer length"};
    // The object is only pointed to and must stay alive until the loop over the rows has ended.
    // The base type MetaData is enough, because the keys come from its virtual description.
    struct Row {
        const char* name;
        const MetaData* object;
        std::vector<std::string> keys;
    };
    const std::vector<Row> rows = {
        {"HTTP snapshot", session->ResultGet(),
         With(kHttpCounterKeys,
              {"Cumulative/Interval", "RefreshTimestamp", "Rx.ByteCount.Total", "Tx.ByteCount.Total"})},
        {"HTTP sample", httpHistory->CumulativeLatestGet(),
         With(kHttpCounterKeys, {"Average dataspeed", "Rx.ByteCount", "Tx.ByteCount"})},
        {"HTTP history", httpHistory, historyKeys},
        {"TCP snapshot", tcp->ResultGet(),
         With(kTcpCounterKeys, {"Cumulative/Interval", "Rx.ByteCount.Rate", "Tx.ByteCount.Rate"})},
        {"TCP sample", tcpHistory->IntervalLatestGet(), kTcpCounterKeys},
        {"TCP history", tcpHistory, historyKeys},
        {"TCP session information", tcp, {"ConnectionState", "CongestionAvoidanceAlgorithm", "MaximumSegmentSize"}},
        {"HTTP session information", session, {"Role", "Request.Status", "Request.Method", "Request.Size"}},
        {"captured data", client->CaptureGet(), {"Size"}},
        {"HTTP server",
         server,
         {"NumberOfClients", "Status", "LocalPort", "History.Sampling.IntervalDuration",
          "History.Sampling.BufferLength", "TCP.CongestionAvoidanceAlgorithm", "TCP.MaximumSegmentSize",
          "TCP.ReceiveWindow.InitialSize", "TCP.ReceiveWindow.ScalingEnabled", "TCP.ReceiveWindow.ScalingValue",
          "TCP.History.Sampling.IntervalDuration", "TCP.History.Sampling.BufferLength"}},
        {"HTTP client",
         client,
         {"HasSession",
          "Request.InitialTimeToWait",
          "Request.StartType",
          "Request.Status",
          "Request.URI",
          "ClientId",
          "ServerClientId",
          "ServerId",
          "Capture.Enabled",
          "Local.Port",
          "Remote.Address",
          "Remote.Port",
          "Request.Duration",
          "Request.Method",
          "Request.Size",
          "History.Sampling.IntervalDuration",
          "History.Sampling.BufferLength",
          "TCP.CongestionAvoidanceAlgorithm",
          "TCP.MaximumSegmentSize",
          "TCP.ReceiveWindow.InitialSize",
          "TCP.ReceiveWindow.ScalingEnabled",
          "TCP.ReceiveWindow.ScalingValue",
          "TCP.History.Sampling.IntervalDuration",
          "TCP.History.Sampling.BufferLength",
          "TypeOfService",
          "FlowLabel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Whole lists are compared, so a missing key fails and so does one too many. An attribute
        // added to one of these classes has to be entered in its row as well.
        EXPECT_EQ(KeysOf(*row.object), Sorted(row.keys));
    }

    // Looks up one attribute and calls its getter for the printed text. An unknown key makes at()
    // throw instead of passing as an empty string.
    const auto text = [](const MetaData& object, const std::string& key) {
        return object.GetAttributeGetters().at(key)();
    };
    EXPECT_EQ(text(*httpHistory, "Refresh timestamp"), std::to_string(httpHistory->RefreshTimestampGet()));
    // No interval was set in this test, so this is the default of one second, printed with a unit,
    // whereas the timestamps are bare decimal numbers.
    EXPECT_EQ(text(*httpHistory, "Sampling interval duration"), "1.00s");
    EXPECT_EQ(text(*tcpHistory, "Refresh timestamp"), std::to_string(tcpHistory->RefreshTimestampGet()));
    EXPECT_EQ(text(*session->ResultGet(), "RefreshTimestamp"),
              std::to_string(session->ResultGet()->RefreshTimestampGet()));
    EXPECT_EQ(text(*tcp->ResultGet(), "Timestamp"), std::to_string(tcp->ResultGet()->TimestampGet()));
}

} // namespace
} // namespace API::Testing
