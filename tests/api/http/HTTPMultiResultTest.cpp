// The results of a multi-session HTTP flow against the simulator on the manual
// clock: the client's and the server's cumulative counters after a flow of
// known size, which agree with what the engine carried and with each other;
// histories whose intervals add up to the cumulative values however often
// they are read, each closed interval received once and kept as it came; batched refreshes, and the single requests of
// a server without the batched forms; replies refused whole; debug counters that follow the latest record only.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/core/MetaData.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiResultData.h"
#include "api/http/HTTPMultiResultHistory.h"
#include "api/http/HTTPMultiResultSnapshot.h"
#include "api/http/HTTPMultiServer.h"
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "common/DataRate.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpObjects.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

constexpr long long kFlowMs = 1'000'000;
constexpr long long kFlowSegment = 1460;
// A round trip besides the link's latency: a full segment and an
// acknowledgement (a least frame) on the wire at 1 Gbit/s.
constexpr long long kWireRoundTripNs = (kFlowSegment + 54 + 24) * 8 + (60 + 24) * 8;
constexpr long long kFlowSessionSize = 10 * kFlowSegment;
constexpr long long kFlowSessions = 12;
// "GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n", each session's request
constexpr long long kFlowRequestHeadBytes = 37;
// "HTTP/1.1 200 OK\r\nContent-Length: 14600\r\n\r\n", each session's answer
constexpr long long kFlowAnswerHeadBytes = 42;
// "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", the answer to a session by duration
constexpr long long kOpenAnswerHeadBytes = 38;

// What a GET flow's client received and its server sent by a moment: the
// bodies, and the answers' heads that arrived or left.
long long ReceivedByClient(const sim::FlowCounters& carried, long long answerHeadBytes)
{
    return carried.bytes + carried.answersReceived * answerHeadBytes;
}

long long SentByServer(const sim::FlowCounters& carried, long long answerHeadBytes)
{
    return carried.sentBytes + carried.answersSent * answerHeadBytes;
}

class MultiFlow : public SimTest {
protected:
    explicit MultiFlow(sim::Profile profile = sim::Profile::Modern) : SimTest({.server = ManualClockConfig(profile)}) {}

    BurstmillPort* Host(const std::string& mac, const std::string& address)
    {
        BurstmillPort* port = Port("trunk-1-2");
        port->Layer2EthIISet()->AddressSet(mac);
        port->Layer3IPv4Set()->IpSet(address);
        return port;
    }

    void SetUp() override
    {
        sim.withState([](sim::SimState& state) { state.traffic().setLink(sim::LinkImpairment{kFlowMs, 0, 0, 0}); });
        client = Host("00:00:5e:00:53:a1", "10.0.0.1/24")->ProtocolHttpMultiClientAdd();
        server = Host("00:00:5e:00:53:b2", "10.0.0.2/24")->ProtocolHttpMultiServerAdd();
        server->Start();
        client->RemoteAddressSet("10.0.0.2");
        client->RemotePortSet(80);
        client->SessionSizeSet(kFlowSessionSize);
        client->SizeSet(kFlowSessions * kFlowSessionSize);
        client->MaximumConcurrentRequestsSet(3);
    }

    // What the engine's flow carried by now, its share of the line brought up to the clock.
    sim::FlowCounters Carried()
    {
        const auto id = client->getRemoteId();
        return sim.withState([&](sim::SimState& state) {
            sim::SettleHttpLines(state);
            return state.objects().get<sim::HttpMultiClientObject>(id).flow->countersAt(state.clock().nowNs());
        });
    }

    long long Now()
    {
        return sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
    }

    // When the flow began and ended.
    std::pair<long long, long long> Span()
    {
        const auto id = client->getRemoteId();
        return sim.withState([&](sim::SimState& state) {
            sim::SettleHttpLines(state);
            const sim::HttpFlow& flow = *state.objects().get<sim::HttpMultiClientObject>(id).flow;
            return std::make_pair(flow.beginNs(), *flow.endNs());
        });
    }

    HTTPMultiClient* client = nullptr;
    HTTPMultiServer* server = nullptr;
};

class HTTPMultiResultTest : public MultiFlow {};

TEST_F(HTTPMultiResultTest, BothEndsOfAFinishedFlowCountWhatTheEngineCarried)
{
    client->Start();
    sim.advanceClock(2000 * kFlowMs);
    const sim::FlowCounters carried = Carried();
    const auto [begin, end] = Span();
    ASSERT_EQ(carried.bytes, kFlowSessions * kFlowSessionSize);

    HTTPMultiResultSnapshot* atClient = client->ResultGet();
    HTTPMultiResultSnapshot* atServer = server->ResultGet();
    EXPECT_TRUE(atClient->FinishedGet());
    EXPECT_FALSE(atServer->FinishedGet());
    // Each session's answer came with its head. The client closed its
    // sessions once the total was carried: the fourteenth had begun, but its
    // request's head had not gone out yet. The server sent nothing that would
    // reach the client after that: of the two sessions cut short, no more
    // than the total.
    EXPECT_EQ(carried.connections, 14);
    EXPECT_EQ(carried.requestsSent, 13);
    EXPECT_EQ(carried.requestsReceived, 13);
    EXPECT_EQ(carried.answersSent, 13);
    EXPECT_EQ(carried.answersReceived, 13);
    EXPECT_EQ(carried.sentBytes, carried.bytes);
    EXPECT_EQ(carried.sentSegments, carried.dataSegments);
    EXPECT_EQ(atClient->RxByteCountGet(), ReceivedByClient(carried, kFlowAnswerHeadBytes));
    EXPECT_EQ(atServer->TxByteCountGet(), SentByServer(carried, kFlowAnswerHeadBytes));
    // Each session's request went the other way.
    EXPECT_EQ(atClient->TxByteCountGet(), carried.requestsSent * kFlowRequestHeadBytes);
    EXPECT_EQ(atServer->RxByteCountGet(), atClient->TxByteCountGet());
    // TCP counts each connection's handshake and closing exchange and one
    // acknowledgement per body segment received besides, as a single
    // request's TCP view: fourteen SYNs, of which the server answered the
    // thirteen whose SYN-ACK came back before the client closed, so thirteen
    // sessions closed with a FIN each way and the client's last ACK. On a
    // clean link what one end sent is what the other received.
    constexpr long long kHandshakes = 14;
    constexpr long long kClosed = 13;
    EXPECT_EQ(atClient->TcpTxSegmentCountGet(),
              carried.requestsSent + kHandshakes + carried.dataSegments + 2 * kClosed);
    EXPECT_EQ(atClient->TcpTxByteCountGet(),
              atClient->TxByteCountGet() + atClient->TcpTxSegmentCountGet() * 20 + kHandshakes * 12);
    EXPECT_EQ(atServer->TcpRxSegmentCountGet(), atClient->TcpTxSegmentCountGet());
    EXPECT_EQ(atServer->TcpRxByteCountGet(), atClient->TcpTxByteCountGet());
    EXPECT_EQ(atClient->TcpRxSegmentCountGet(),
              carried.dataSegments + carried.answersReceived + (kHandshakes - 1) + kClosed);
    EXPECT_EQ(atClient->TcpRxByteCountGet(),
              atClient->RxByteCountGet() + atClient->TcpRxSegmentCountGet() * 20 + (kHandshakes - 1) * 12);
    EXPECT_EQ(atServer->TcpTxSegmentCountGet(),
              carried.sentSegments + carried.retransmissions + carried.answersSent + (kHandshakes - 1) + kClosed);
    EXPECT_EQ(atServer->TxByteCountGet(), atClient->RxByteCountGet());
    EXPECT_EQ(atServer->TcpTxSegmentCountGet(), atClient->TcpRxSegmentCountGet());
    EXPECT_EQ(atServer->TcpTxByteCountGet(), atClient->TcpRxByteCountGet());
    // The sessions still running when the total was carried end with it.
    EXPECT_EQ(atClient->SessionsFinishedGet(), carried.sessionsCompleted);
    EXPECT_GE(carried.sessionsCompleted, kFlowSessions);
    EXPECT_EQ(atServer->SessionsFinishedGet(), carried.sessionsCompleted);
    EXPECT_EQ(atClient->ConnectionsAttemptedGet(), carried.connections);
    EXPECT_EQ(atClient->ConnectionsRefusedGet(), 0);
    EXPECT_EQ(atClient->RoundTripTimeAverageGet(-1), 2 * kFlowMs + kWireRoundTripNs);
    // Times, durations and speeds from what each end sent and received, on
    // the server's clock: the first SYN leaves once the address is resolved
    // (2 ms), its SYN-ACK is back 2 ms later; the first request's head leaves
    // then and its answer's head is back 2 ms after, both heads taking their
    // time on the wire (two slots sharing it by then); the last body segment
    // arrives as the flow ends, the server's last FIN 2 ms later.
    constexpr long long kFirstHeadsNs = (kFlowRequestHeadBytes + 78 + kFlowAnswerHeadBytes + 78) * 8 * 2;
    EXPECT_EQ(atClient->TcpTxTimestampFirstGet(-1), begin + 2 * kFlowMs);
    EXPECT_EQ(atServer->TcpRxTimestampFirstGet(-1), begin + 3 * kFlowMs);
    EXPECT_EQ(atServer->TcpTxTimestampFirstGet(-1), begin + 3 * kFlowMs);
    EXPECT_EQ(atClient->TcpRxTimestampFirstGet(-1), begin + 4 * kFlowMs);
    EXPECT_EQ(atClient->RxTimestampFirstGet(-1), begin + 6 * kFlowMs + kFirstHeadsNs);
    EXPECT_EQ(atClient->RxTimestampLastGet(-1), end);
    EXPECT_EQ(atClient->TcpRxTimestampLastGet(-1), end + 2 * kFlowMs);
    EXPECT_EQ(atClient->RxSpeedGet().ByteRateGet(),
              DataRate(DataSize(atClient->RxByteCountGet()), Duration(end - begin - 6 * kFlowMs - kFirstHeadsNs))
                  .ByteRateGet());
    EXPECT_EQ(atClient->TcpRxSpeedGet().ByteRateGet(),
              DataRate(DataSize(atClient->TcpRxByteCountGet()), Duration(end - begin - 2 * kFlowMs)).ByteRateGet());
    EXPECT_EQ(atClient->TxTimestampFirstGet(-7), carried.firstRequestSentNs);
    EXPECT_EQ(atClient->TxTimestampLastGet(-7), carried.lastRequestSentNs);
    EXPECT_EQ(atClient->TcpTxTimestampLastGet(-7), end + 2 * kFlowMs);
    // The server answers what reached it; the client receives a one-way trip later.
    EXPECT_GE(atServer->TxTimestampFirstGet(-1), atServer->RxTimestampFirstGet(-1));
    EXPECT_EQ(atClient->RxTimestampFirstGet(-1), atServer->TxTimestampFirstGet(-1) + kFlowMs);
    EXPECT_EQ(atClient->DebugCountersGetByName("RxBytes"), atClient->RxByteCountGet());
    const std::vector<std::string> names = atClient->DebugCountersNamesGet();
    EXPECT_NE(std::find(names.begin(), names.end(), "State_Established"), names.end());
    EXPECT_THROW(atClient->DebugCountersGetByName("rxbytes"), PrivateExceptions::CounterUnavailable);
}

// A flow that claims 2^31 - 1 concurrent sessions is counted in closed form:
// its results come back at once and agree, session for session, with what the
// engine carried.
TEST_F(HTTPMultiResultTest, AFlowOfBillionsOfSessionsIsCountedExactly)
{
    constexpr int kSlots = std::numeric_limits<int>::max();
    // Sessions by duration: so many slots share the line that each gets no
    // segment through in these seconds, and their sessions end all the same.
    client->SessionSizeSet(0);
    client->SessionDurationSet(4 * kFlowMs);
    client->SizeSet(0);
    client->DurationSet(10'000 * kFlowMs);
    client->MaximumConcurrentRequestsSet(kSlots);
    client->MaximumConcurrentConnectionAttemptsSet(kSlots);
    client->SamplingIntervalDurationSet(1'000 * kFlowMs);
    client->Start();
    sim.advanceClock(20'000 * kFlowMs);
    const sim::FlowCounters carried = Carried();
    ASSERT_GT(carried.sessionsCompleted, 1000LL * kSlots);
    EXPECT_EQ(carried.sessionsCompleted % kSlots, 0);

    HTTPMultiResultSnapshot* atClient = client->ResultGet();
    HTTPMultiResultSnapshot* atServer = server->ResultGet();
    EXPECT_EQ(atClient->SessionsFinishedGet(), carried.sessionsCompleted);
    EXPECT_EQ(atClient->ConnectionsAttemptedGet(), carried.connections);
    EXPECT_EQ(atClient->RxByteCountGet(), ReceivedByClient(carried, kOpenAnswerHeadBytes));
    EXPECT_EQ(atServer->TxByteCountGet(), SentByServer(carried, kOpenAnswerHeadBytes));
    EXPECT_EQ(atServer->SessionsFinishedGet(), carried.sessionsCompleted);
    HTTPMultiResultHistory* history = client->ResultHistoryGet();
    ASSERT_GT(history->IntervalLengthGet(), 0u);
    long long sessions = 0;
    for (HTTPMultiResultData* sample : history->IntervalGet()) {
        sessions += sample->SessionsFinishedGet();
    }
    EXPECT_EQ(sessions, history->CumulativeLatestGet()->SessionsFinishedGet());
    EXPECT_EQ(history->CumulativeLatestGet()->SessionsFinishedGet(), carried.sessionsCompleted);
}

// A server stopped under a running flow keeps what it carried until then and
// reports itself finished; the flow's later attempts towards the refusing
// host are the client's alone, and none of them is established: the client's
// history, read while they are refused one after the other, goes on adding up.
TEST_F(HTTPMultiResultTest, AServerStoppedUnderAFlowKeepsWhatItCarried)
{
    client->SizeSet(0);
    client->DurationSet(5000 * kFlowMs);
    client->SamplingIntervalDurationSet(5 * kFlowMs);
    client->Start();
    sim.advanceClock(50 * kFlowMs);
    const sim::FlowCounters carried = Carried();
    ASSERT_GT(carried.bytes, 0);
    server->Stop();
    // The first slot tries again at once, and waits a round trip for its refusal.
    sim.advanceClock(kFlowMs);
    HTTPMultiResultSnapshot* refusing = client->ResultGet();
    EXPECT_EQ(refusing->DebugCountersGetByName("State_SynSent"), 1);
    EXPECT_EQ(refusing->DebugCountersGetByName("State_Established"), 0);
    EXPECT_EQ(refusing->DebugCountersGetByName("SessionsActive"), 0);
    EXPECT_EQ(refusing->ConnectionsEstablishedGet(), carried.connections);
    HTTPMultiResultHistory* history = client->ResultHistoryGet();
    for (int step = 0; step < 10; ++step) {
        sim.advanceClock(10 * kFlowMs);
        ASSERT_NO_THROW(history->Refresh());
    }
    long long established = 0;
    for (HTTPMultiResultData* sample : history->IntervalGet()) {
        established += sample->ConnectionsEstablishedGet();
    }
    EXPECT_EQ(established, carried.connections);
    EXPECT_EQ(history->CumulativeLatestGet()->ConnectionsEstablishedGet(), carried.connections);

    HTTPMultiResultSnapshot* atServer = server->ResultGet();
    HTTPMultiResultSnapshot* atClient = client->ResultGet();
    EXPECT_TRUE(atServer->FinishedGet());
    EXPECT_EQ(atServer->TxByteCountGet(), SentByServer(carried, kFlowAnswerHeadBytes));
    EXPECT_EQ(atClient->RxByteCountGet(), ReceivedByClient(carried, kFlowAnswerHeadBytes));
    EXPECT_EQ(atServer->ConnectionsAttemptedGet(), carried.connections);
    EXPECT_GT(atClient->ConnectionsAttemptedGet(), carried.connections);
    EXPECT_EQ(atClient->SessionsAbortedGet(), carried.sessionsActive);
    EXPECT_EQ(atServer->SessionsAbortedGet(), carried.sessionsActive);
    EXPECT_EQ(atClient->ConnectionsEstablishedGet(), carried.connections);
}

// Read at uneven moments while the flow runs and after: every interval is
// held once, and they add up to the latest cumulative sample on both ends.
TEST_F(HTTPMultiResultTest, HistoryIntervalsAddUpToTheCumulativeValuesHoweverOftenRead)
{
    client->SamplingIntervalDurationSet(5 * kFlowMs);
    server->SamplingIntervalDurationSet(5 * kFlowMs);
    client->Start();
    HTTPMultiResultHistory* atClient = client->ResultHistoryGet();
    HTTPMultiResultHistory* atServer = server->ResultHistoryGet();
    for (long long step : {3, 1, 7, 11, 2, 40, 500, 1500}) {
        sim.advanceClock(step * kFlowMs);
        atClient->Refresh();
        if (step > 5) {
            atServer->Refresh();
        }
    }
    const sim::FlowCounters carried = Carried();
    ASSERT_EQ(carried.bytes, kFlowSessions * kFlowSessionSize);
    // The client sent the requests' heads and received the answers'; the
    // server received the former and sent the latter.
    const long long clientHeads =
        carried.requestsSent * kFlowRequestHeadBytes + carried.answersReceived * kFlowAnswerHeadBytes;
    const long long serverHeads =
        carried.requestsReceived * kFlowRequestHeadBytes + carried.answersSent * kFlowAnswerHeadBytes;
    for (HTTPMultiResultHistory* history : {atClient, atServer}) {
        long long bytes = 0;
        long long sessions = 0;
        long long segments = 0;
        for (HTTPMultiResultData* sample : history->IntervalGet()) {
            bytes += sample->RxByteCountGet() + sample->TxByteCountGet();
            sessions += sample->SessionsFinishedGet();
            segments += sample->TcpRxSegmentCountGet() + sample->TcpTxSegmentCountGet();
            EXPECT_EQ(sample->IntervalDurationGet(), 5 * kFlowMs);
        }
        HTTPMultiResultData* latest = history->CumulativeLatestGet();
        // The client received the total; the server sent what it sent until it learned of the end.
        EXPECT_EQ(bytes, history == atClient ? carried.bytes + clientHeads : carried.sentBytes + serverHeads);
        EXPECT_EQ(latest->RxByteCountGet() + latest->TxByteCountGet(), bytes);
        EXPECT_EQ(latest->SessionsFinishedGet(), sessions);
        EXPECT_EQ(latest->TcpRxSegmentCountGet() + latest->TcpTxSegmentCountGet(), segments);
        EXPECT_EQ(history->IntervalLengthGet(), history->CumulativeLengthGet());
    }
    EXPECT_EQ(atClient->SamplingIntervalDurationGet(), 5 * kFlowMs);
}

// The server hands each closed interval over once and never the running one:
// a read within an interval brings nothing new, and the latest interval is
// the newest closed one.
TEST_F(HTTPMultiResultTest, TheLatestIntervalIsTheNewestClosedOneAndEachComesOnce)
{
    client->SizeSet(0);
    client->DurationSet(5000 * kFlowMs);
    client->SamplingIntervalDurationSet(5 * kFlowMs);
    client->Start();
    const long long begin = Span().first;
    HTTPMultiResultHistory* history = client->ResultHistoryGet();
    ASSERT_EQ(history->IntervalLengthGet(), 0u);
    try {
        history->IntervalLatestGet();
        ADD_FAILURE() << "an empty interval list has a latest sample";
    } catch (const PrivateExceptions::OutOfRange& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), "");
    }

    sim.advanceClock(begin + 12 * kFlowMs - Now());
    history->Refresh();
    ASSERT_EQ(history->IntervalLengthGet(), 2u);
    EXPECT_EQ(history->IntervalLatestGet(), history->IntervalGetByIndex(1));
    EXPECT_EQ(history->IntervalLatestGet()->TimestampGet(), begin + 10 * kFlowMs);
    EXPECT_EQ(history->CumulativeLatestGet()->TimestampGet(), begin + 10 * kFlowMs);

    sim.advanceClock(2 * kFlowMs);
    history->Refresh();
    EXPECT_EQ(history->IntervalLengthGet(), 2u);
    EXPECT_EQ(history->CumulativeLengthGet(), 2u);
    sim.advanceClock(kFlowMs);
    history->Refresh();
    ASSERT_EQ(history->IntervalLengthGet(), 3u);
    EXPECT_EQ(history->IntervalLatestGet()->TimestampGet(), begin + 15 * kFlowMs);
    long long bytes = 0;
    for (HTTPMultiResultData* sample : history->IntervalGet()) {
        bytes += sample->RxByteCountGet();
    }
    EXPECT_EQ(bytes, history->CumulativeLatestGet()->RxByteCountGet());
    for (const auto& lookup : {std::function<void()>([&] { history->IntervalGetByIndex(3); }),
                               std::function<void()>([&] { history->CumulativeGetByTime(begin + kFlowMs); })}) {
        try {
            lookup();
            ADD_FAILURE() << "found a sample that is not there";
        } catch (const PrivateExceptions::OutOfRange& error) {
            EXPECT_EQ(error.GetAdditionalInfo(), "");
        }
    }
}

// Every sample received is kept as it came: one that repeats a time is held
// twice, and a lookup by time finds the earlier.
TEST_F(HTTPMultiResultTest, ASampleReceivedTwiceIsHeldTwice)
{
    HTTPMultiResultHistory* history = client->ResultHistoryGet();
    history->Clear();
    namespace Multi = Korbalux::Communication::HTTP::MultiClient;
    const auto sample = [](long long stampNs, long long bytes) {
        Multi::Counters counters;
        counters[Multi::CounterId::Timestamp] = stampNs;
        counters[Multi::CounterId::RxBytes] = bytes;
        return counters;
    };
    history->AcceptResult(Multi::History(100, {sample(10, 1), sample(10, 2)}, {sample(10, 3)}));
    history->AcceptResult(Multi::History(200, {sample(10, 4)}, {sample(10, 5)}));
    ASSERT_EQ(history->IntervalLengthGet(), 3u);
    ASSERT_EQ(history->CumulativeLengthGet(), 2u);
    EXPECT_EQ(history->IntervalLatestGet()->RxByteCountGet(), 4);
    EXPECT_EQ(history->IntervalGetByTime(10)->RxByteCountGet(), 1);
    EXPECT_EQ(history->CumulativeLatestGet()->RxByteCountGet(), 5);
    EXPECT_EQ(history->RefreshTimestampGet(), 200);
}

std::vector<std::string> KeysOf(const MetaData& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, getter] : object.GetAttributeGetters()) {
        keys.push_back(key);
    }
    return keys;
}

// Each multi-session class describes itself with its own keys; the history's
// time of the server's clock prints as decimal nanoseconds.
TEST_F(HTTPMultiResultTest, EachMultiSessionClassDescribesItselfWithItsOwnKeys)
{
    client->SamplingIntervalDurationSet(5 * kFlowMs);
    client->Start();
    sim.advanceClock(20 * kFlowMs);
    HTTPMultiResultHistory* history = client->ResultHistoryGet();
    ASSERT_GT(history->IntervalLengthGet(), 0u);
    std::vector<std::string> counterKeys = {"RxByteCount",
                                            "TxByteCount",
                                            "RxSpeed",
                                            "TxSpeed",
                                            "ConnectionsAttempted",
                                            "ConnectionsEstablished",
                                            "ConnectionsAborted",
                                            "ConnectionsRefused",
                                            "SessionsFinished",
                                            "SessionsAborted",
                                            "SessionsResetByPeer"};
    std::sort(counterKeys.begin(), counterKeys.end());
    EXPECT_EQ(KeysOf(*client->ResultGet()), counterKeys);
    EXPECT_EQ(KeysOf(*history->IntervalLatestGet()), counterKeys);
    EXPECT_EQ(KeysOf(*history), std::vector<std::string>{"RefreshTimestamp"});
    EXPECT_EQ(history->GetAttributeGetters().at("RefreshTimestamp")(), std::to_string(history->RefreshTimestampGet()));
    EXPECT_EQ(KeysOf(*client),
              (std::vector<std::string>{"CumulativeConnectionLimit", "Duration", "NumberOfConnections", "RemoteAddress",
                                        "RemotePort", "SessionDuration", "SessionSize", "Size"}));
    EXPECT_EQ(KeysOf(*server), (std::vector<std::string>{"Port", "Status"}));
}

// One record more or fewer than snapshots asked: none of them takes anything.
TEST_F(HTTPMultiResultTest, ABatchedReplyWithTheWrongRecordCountUpdatesNothing)
{
    client->Start();
    HTTPMultiClient* second = Port("trunk-1-2")->ProtocolHttpMultiClientAdd();
    std::vector<AbstractRefreshableResult*> snapshots{client->ResultGet(), second->ResultGet()};
    const long long bytes = client->ResultGet()->RxByteCountGet();
    sim.advanceClock(100 * kFlowMs);
    for (int delta : {-1, 1}) {
        SCOPED_TRACE(delta);
        sim.addFault(sim::Fault::BatchRecords("HTTP.MultiClient.GetCumulativeSnapshot/Batch", delta));
        EXPECT_THROW(
            {
                for (auto& pending : Detail::RefreshResults(client->getClient(), snapshots)) {
                    pending->AcceptResults();
                }
            },
            TechnicalError);
        EXPECT_EQ(client->ResultGet()->RxByteCountGet(), bytes);
    }
}

// A map whose id and value lists differ is refused and changes nothing; a
// record without a counter no longer reports it, whatever an earlier one held.
TEST_F(HTTPMultiResultTest, DebugCountersFollowTheLatestRecordAndMismatchedMapsAreRefused)
{
    HTTPMultiResultSnapshot* snapshot = client->ResultGet();
    EXPECT_EQ(snapshot->DebugCountersGetByName("State_Closing"), 0);
    const long long before = snapshot->RefreshTimestampGet();
    EXPECT_GT(before, 0);

    using Ids = std::vector<std::int32_t>;
    using Values = std::vector<long long>;
    sim.addFault(sim::Fault::Code("HTTP.MultiClient.GetCumulativeSnapshot", 100,
                                  Korbalux::RPC::Pack(std::make_tuple(Ids{200, 250}, Values{5}))));
    EXPECT_THROW(snapshot->Refresh(), TechnicalError);
    EXPECT_EQ(snapshot->RefreshTimestampGet(), before);
    EXPECT_EQ(snapshot->RxByteCountGet(), 0);

    sim.addFault(sim::Fault::Code("HTTP.MultiClient.GetCumulativeSnapshot", 100,
                                  Korbalux::RPC::Pack(std::make_tuple(Ids{200, 9999}, Values{5, 6}))));
    snapshot->Refresh();
    EXPECT_EQ(snapshot->DebugCountersNamesGet(), (std::vector<std::string>{"RxBytes", "CounterId(9999)"}));
    EXPECT_EQ(snapshot->DebugCountersGetByName("CounterId(9999)"), 6);
    EXPECT_THROW(snapshot->DebugCountersGetByName("State_Closing"), PrivateExceptions::CounterUnavailable);
    EXPECT_THROW(snapshot->TxByteCountGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_GE(snapshot->RefreshTimestampGet(), before);
}

// A record that cannot be true is refused as a reply to the command that
// fetched it: a server's snapshot or history names the server's command.
TEST_F(HTTPMultiResultTest, AnImpossibleRecordIsRefusedAsAReplyToTheCommandThatFetchedIt)
{
    using Korbalux::Communication::HTTP::MultiClient::CounterId;
    Korbalux::Communication::HTTP::MultiClient::Counters counters;
    counters[CounterId::RxBytes] = -148;
    Korbalux::Communication::HTTP::MultiClient::History history;
    history.refreshTimestamp = 1;
    history.interval.push_back(counters);
    const auto snapshotRecord = Korbalux::RPC::Pack(counters);
    using Korbalux::RPC::Pack;
    const auto historyRecord = Pack(history);
    AbstractRefreshableResult* clientHistory = client->ResultHistoryGet();
    AbstractRefreshableResult* serverSnapshot = server->ResultGet();
    AbstractRefreshableResult* serverHistory = server->ResultHistoryGet();
    struct Row {
        std::string command;
        AbstractRefreshableResult* result;
        const Korbalux::RPC::RecursiveAttribute& record;
        std::string problem;
    };
    const Row rows[] = {
        {"HTTP.MultiClient.GetHistory", clientHistory, historyRecord, "interval sample 0: RxBytes -148, negative"},
        {"HTTP.MultiServer.GetCumulativeSnapshot", serverSnapshot, snapshotRecord, "RxBytes -148, negative"},
        {"HTTP.MultiServer.GetHistory", serverHistory, historyRecord, "interval sample 0: RxBytes -148, negative"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        sim.addFault(sim::Fault::Code(row.command, 100, row.record));
        try {
            row.result->Refresh();
            ADD_FAILURE() << "accepted";
        } catch (const TechnicalError& error) {
            EXPECT_EQ(error.getMessage(), "Technical error: Malformed reply to " + row.command + ": " + row.problem);
        }
    }
}

// A modern server answers each kind of result in one batched request; one
// without the batched forms gets a single request per object, in order.
class HTTPMultiResultBatchTest : public MultiFlow, public ::testing::WithParamInterface<sim::Profile> {
protected:
    HTTPMultiResultBatchTest() : MultiFlow(GetParam()) {}
};

TEST_P(HTTPMultiResultBatchTest, ClientsAndServersRefreshInABatchOfTheirOwnKindOrOneByOne)
{
    client->SamplingIntervalDurationSet(10 * kFlowMs);
    client->Start();
    HTTPMultiClient* second = Port("trunk-1-2")->ProtocolHttpMultiClientAdd();
    std::vector<AbstractRefreshableResult*> results{client->ResultGet(), server->ResultGet(), second->ResultGet(),
                                                    client->ResultHistoryGet(), server->ResultHistoryGet()};
    sim.advanceClock(2000 * kFlowMs);
    Sync();
    sim.clearJournal();
    for (auto& pending : Detail::RefreshResults(client->getClient(), results)) {
        pending->AcceptResults();
    }
    Sync();
    const bool batched = GetParam() == sim::Profile::Modern;
    for (const char* command : {"HTTP.MultiClient.GetCumulativeSnapshot", "HTTP.MultiServer.GetCumulativeSnapshot",
                                "HTTP.MultiClient.GetHistory", "HTTP.MultiServer.GetHistory"}) {
        SCOPED_TRACE(command);
        const std::size_t objects = std::string(command) == "HTTP.MultiClient.GetCumulativeSnapshot" ? 2u : 1u;
        EXPECT_EQ(journal().count(std::string(command) + "/Batch"), batched ? 1u : 0u);
        EXPECT_EQ(journal().count(command), batched ? 0u : objects);
    }
    const sim::FlowCounters carried = Carried();
    EXPECT_EQ(client->ResultGet()->RxByteCountGet(), ReceivedByClient(carried, kFlowAnswerHeadBytes));
    EXPECT_EQ(server->ResultGet()->TxByteCountGet(), SentByServer(carried, kFlowAnswerHeadBytes));
    EXPECT_EQ(client->ResultHistoryGet()->CumulativeLatestGet()->RxByteCountGet(),
              ReceivedByClient(carried, kFlowAnswerHeadBytes));
    EXPECT_EQ(server->ResultHistoryGet()->CumulativeLatestGet()->TxByteCountGet(),
              SentByServer(carried, kFlowAnswerHeadBytes));
    EXPECT_EQ(second->ResultGet()->RxByteCountGet(), 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, HTTPMultiResultBatchTest,
                         ::testing::Values(sim::Profile::Modern, sim::Profile::Legacy));

} // namespace
} // namespace API::Testing
