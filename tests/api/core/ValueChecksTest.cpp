// What cannot be true of a reply, and what a script may not send: the problems
// found in each shape, and what passes because a real server may send it.

#include "api/core/ValueChecks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/ResultRecordChecks.h"
#include "communication/RTPRecords.h"
#include "communication/commands/Capture.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IGMP.h"
#include "communication/commands/MLD.h"
#include "communication/commands/MobileDeviceRecords.h"
#include "communication/commands/TCPSessionInfo.h"

namespace API {
namespace {

namespace Wire = Korbalux::Communication;
using TrackerId = Wire::Latency::Tracker::CounterId;

// The check has already run when a row is built, so `found` holds its outcome and the loops only
// compare. No value in `expected` means that the record must pass.
struct Row {
    const char* name;
    std::optional<std::string> found;
    std::optional<std::string> expected;
};

// Builds a tracker record whose stated bucket count and actual buckets can disagree. The packet
// count is a harmless 10, so a problem found comes from the buckets or their stated number.
Wire::Latency::Tracker::Result Histogram(long long stated, std::vector<long long> buckets)
{
    Wire::Latency::Tracker::Result record;
    record.counters[TrackerId::PacketCount] = 10;
    record.counters[TrackerId::BucketCount] = stated;
    record.buckets = std::move(buckets);
    return record;
}

TEST(ValueChecksTest, FindsWhatCannotBeTrueAndPassesWhatARealServerMaySend)
{
    Wire::Stream::StreamResult negativePackets;
    negativePackets.counters[Wire::Stream::CounterId::PacketCount] = -1;
    Wire::Stream::StreamResult disagreeing; // counts that disagree are read as they come
    // Five packets with zero bytes contradict each other, yet they pass: counters are not checked
    // against one another here, and the negative time stamp is no count.
    disagreeing.counters[Wire::Stream::CounterId::PacketCount] = 5;
    disagreeing.counters[Wire::Stream::CounterId::ByteCount] = 0;
    disagreeing.counters[Wire::Stream::CounterId::Timestamp] = -7;

    Wire::Latency::Basic::Result clocksApart;
    // Clocks that differ can make a latency negative, so -3000 passes, and 210 invalid frames
    // beside 100 frames pass too.
    clocksApart.counters[Wire::Latency::Basic::CounterId::MinimumLatency] = -3000;
    clocksApart.counters[Wire::Latency::Basic::CounterId::PacketCountInvalid] = 210;
    clocksApart.counters[Wire::Latency::Basic::CounterId::PacketCount] = 100;
    Wire::Latency::Basic::Result negativeInvalid;
    negativeInvalid.counters[Wire::Latency::Basic::CounterId::PacketCountInvalid] = -2;

    Wire::OutOfSequence::History sequence;
    // Sample 0 stays empty, so the "interval sample 1" in the message proves that the index is the
    // position of the faulty sample.
    sequence.interval.resize(2);
    sequence.interval[1][Wire::OutOfSequence::CounterId::MissingPacketCount] = -4;

    Wire::Port::Result port;
    port.snapshot.broadcast[Wire::Trigger::CounterId::ByteCount] = -64;

    Wire::SizeDistribution::SizeDistributionCounters sizes;
    // The message identifies the entry by its frame size, 128, and not by its position in the map.
    sizes.packetsPerFrameSize = {{64, 3}, {128, -1}};

    Wire::Latency::Tracker::ResultHistory trackerHistory;
    trackerHistory.cumulative.resize(1);
    // The counters and the buckets of a history lie in two parallel lists. Sample 0 states 2
    // buckets in one and holds 3 in the other, so the check has to pair them by index.
    trackerHistory.cumulative[0][TrackerId::BucketCount] = 2;
    trackerHistory.cumulativeBuckets = {{1, 2, 3}};

    Wire::Capture::Status status;
    // Only ErrorCount may be reported: State is negative as well, but a check that treated each
    // entry as a count would name the wrong one or refuse valid states.
    status[Wire::Capture::StatusInfoId::ErrorCount] = -1;
    status[Wire::Capture::StatusInfoId::State] = -5; // a state: no count

    // The third of the four values is the negative one, and the expected message shows that it is
    // TxEchoRequests.
    const Wire::Echo::Result echo{0, {1, 2, -3, 4}};

    // A local enumeration is enough, because NoneOf takes its valid names from the table it is
    // given. The message lists them in table order.
    enum class Method { Get, Put };
    constexpr Detail::EnumName<Method> kNames[] = {{Method::Get, "GET"}, {Method::Put, "PUT"}};
    // Exactly as long as a text may be to appear in a message. With one more byte the message
    // gives the length instead of the text, which keeps oversized input out of errors.
    const std::string shownLongest(Checks::kShownTextBytes, 'X');

    // Some rows sit on a boundary or between two rules. Histogram(-1, {}) has 0 buckets, which is
    // more than -1, but the sign is reported. Fewer buckets than stated pass, while more do not.
    // An address of 15 bytes passes and one of 16 fails. The line break in "G\nT" must come out as
    // a backslash and an n, so that the message stays on one line.
    const Row rows[] = {
        {"a negative packet count", Checks::ImpossibleIn(negativePackets), "PacketCount -1, negative"},
        {"counts that disagree and a negative time stamp", Checks::ImpossibleIn(disagreeing), std::nullopt},
        {"a negative latency, more invalid frames than frames", Checks::ImpossibleIn(clocksApart), std::nullopt},
        {"a negative invalid count", Checks::ImpossibleIn(negativeInvalid), "PacketCountInvalid -2, negative"},
        {"a history sample's negative count", Checks::ImpossibleIn(sequence),
         "interval sample 1: MissingPacketCount -4, negative"},
        {"a port's negative broadcast bytes", Checks::ImpossibleIn(port), "broadcast ByteCount -64, negative"},
        {"a negative count of one frame size", Checks::ImpossibleIn(sizes), "count of frame size 128 -1, negative"},
        {"1,000,000 buckets where 100 are stated",
         Checks::ImpossibleIn(Histogram(100, std::vector<long long>(1000000))),
         "1000000 buckets, more than the BucketCount 100"},
        {"fewer buckets than stated", Checks::ImpossibleIn(Histogram(100, {1, 2})), std::nullopt},
        {"a negative bucket count", Checks::ImpossibleIn(Histogram(-1, {})), "BucketCount -1, negative"},
        {"a negative bucket", Checks::ImpossibleIn(Histogram(3, {0, -9, 1})), "bucket 1 -9, negative"},
        {"a history sample with more buckets than stated", Checks::ImpossibleIn(trackerHistory),
         "cumulative sample 0: 3 buckets, more than the BucketCount 2"},
        {"a capture's negative error count", Checks::NegativeCount(status), "ErrorCount -1, negative"},
        {"a negative echo count", Checks::ImpossibleIn(echo), "TxEchoRequests -3, negative"},
        {"a session id outside 16 bits", Checks::OutsideRange("session id", 70000, 0, 65535),
         "session id 70000, none of 0 to 65535"},
        {"the session id of no session", Checks::OutsideRange("session id", 0, 0, 65535), std::nullopt},
        {"an address text longer than any", Checks::LongerThan("IPAddress", 16, 15),
         "IPAddress of 16 bytes, more than 15"},
        {"the longest address text", Checks::LongerThan("IPAddress", 15, 15), std::nullopt},
        {"a name in another letter case", Checks::NoneOf("method", "gEt", kNames), std::nullopt},
        {"a text no name has", Checks::NoneOf("method", "BREW", kNames), "method \"BREW\", none of GET, PUT"},
        {"a text that would break a line", Checks::NoneOf("method", "G\nT", kNames),
         "method \"G\\nT\", none of GET, PUT"},
        {"the longest text shown", Checks::NoneOf("method", shownLongest, kNames),
         "method \"" + shownLongest + "\", none of GET, PUT"},
        {"a text longer than that", Checks::NoneOf("method", shownLongest + "X", kNames),
         "method of " + std::to_string(Checks::kShownTextBytes + 1) + " bytes, none of GET, PUT"},
    };
    // Comparing the optionals covers three mistakes at once: a missed problem, a false alarm and a
    // wrong wording.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.found, row.expected);
    }
}

// Every family's records, through the kinds its counter-id table gives: a
// count below zero is refused, whichever entry of a repeated id holds it; a
// figure that may take any sign (a latency, a difference, a flag, a signal
// level) and an id no table names pass as they came.
TEST(ValueChecksTest, EveryFamilysRecordRefusesANegativeCountAndPassesASignedValue)
{
    namespace Session = Wire::HTTP::SessionInfo;
    namespace Multi = Wire::HTTP::MultiClient;
    namespace Tcp = Wire::TCP::SessionInfo;
    using IGMP = Wire::IGMP::Membership;
    using MLD = Wire::MLD::Membership;
    namespace Rtp = Wire::RTP;

    Session::Result sessionBytes;
    sessionBytes.counters[Session::CounterId::RxPayloadBytes] = -1;
    // The negative latency must pass, and the zero beside it marks the border: only counts below
    // zero are refused.
    Session::Result sessionLatency;
    sessionLatency.counters[Session::CounterId::MinimumLatency] = -20;
    sessionLatency.counters[Session::CounterId::RxPayloadBytes] = 0;
    Session::Result sessionNewerId;
    // The cast produces an id without a table entry. Its kind is unknown, so a negative value
    // cannot be called impossible.
    sessionNewerId.counters[Session::CounterId(999)] = -1;
    Session::History sessionHistory;
    // The sample must exist before it is indexed, hence the resize here and in the histories
    // below.
    sessionHistory.cumulative.resize(1);
    sessionHistory.cumulative[0][Session::CounterId::SessionsErrored] = -1;

    Multi::Snapshot multiRetransmissions;
    multiRetransmissions.counters[Multi::CounterId::Retransmissions] = -1;
    // The flag is tested for being non-zero, so -1 is as good as 1 and must not be read as a
    // count.
    Multi::Snapshot multiFinished; // any non-zero value means finished
    multiFinished.counters[Multi::CounterId::Finished] = -1;
    Multi::History multiHistory;
    multiHistory.interval.resize(1);
    multiHistory.interval[0][Multi::CounterId::State_Established] = -2;

    // A repeated id: the later entry holds the impossible value.
    Tcp::Result tcpRepeated;
    // The first list holds ids and the second their values, giving RxSegments 5 and then
    // RxSegments -1. A check that looked the id up and stopped at its first entry would see 5 and
    // pass the record.
    tcpRepeated.counters = Tcp::Counters({Tcp::CounterId::RxSegments, Tcp::CounterId::RxSegments}, {5, -1});
    Tcp::Result tcpTime;
    tcpTime.counters[Tcp::CounterId::TimeLastReceived] = -5;
    Tcp::History tcpHistory;
    // Two samples with the fault in the second, so a check that stops after sample 0 would miss
    // it.
    tcpHistory.cumulative.resize(2);
    tcpHistory.cumulative[1][Tcp::CounterId::NumFinSent] = -1;

    // Problems in the IGMP and MLD records name the counter by its number instead of its name:
    // RxQueries appears as "counter 101" and TxReports as "counter 201".
    IGMP::SessionResult igmpSession;
    igmpSession.counters[Wire::IGMP::SessionInfo::CounterId::RxQueries] = -1;
    IGMP::ProtocolResult igmpProtocol;
    igmpProtocol.counters[Wire::IGMP::ProtocolInfo::CounterId::TxReports] = -1;
    MLD::SessionResult mldSession;
    mldSession.counters[Wire::MLD::SessionInfo::CounterId::TxVersion1ListenerDones] = -1;
    MLD::ProtocolResult mldProtocol;
    mldProtocol.counters[Wire::MLD::ProtocolInfo::CounterId::Rx] = -1;
    IGMP::SessionResult igmpNewerId;
    igmpNewerId.counters[Wire::IGMP::SessionInfo::CounterId(205)] = -1;
    MLD::ProtocolResult mldNewerId;
    // An unknown id with a negative value stands beside a known counter with a valid 4; the record
    // as a whole has to pass.
    mldNewerId.counters[Wire::MLD::ProtocolInfo::CounterId(300)] = -7;
    mldNewerId.counters[Wire::MLD::ProtocolInfo::CounterId::Tx] = 4;

    Rtp::OutboundResult rtpSent;
    // RTP results are indexed directly instead of through a `counters` member, so they exercise a
    // separate record shape.
    rtpSent[Rtp::OutboundResultId::NumberOfPacketsSent] = -1;
    Rtp::OutboundResult rtpLost; // duplicates outnumbered the lost packets
    rtpLost[Rtp::OutboundResultId::NumberOfPacketsLost] = -3;
    // Inbound results come as one record per source. The fault is in the second, which the message
    // calls "source 1".
    std::vector<Rtp::InboundResult> rtpSources(2);
    rtpSources[1][Rtp::InboundResultId::Received] = -1;
    std::vector<Rtp::InboundResult> rtpTransit(1);
    rtpTransit[0][Rtp::InboundResultId::Transit] = -40;

    Wire::MobileDevice::NetworkInfoMonitorResultHistory monitor;
    // The value lies four levels down: interval, network info, interface, integer values. The two
    // lists on the way need an element each before they can be indexed.
    monitor.intervals.resize(1);
    monitor.intervals[0].networkInfo.interfaces.resize(1);
    // A signal level is normally below zero, so -70 is an ordinary reading.
    monitor.intervals[0].networkInfo.interfaces[0].intValues[Wire::MobileDevice::InterfaceExt::IntTypes::Rssi] = -70;

    // For each family, a refused count stands near a value that must pass, so a check that refused
    // all negative numbers would fail as surely as one that refused none.
    const Row rows[] = {
        {"HTTP session bytes", Checks::ImpossibleIn(sessionBytes), "RxPayloadBytes -1, negative"},
        {"HTTP session latency", Checks::ImpossibleIn(sessionLatency), std::nullopt},
        {"HTTP session id no table names", Checks::ImpossibleIn(sessionNewerId), std::nullopt},
        {"HTTP session history", Checks::ImpossibleIn(sessionHistory),
         "cumulative sample 0: SessionsErrored -1, negative"},
        {"multi-session retransmissions", Checks::ImpossibleIn(multiRetransmissions), "Retransmissions -1, negative"},
        {"multi-session finished flag", Checks::ImpossibleIn(multiFinished), std::nullopt},
        {"multi-session history", Checks::ImpossibleIn(multiHistory),
         "interval sample 0: State_Established -2, negative"},
        {"TCP segments, repeated id", Checks::ImpossibleIn(tcpRepeated), "RxSegments -1, negative"},
        {"TCP time stamp", Checks::ImpossibleIn(tcpTime), std::nullopt},
        {"TCP history", Checks::ImpossibleIn(tcpHistory), "cumulative sample 1: NumFinSent -1, negative"},
        {"IGMP session", Checks::ImpossibleIn(igmpSession), "counter 101 -1, negative"},
        {"IGMP protocol", Checks::ImpossibleIn(igmpProtocol), "counter 201 -1, negative"},
        {"MLD session", Checks::ImpossibleIn(mldSession), "counter 202 -1, negative"},
        {"MLD protocol", Checks::ImpossibleIn(mldProtocol), "counter 100 -1, negative"},
        {"IGMP session id no table names", Checks::ImpossibleIn(igmpNewerId), std::nullopt},
        {"MLD protocol id no table names", Checks::ImpossibleIn(mldNewerId), std::nullopt},
        {"RTP packets sent", Checks::ImpossibleIn(rtpSent), "NumberOfPacketsSent -1, negative"},
        {"RTP packets lost", Checks::ImpossibleIn(rtpLost), std::nullopt},
        {"RTP packets received", Checks::ImpossibleIn(rtpSources), "source 1: received -1, negative"},
        {"RTP transit time", Checks::ImpossibleIn(rtpTransit), std::nullopt},
        {"Roamling signal level", Checks::ImpossibleIn(monitor), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.found, row.expected);
    }
}

TEST(ValueChecksTest, ATextLongerThanItsProtocolCarriesIsARangeErrorThatDoesNotRepeatIt)
{
    // The limit is inclusive: 255 bytes pass and 256 are refused.
    EXPECT_NO_THROW(Checks::RequireNoLongerThan(std::string(255, 's'), 255, "PAP Password"));
    try {
        Checks::RequireNoLongerThan(std::string(256, 's'), 255, "PAP Password");
        ADD_FAILURE() << "no error";
    } catch (const PrivateExceptions::OutOfRange& error) {
        // Label, actual length and limit are enough to find the mistake without showing the text,
        // which here is a password.
        EXPECT_EQ(error.getInfo(), "PAP Password of 256 bytes, more than 255");
        // The full message is searched as well as the info. The label and numbers contain no
        // "sss", so a match could only come from the password.
        EXPECT_EQ(std::string(error.getMessage()).find("sss"), std::string::npos);
    }
}

} // namespace
} // namespace API
