// Raw packet captures against the simulated network on the manual clock: the
// filter selects exactly one of two streams, frames are downloaded once and in
// parts, saved pcap files read back by tshark hold the same frames, and the
// failure paths (unwritable file, a server that answers no frames) end cleanly.

#include "api/capture/CaptureRawPacket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/capture/CaptureResultSnapshot.h"
#include "api/capture/CapturedFrame.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "communication/commands/Capture.h"
#include "rpc/CompositePacking.h"
#include "rpc/ReplyWait.h"
#include "sim/Fault.h"
#include "sim/SimState.h"
#include "sim/capture/CaptureObject.h"
#include "api/capture/CaptureFrameFetch.h"
#include "tests/api/capture/CaptureFiles.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

using CaptureTestSupport::ScratchFolder;
using CaptureTestSupport::TsharkRead;

namespace CaptureWire = Wire::Capture;
// Run turns this into clock time: 30 frames need 150,000 ns of simulated time to go out.
constexpr long long kCaptureGapNs = 5000;

// Puts captures on the receiver and streams on the sender, with the simulated clock moved by hand.
// A test adds its captures and streams, starts the captures, and calls Run, which starts the ports
// and moves the clock far enough for the frames to arrive.
class CaptureRawPacketTest : public SenderReceiver {
protected:
    // The configuration can be passed in so that the batch tests below can choose a server
    // profile; it is needed here because the simulator is built with it.
    explicit CaptureRawPacketTest(sim::SimConfig config = ManualClockConfig()) : SenderReceiver(std::move(config)) {}

    // `count` UDP frames to 1.1.1.<host> on the receiver's MAC, one every kCaptureGapNs.
    Stream* UdpStreamTo(int host, long long count)
    {
        // The frame is built as hex text, two digits a byte, starting with the receiver's MAC
        // without its colons.
        std::string hex;
        for (char c : MacOf(receiver)) {
            if (c != ':') {
                hex += c;
            }
        }
        // The headers take 72 digits, so 120 leaves room. `host` is printed with %02x and has to
        // stay within 0 to 255: a third digit would shift everything after it.
        char headers[120];
        std::snprintf(headers, sizeof(headers), "%s%s%04x%s%s%02x%04x%04x%04x%s", "00005e0053aa0800", "4500", 50,
                      "0000000040110000c0000201", "010101", host, 4096, 4096, 30, "0000");
        hex += headers;
        // Zeros fill the frame to 64 bytes: 12 MAC digits and 72 header digits make 84, so 44 are
        // added to reach 128. The size is unsigned, so headers longer than 128 digits would make
        // the subtraction wrap.
        hex += std::string(2 * 64 - hex.size(), '0');
        Stream* stream = SimFixture::AddStream(*sender);
        stream->FrameAdd()->BytesSet(hex);
        stream->NumberOfFramesSet(count);
        stream->InterFrameGapSet(kCaptureGapNs);
        return stream;
    }

    // `count` is that of the longest stream, as streams send side by side. The ten extra gaps give
    // the last frames time to arrive: Run(30) moves the clock by 40 * 5000 = 200,000 ns.
    void Run(long long count)
    {
        StartPorts();
        sim.advanceClock((count + 10) * kCaptureGapNs);
    }

    // As ResultsRefresh does for one connection: every request out, then the replies.
    static void RefreshTogether(const std::vector<AbstractRefreshableResult*>& results)
    {
        // The connection is taken from the first result, so the list must not be empty and its
        // results must belong to one server.
        std::vector<std::shared_ptr<AbstractAsyncResult>> pending =
            Detail::RefreshResults(results.front()->ConnectionGet(), results);
        // Replies are accepted from the last request to the first. An error from AcceptResults
        // leaves the loop at once and reaches the test, with the entries before it not accepted.
        for (auto entry = pending.rbegin(); entry != pending.rend(); ++entry) {
            (*entry)->AcceptResults();
        }
    }

    long long Now()
    {
        // The manual clock stands still between two Run calls, so a refresh's timestamp can be
        // compared with this for equality.
        return sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
    }

    // Gives a timestamp as tshark prints it, with nine decimals in both formats.
    static std::string Epoch(long long timestampNs, bool nano)
    {
        char text[40];
        // Without `nano`, dividing by 1000 and multiplying again cuts the last three digits, as a
        // microsecond file does: 1,234,567,891 ns gives 1.234567891 with it and 1.234567000
        // without.
        std::snprintf(text, sizeof(text), "%lld.%09lld", timestampNs / 1'000'000'000,
                      nano ? timestampNs % 1'000'000'000 : timestampNs % 1'000'000'000 / 1000 * 1000);
        return text;
    }
};

TEST_F(CaptureRawPacketTest, AddingSendsAddThenTheEmptyFilterAndNamesTheServerFile)
{
    // Drops the requests of the fixture's own setup, so the list below can be compared as a whole.
    sim.clearJournal();
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    // Comparing the full list also shows that adding a capture sends nothing else.
    EXPECT_EQ(journal().names(),
              (std::vector<std::string>{WireName<CaptureWire::Add>(), WireName<CaptureWire::SetFilter>()}));
    EXPECT_EQ(std::get<1>(journal().last<CaptureWire::SetFilter>()), "");
    EXPECT_EQ(capture->FilterGet(), "");
    EXPECT_EQ(capture->FileNameRemoteGet(), "Capture_" + capture->getRemoteId().toString() + ".out");
    EXPECT_EQ(receiver->RxCaptureBasicGet(), (std::vector<CaptureRawPacket*>{capture}));
}

TEST_F(CaptureRawPacketTest, ARefusedFilterKeepsThePreviousOne)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    // An accepted filter comes first, so that falling back to it can be told from falling back to
    // the initial one.
    capture->FilterSet("udp");
    EXPECT_ANY_THROW(capture->FilterSet("this is no filter"));
    EXPECT_EQ(capture->FilterGet(), "udp");
}

TEST_F(CaptureRawPacketTest, AFilteredCaptureHoldsExactlyTheFramesOfItsStreamInArrivalOrder)
{
    // Two captures see the same traffic: the filtered one is tested, the other proves that the
    // second stream arrived as well.
    CaptureRawPacket* wanted = receiver->RxCaptureBasicAdd();
    CaptureRawPacket* everything = receiver->RxCaptureBasicAdd();
    wanted->FilterSet("ip dst 1.1.1.2");
    Stream* stream = UdpStreamTo(2, 30);
    UdpStreamTo(3, 20);
    // Captures start before the ports, or the first frames would go by uncounted.
    wanted->Start();
    everything->Start();
    // 30 is the larger of the two counts and so covers the stream of 20 too.
    Run(30);

    CaptureResultSnapshot* result = wanted->ResultGet();
    // ASSERT, because the checks below mean nothing on a wrong number of frames.
    ASSERT_EQ(result->FramesGet().size(), 30u);
    EXPECT_EQ(result->PacketCountGet(), 30);
    EXPECT_EQ(result->ByteCountGet(), 30 * 64);
    EXPECT_EQ(result->ErrorCountGet(), 0);
    EXPECT_EQ(result->StateNameGet(), "active");
    const std::string sent = stream->FrameGet().at(0)->BytesGet();
    // Below any time on the clock, so the first frame passes even at time 0; after that the times
    // must strictly rise.
    long long previous = -1;
    for (CapturedFrame* frame : result->FramesGet()) {
        EXPECT_EQ(frame->BytesGet(), sent);
        EXPECT_GT(frame->TimestampGet(), previous);
        previous = frame->TimestampGet();
    }
    // 30 + 20 frames: those missing from the filtered capture did reach the port.
    EXPECT_EQ(everything->ResultGet()->FramesGet().size(), 50u);
    // Indexes run from 0 to 29, so 30 is the first one out of range.
    EXPECT_THROW(result->FramesGetByIndex(30), PrivateExceptions::OutOfRange);
}

TEST_F(CaptureRawPacketTest, FramesAreFetchedOnceInPartsOfAThousand)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 2500);
    Run(2500);
    sim.clearJournal();
    CaptureResultSnapshot* result = capture->ResultGet();
    // The status comes first because its packet count tells how many frames to ask for; 2500
    // frames then take three requests.
    EXPECT_EQ(journal().names(),
              (std::vector<std::string>{WireName<CaptureWire::GetStatus>(), WireName<CaptureWire::GetFrames>(),
                                        WireName<CaptureWire::GetFrames>(), WireName<CaptureWire::GetFrames>(),
                                        WireName<CaptureWire::GetStatus>()}));
    const auto parts = journal().calls<CaptureWire::GetFrames>();
    ASSERT_EQ(parts.size(), 3u);
    // The third part starts after two full ones, at 2000, and asks for the 500 that are left
    // rather than another thousand.
    EXPECT_EQ(std::get<1>(parts[2]), 2000);
    EXPECT_EQ(std::get<2>(parts[2]), 500);
    EXPECT_EQ(result->FramesGet().size(), 2500u);

    sim.clearJournal();
    // No new frames have arrived, so a second refresh must find nothing missing and ask for none.
    result->Refresh();
    EXPECT_EQ(journal().count<CaptureWire::GetFrames>(), 0u);
}

// The download keeps several requests outstanding, each counting on the one
// before coming back full; a short reply drops the replies behind it and asks
// again from where it ended, so that no frame is skipped or taken twice.
TEST_F(CaptureRawPacketTest, AShortReplyInTheMiddleIsFollowedByARequestFromWhereItEnded)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 2500);
    Run(2500);
    // Ten one-byte frames, easy to tell from the real ones by their length.
    const CaptureWire::CaptureResult tenFrames{77, std::vector<CaptureWire::FrameInfo>(10, {1, {0xAB}})};
    // after(1) lets the first frame request be answered normally, so the short reply meets the
    // second one, which asks from 1000.
    sim.addFault(sim::Fault::Code(WireName<CaptureWire::GetFrames>(), 100, CaptureWire::Pack(tenFrames)).after(1));
    sim.clearJournal();
    CaptureResultSnapshot* result = capture->ResultGet();

    std::vector<std::pair<long long, long long>> asked;
    for (const auto& call : journal().calls<CaptureWire::GetFrames>()) {
        asked.emplace_back(std::get<1>(call), std::get<2>(call));
    }
    // The second request ends at 1010 instead of 2000, so the reply to {2000, 500} is dropped.
    // Asking resumes at 1010 with a full thousand, then at 2010 with 2500 - 2010 = 490.
    EXPECT_EQ(asked, (std::vector<std::pair<long long, long long>>{
                         {0, 1000}, {1000, 1000}, {2000, 500}, {1010, 1000}, {2010, 490}}));
    const std::vector<CapturedFrame*> frames = result->FramesGet();
    ASSERT_EQ(frames.size(), 2500u);
    // Index 1009 holds the last of the ten prepared frames and 1010 the first real one after them,
    // which shows where the two meet.
    EXPECT_EQ(frames[1009]->LengthGet(), 1u);
    EXPECT_EQ(frames[1010]->LengthGet(), static_cast<std::size_t>(kFrameBytes));
    // The frames after the short reply are the server's from index 1010 on, in order.
    for (std::size_t n = 1011; n < frames.size(); ++n) {
        // The first pair compared is 1010 and 1011, both real; the prepared frames before them
        // carry a made-up time.
        ASSERT_GT(frames[n]->TimestampGet(), frames[n - 1]->TimestampGet()) << n;
    }
}

TEST_F(CaptureRawPacketTest, AskingForTheLargestCountGivesEveryFrameFromTheFirstIndex)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 5);
    Run(5);
    // Sent straight through the client, as a snapshot asks for a thousand at most. Index 2 plus
    // the largest count does not fit a long long, so the simulator must not add the two; frames 2,
    // 3 and 4 of the five come back.
    const CaptureWire::CaptureResult reply = capture->getClient().send<CaptureWire::GetFrames>(
        capture->getRemoteId(), 2LL, std::numeric_limits<long long>::max());
    EXPECT_EQ(reply.frames.size(), 3u);
}

TEST_F(CaptureRawPacketTest, AReplyWithoutFramesWhileFramesAreMissingEndsThatRefresh)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 5);
    Run(5);
    // The empty reply stays in force, so a download that kept asking for the missing frames would
    // never end.
    sim.addFault(
        sim::Fault::Code(WireName<CaptureWire::GetFrames>(), 100, CaptureWire::Pack(CaptureWire::CaptureResult{77, {}}))
            .times(sim::kUntilCleared));
    sim.clearJournal();
    CaptureResultSnapshot* result = capture->ResultGet();
    // Five missing frames fit one request, and the empty answer to it must not bring on another.
    EXPECT_EQ(journal().count<CaptureWire::GetFrames>(), 1u);
    EXPECT_TRUE(result->FramesGet().empty());
    // The counters come from the status request, which is answered normally, and stay right
    // although no frame was taken.
    EXPECT_EQ(result->PacketCountGet(), 5);
    // 77 is the time in the prepared reply: a reply without frames still dates the refresh.
    EXPECT_EQ(result->RefreshTimestampGet(), 77);
}

TEST_F(CaptureRawPacketTest, AReplyWithMoreFramesThanAskedForIsRefusedNamingTheCommand)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 5);
    Run(5);
    // One more than the five frames the capture holds and the download therefore asks for.
    const CaptureWire::CaptureResult sixFrames{77, std::vector<CaptureWire::FrameInfo>(6, {1, {0xAB}})};
    sim.addFault(sim::Fault::Code(WireName<CaptureWire::GetFrames>(), 100, CaptureWire::Pack(sixFrames)));
    try {
        capture->ResultGet();
        FAIL() << "no error";
    } catch (const TechnicalError& error) {
        // The text names the command and both counts, so that a misbehaving server can be told
        // from a fault in the library.
        EXPECT_EQ(error.getInfo(), "\"" + WireName<CaptureWire::GetFrames>() +
                                       "\": the server sent 6 frames, more than the 5 asked for");
    }
}

// A refresh's bound (CaptureRawPacket::RefreshLimitSet) with a limit a
// test can reach: the reply that crosses it is the last one asked for.
TEST_F(CaptureRawPacketTest, AFrameDownloadStopsOnceItsFramesReachTheLimit)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 2500);
    Run(2500);
    sim.clearJournal();
    long long taken = 0;
    // Calls the download directly, with a limit one byte below what a full reply brings, so the
    // first thousand frames already cross it.
    const Detail::FetchedFrames fetched = Detail::FetchCapturedFrames(
        capture->getClient(), capture->getRemoteId(), 0, 2500, Detail::MaxFramesPerRequest * kFrameBytes - 1,
        [&taken](const CaptureWire::FrameInfo&) { ++taken; });
    // Although requests are normally sent ahead, none may go out beyond the one that reaches the
    // limit.
    EXPECT_EQ(journal().count<CaptureWire::GetFrames>(), 1u);
    EXPECT_EQ(fetched.frames, Detail::MaxFramesPerRequest);
    // The reply that crosses the limit is handed over whole, not cut at the limit.
    EXPECT_EQ(taken, Detail::MaxFramesPerRequest);
    EXPECT_EQ(fetched.bytes, Detail::MaxFramesPerRequest * kFrameBytes);
    EXPECT_TRUE(fetched.limited);
}

// A server that claims 2^40 frames and answers every frame request in full:
// each refresh stops at the capture's limit, keeps what it took, says so, and
// the next one goes on from there.
TEST_F(CaptureRawPacketTest, ARefreshStopsAtTheCapturesLimitKeepsWhatItTookAndSaysSo)
{
    constexpr long long claimed = 1LL << 40;
    constexpr long long frameBytes = 100;
    // A reply brings 1000 * 100 = 100,000 bytes, so two stay below this limit of 250,000 and the
    // third crosses it, with 3000 frames held.
    constexpr long long limitBytes = 2500 * frameBytes;
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    // Read before it is changed, to pin the default a new capture starts with.
    EXPECT_EQ(capture->RefreshLimitGet(), CaptureResultSnapshot::DefaultRefreshLimitBytes);
    capture->RefreshLimitSet(limitBytes);
    CaptureWire::Status status;
    // The download plans by this count, so it never runs out of frames to ask for and the limit is
    // what has to end it.
    status[CaptureWire::StatusInfoId::PacketCount] = claimed;
    sim.addFault(sim::Fault::Code(WireName<CaptureWire::GetStatus>(), 100, Korbalux::RPC::Pack(status))
                     .times(sim::kUntilCleared));
    const CaptureWire::CaptureResult full{
        77, std::vector<CaptureWire::FrameInfo>(Detail::MaxFramesPerRequest,
                                                {5, std::vector<unsigned char>(frameBytes, 0xAB)})};
    sim.addFault(
        sim::Fault::Code(WireName<CaptureWire::GetFrames>(), 100, CaptureWire::Pack(full)).times(sim::kUntilCleared));
    // The reply that crosses the limit is the last one taken.
    const auto notice = [](long long held) {
        return "CaptureResult: the refresh stopped at the capture's refresh limit of " + std::to_string(limitBytes) +
               " bytes (RefreshLimitSet) with " + std::to_string(held) + " of the " + std::to_string(claimed) +
               " frames held; the next refresh goes on from there";
    };

    try {
        // The notice is raised as an error, but after the frames are stored; the checks below find
        // them in the snapshot.
        capture->ResultGet();
        FAIL() << "no notice";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.getInfo(), notice(3000));
    }
    sim.clearJournal();
    // The snapshot exists since the call that raised, so this one returns it without a request and
    // without raising again.
    CaptureResultSnapshot* result = capture->ResultGet();
    EXPECT_TRUE(journal().names().empty());
    EXPECT_EQ(result->FramesGet().size(), 3000u);
    EXPECT_EQ(result->PacketCountGet(), claimed);

    try {
        // The limit counts anew for each refresh: three more replies are taken, from 3000 on,
        // before the notice comes again.
        result->Refresh();
        FAIL() << "no notice";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.getInfo(), notice(6000));
    }
    EXPECT_EQ(result->FramesGet().size(), 6000u);
    // Requests started at 3000, 4000 and 5000; the last one shows that the refresh went on from
    // the frames held, not from 0.
    EXPECT_EQ(journal().last<CaptureWire::GetFrames>(),
              CaptureWire::GetFrames::argument_type(capture->getRemoteId(), 5000LL, Detail::MaxFramesPerRequest));
}

TEST_F(CaptureRawPacketTest, ARefreshLimitBelowOneByteIsRefusedAndKeepsTheLast)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    // 1 is the smallest limit accepted, and it differs from the default, so the check at the end
    // shows that it was kept.
    capture->RefreshLimitSet(1);
    for (long long limit : {0LL, -1LL}) {
        SCOPED_TRACE(limit);
        EXPECT_THROW(capture->RefreshLimitSet(limit), ConfigError);
    }
    EXPECT_EQ(capture->RefreshLimitGet(), 1);
}

// The interruption check is a plain function pointer and cannot carry a state of its own, so the
// flag it reads is global.
std::atomic<bool> gInterrupted{false};
bool InterruptedWhenTold() noexcept { return gInterrupted.load(); }

// Replies already there are taken without a wait for them, where a wait would
// have seen an interruption: the download asks for it itself between replies.
TEST_F(CaptureRawPacketTest, AnInterruptionEndsADownloadBetweenRepliesThatAreThereAlready)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 10000);
    Run(10000);
    long long taken = 0;
    // Reset before the check is installed, as the flag keeps its value when the test is repeated
    // in one process.
    gInterrupted.store(false);
    Korbalux::RPC::SetInterruptionCheck(&InterruptedWhenTold);
    // Counts the frames and raises the flag from inside the download, at frame 1001.
    const auto take = [&taken](const CaptureWire::FrameInfo&) {
        // Within the second reply, the requests behind it answered meanwhile.
        if (++taken == Detail::MaxFramesPerRequest + 1) {
            gInterrupted.store(true);
            // Ten poll intervals pass, so the next look at the flag is due and the replies behind
            // have had time to arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * Detail::InterruptionPollMs));
        }
    };
    // EXPECT rather than ASSERT: the test must go on to the line that removes the check.
    EXPECT_THROW(Detail::FetchCapturedFrames(capture->getClient(), capture->getRemoteId(), 0, 10000,
                                             CaptureResultSnapshot::DefaultRefreshLimitBytes, take),
                 Korbalux::RPC::WaitInterrupted);
    // The check outlives this test otherwise, and later waits in the process would still call it
    // while the flag is set.
    Korbalux::RPC::SetInterruptionCheck(nullptr);
    // The second reply is finished although the flag went up at its first frame; none of the third
    // is taken.
    EXPECT_EQ(taken, 2 * Detail::MaxFramesPerRequest);
}

using FramesBatch = Wire::Batch<Wire::Bound<CaptureWire::GetFrames>>;

// A server profile with the number of requests that refreshing two captures together must cost
// there.
struct CaptureBatchRow {
    const char* name;
    sim::Profile profile;
    // Requests that cover all captures at once: 1 where the server knows the batch, 0 where it
    // does not.
    std::size_t batches;
    // Requests of the single refreshes.
    std::size_t statusReads;
    std::size_t frameReads;
};

class CaptureBatchRefreshTest : public CaptureRawPacketTest, public ::testing::WithParamInterface<CaptureBatchRow> {
protected:
    // The simulator is built with its profile, so the row is read during construction, where
    // googletest already provides it.
    CaptureBatchRefreshTest() : CaptureRawPacketTest(ManualClockConfig(GetParam().profile)) {}
};

TEST_P(CaptureBatchRefreshTest, TheCapturesOfAServerShareOneRequestOrRefreshEachOnItsOwn)
{
    CaptureRawPacket* wanted = receiver->RxCaptureBasicAdd();
    CaptureRawPacket* everything = receiver->RxCaptureBasicAdd();
    // Unfiltered like `everything`, but left out of the joint refresh, so that its own refresh can
    // serve as the comparison at the end.
    CaptureRawPacket* twin = receiver->RxCaptureBasicAdd();
    wanted->FilterSet("ip dst 1.1.1.2");
    UdpStreamTo(2, 30);
    UdpStreamTo(3, 20);
    for (CaptureRawPacket* capture : {wanted, everything, twin}) {
        capture->Start();
    }
    // The snapshots are made before any traffic, so they start empty and all 30 and 50 frames are
    // left to the joint refresh.
    CaptureResultSnapshot* few = wanted->ResultGet();
    CaptureResultSnapshot* all = everything->ResultGet();
    Run(30);
    // Drops the requests those first reads caused, which would otherwise count as refreshes.
    sim.clearJournal();

    RefreshTogether({few, all});

    EXPECT_EQ(journal().count<FramesBatch>(), GetParam().batches);
    EXPECT_EQ(journal().count<CaptureWire::GetStatus>(), GetParam().statusReads);
    EXPECT_EQ(journal().count<CaptureWire::GetFrames>(), GetParam().frameReads);
    if (GetParam().batches == 1) {
        const std::vector<Korbalux::RPC::RemoteId> ids{wanted->getRemoteId(), everything->getRemoteId()};
        // One entry per capture in the order of the results passed: both start at frame 0 and ask
        // for a full part.
        EXPECT_EQ(journal().last<FramesBatch>(),
                  FramesBatch::argument_type(ids, {0, 0}, {Detail::MaxFramesPerRequest, Detail::MaxFramesPerRequest}));
        // The batch asks no status: the counters are those of the snapshot's own refresh.
        EXPECT_EQ(few->PacketCountGet(), 0);
    } else {
        // Refreshed on its own, the snapshot reads the status too, and so its counters are
        // current.
        EXPECT_EQ(few->PacketCountGet(), 30);
    }
    ASSERT_EQ(few->FramesGet().size(), 30u);
    ASSERT_EQ(all->FramesGet().size(), 50u);
    // Both ways of refreshing take the time from the server, whose clock has not moved since Run.
    EXPECT_EQ(few->RefreshTimestampGet(), Now());
    EXPECT_EQ(all->RefreshTimestampGet(), Now());

    // The same frames, in the same order, as a capture's own refresh takes them.
    CaptureResultSnapshot* alone = twin->ResultGet();
    ASSERT_EQ(alone->FramesGet().size(), 50u);
    for (unsigned i = 0; i < 50; ++i) {
        EXPECT_EQ(all->FramesGetByIndex(i)->TimestampGet(), alone->FramesGetByIndex(i)->TimestampGet()) << i;
        // Equal times alone could hide swapped contents, so the bytes are compared as well.
        EXPECT_EQ(all->FramesGetByIndex(i)->BufferGet(), alone->FramesGetByIndex(i)->BufferGet()) << i;
    }
}

// In the legacy row two captures read their status before and after one frame request, which makes
// 4 and 2. The row names become part of the test names, where googletest allows no spaces.
INSTANTIATE_TEST_SUITE_P(Profiles, CaptureBatchRefreshTest,
                         ::testing::Values(CaptureBatchRow{"Batched", sim::Profile::Modern, 1, 0, 0},
                                           CaptureBatchRow{"OneByOne", sim::Profile::Legacy, 0, 4, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureRawPacketTest, BatchedRefreshesTakeAThousandFramesEachFromWhereTheSnapshotStands)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    // Taken before the traffic: a first ResultGet after it would fetch all 2500 frames by itself.
    CaptureResultSnapshot* result = capture->ResultGet();
    UdpStreamTo(2, 2500);
    Run(2500);
    sim.clearJournal();
    // A batched refresh takes one part and does not go on by itself, so 2500 frames need three
    // rounds; the fourth shows that nothing is taken twice.
    for (long long held : {1000, 2000, 2500, 2500}) {
        RefreshTogether({result});
        EXPECT_EQ(static_cast<long long>(result->FramesGet().size()), held);
    }
    const auto requests = journal().calls<FramesBatch>();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(std::get<1>(requests[2]), std::vector<long long>{2000});
    // The batch reads no status and cannot know that nothing is left, so it still asks, from the
    // end of what is held.
    EXPECT_EQ(std::get<1>(requests[3]), std::vector<long long>{2500});
    for (unsigned i = 1; i < 2500; ++i) {
        ASSERT_LT(result->FramesGetByIndex(i - 1)->TimestampGet(), result->FramesGetByIndex(i)->TimestampGet()) << i;
    }
}

TEST_F(CaptureRawPacketTest, ABatchedRecordWithMoreFramesThanAskedForIsRefusedNamingTheBatch)
{
    CaptureResultSnapshot* result = receiver->RxCaptureBasicAdd()->ResultGet();
    // One frame more than the thousand a batch asks for per capture.
    const CaptureWire::CaptureResult tooMany{77, std::vector<CaptureWire::FrameInfo>(1001, {1, {0xAB}})};
    // The batch's reply is a list with one record per capture, hence the list of one around the
    // packed result.
    sim.addFault(sim::Fault::Code(
        WireName<FramesBatch>(), 100,
        Korbalux::RPC::RecursiveAttribute(std::vector<Korbalux::RPC::RecursiveAttribute>{CaptureWire::Pack(tooMany)})));
    try {
        RefreshTogether({result});
        FAIL() << "no error";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(),
                  "\"" + WireName<FramesBatch>() + "\": the server sent 1001 frames, more than the 1000 asked for");
    }
    // The count is checked before anything is stored, so a refused record leaves neither frames
    // nor a timestamp.
    EXPECT_TRUE(result->FramesGet().empty());
    EXPECT_EQ(result->RefreshTimestampGet(), 0);
}

TEST_F(CaptureRawPacketTest, StartClearsTheSnapshotAndDroppingTheCaptureClearsThenDestroys)
{
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 5);
    Run(5);
    CaptureResultSnapshot* result = capture->ResultGet();
    ASSERT_EQ(result->FramesGet().size(), 5u);
    // The snapshot pointer stays usable across a restart, but its contents go.
    capture->Start();
    EXPECT_TRUE(result->FramesGet().empty());
    // Cleared counters raise instead of reading 0, which could be taken for a capture that saw no
    // frames.
    EXPECT_THROW(result->PacketCountGet(), PrivateExceptions::CounterUnavailable);

    sim.clearJournal();
    // Removing takes the capture away, so neither `capture` nor `result` is used after this line.
    receiver->RxCaptureBasicRemove(*capture);
    // The order matters: once the capture is destroyed, the server has nothing left to clear.
    EXPECT_EQ(journal().names(),
              (std::vector<std::string>{WireName<CaptureWire::Clear>(), WireName<CaptureWire::Destroy>()}));
    EXPECT_EQ(ServerCount<sim::CaptureObject>(), 0u);
}

TEST_F(CaptureRawPacketTest, SavedFilesHoldTheSameFramesBytesAndTimesForTshark)
{
    // Has to stand in the test body itself, as the skip works by returning from the function it is
    // used in.
    SKIP_WITHOUT_TSHARK();
    CaptureRawPacket* capture = receiver->RxCaptureBasicAdd();
    capture->Start();
    UdpStreamTo(2, 4);
    Run(4);
    CaptureResultSnapshot* result = capture->ResultGet();
    ScratchFolder folder;
    // Both formats are written from the same snapshot, so the two files differ in the precision of
    // their times and nothing else.
    for (bool nano : {false, true}) {
        const std::string file = folder.file(nano ? "nano.pcap" : "micro.pcap");
        nano ? result->PcapNanoSave(file) : result->PcapSave(file);
        EXPECT_EQ(result->PcapLastFileNameGet(), file);
        const auto read = TsharkRead(file);
        // ASSERT guards the index below: tshark gives fewer frames for a file it cannot read.
        ASSERT_EQ(read.size(), 4u);
        for (std::size_t i = 0; i < read.size(); ++i) {
            const CapturedFrame* frame = result->FramesGetByIndex(static_cast<unsigned>(i));
            // The microsecond file cannot hold the last three digits, so the expected text is cut
            // in the same way.
            EXPECT_EQ(read[i].epoch, Epoch(frame->TimestampGet(), nano));
            EXPECT_EQ(read[i].bytes, frame->BufferGet());
            EXPECT_EQ(read[i].lengthBytes, 64u);
        }
    }
}

TEST_F(CaptureRawPacketTest, AnUnwritableFileRaisesNamingItAndKeepsTheLastName)
{
    CaptureResultSnapshot* result = receiver->RxCaptureBasicAdd()->ResultGet();
    ScratchFolder folder;
    // A save that succeeds, even without frames, sets the name the failing one must leave alone.
    result->PcapSave(folder.file("first.pcap"));
    // The folder in between does not exist, so the file cannot be opened whatever rights the test
    // runs with.
    const std::string missing = folder.file("no-such-folder/second.pcap");
    try {
        result->PcapNanoSave(missing);
        ADD_FAILURE() << "saving into a missing folder succeeded";
    } catch (const ConfigError& error) {
        // The message has to hold the full path, so that the user sees which file failed.
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
    EXPECT_EQ(result->PcapLastFileNameGet(), folder.file("first.pcap"));
}

} // namespace
} // namespace API::Testing
