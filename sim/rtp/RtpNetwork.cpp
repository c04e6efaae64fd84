/*
 * Runs the sending, receiving and reporting of simulated RTP sessions. Starting a session turns
 * its settings into a send plan and an endless run of frame templates for the traffic engine;
 * arrivals come back through a subscription and are matched to their plan by template address.
 * Sender counters are never stepped per packet but computed from the plan for whatever moment is
 * asked, while receivers keep state per source. Reports are simulated event by event in time
 * order, and they read both kinds of state. Entry points that change sending or reporting first
 * catch up to the present, so that earlier events see the earlier state.
 */
#include "sim/rtp/RtpNetwork.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "communication/Exceptions.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"
#include "sim/rtp/RtcpFrames.h"
#include "sim/rtp/RtpPackets.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameBuilding.h"
#include "sim/rtp/RtpReception.h"
#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/ArrivalFeed.h"
#include "sim/traffic/LinkLoss.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

using Korbalux::RPC::RemoteId;
namespace Rtp = Korbalux::Communication::RTP;
namespace Rtcp = Korbalux::Communication::RTCP;

namespace {

// What the hashes of this family decide (beside the traffic engine's).
enum RtpSalt : std::uint64_t {
    // Separate salts keep draws for different purposes apart even when seed and object are the
    // same. Changing a value changes which packets or reports go missing for a given seed.
    kRtpSequenceSalt = 0x5254500001,
    kRtpLeaveOutSalt = 0x5254500002,
    kRtcpLossSalt = 0x5254500003,
};

// The media clock of a receiving session.
double ReceiverClockHz(const RtpSessionObject& session)
{
    // Zero or less counts as unset. Both the jitter in receive and the blocks in sendReport take
    // the rate from here, so they agree on the unit.
    return session.inboundClockHz > 0 ? session.inboundClockHz : kDefaultRtpClockHz;
}

// What a report that reaches `heard`'s endpoint tells it of the source that sent it.
void Hear(RtcpHeard& heard, const RtcpReport& report)
{
    Rtcp::InboundResult& record = heard.record;
    ++record.packetsReceived;
    heard.delaySumNs += report.arrivalNs - report.sentNs;
    // A receiver report leaves the sender fields as the last sender report set them.
    if (report.senderReport) {
        // The rate needs two sender reports with time between them; a negative time means none was
        // heard yet. For example, 40000 ticks over 5 s give 8000 per second.
        if (heard.lastSenderReportNs >= 0 && report.sentNs > heard.lastSenderReportNs) {
            record.remoteRtpTimeStampIncrement =
                static_cast<double>(report.rtpTimestamp - heard.lastSenderRtpTimestamp) * 1e9 /
                static_cast<double>(report.sentNs - heard.lastSenderReportNs);
        }
        heard.lastSenderReportNs = report.sentNs;
        heard.lastSenderRtpTimestamp = report.rtpTimestamp;
        record.remotePacketsSent = report.packetsSent;
        record.remoteOctetsSent = report.octetsSent;
        record.lastSenderReport = rtp::NtpMiddle(report.sentNs);
        record.lastSenderReportTimevalSec = report.arrivalNs / 1000000000;
        record.lastSenderReportTimevalUsec = (report.arrivalNs % 1000000000) / 1000;
    }
    // The order must match the items array in sendReport, since the texts travel by index alone.
    std::string* items[] = {&record.remoteCName,    &record.remoteName, &record.remoteEmail, &record.remotePhone,
                            &record.remoteLocation, &record.remoteNote, &record.remoteTool};
    for (std::size_t i = 0; i < 7; ++i) {
        // An item that was not sent arrives empty, and the text heard earlier stays.
        if (!report.items[i].empty()) {
            *items[i] = report.items[i];
        }
    }
    // Blocks are replaced, not merged: the record shows what the latest report said, and a report
    // without blocks clears them.
    record.receiverDetails = report.blocks;
    // The count was raised above, so the divisor is at least 1. The mean runs over all reports
    // heard from this source and is given in seconds.
    const double meanDelay = static_cast<double>(heard.delaySumNs) / static_cast<double>(record.packetsReceived) / 1e9;
    for (Rtcp::ReceiverDetails& block : record.receiverDetails) {
        block.remoteAverageTransmissionDelay = meanDelay;
    }
}

} // namespace

// Hashes the bytes in order with 64-bit FNV-1a, then folds in the length and mixes the result. The
// same bytes give the same digest, so digests can be compared in place of the bytes.
std::uint64_t SecretDigest(const std::vector<unsigned char>& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return traffic::Mix(hash ^ bytes.size());
}

// sendReport builds this same key inline for its loss draw; the two expressions must change
// together.
std::uint64_t RtcpLossKey(const RemoteId& endpoint) { return traffic::KeyOf(endpoint) ^ kRtcpLossSalt; }

namespace {

// Packet `index` of a run whose blocks are left out at `dropPpm` per million,
// each by its key: left out on purpose?
bool LeftOut(std::uint64_t seed, const std::vector<std::uint64_t>& dropKeys, int dropPpm, long long index)
{
    // Returning here also avoids the modulo below when nothing is to be left out.
    if (dropPpm <= 0) {
        return false;
    }
    // Packet index belongs to block index % n and is that block's use number index / n: with 3
    // blocks, packet 7 is use 2 of block 1. totals counts losses by the same keys and uses, so a
    // different split here would make the counters disagree with the packets seen.
    const long long n = static_cast<long long>(dropKeys.size());
    return traffic::LostUse(seed, dropKeys[static_cast<std::size_t>(index % n)], dropPpm, index / n);
}

// The timestamp of packet `index` without wrapping: `first` plus the
// increments of the blocks before it, taken in turn.
long long TimestampAt(std::uint32_t first, const std::vector<long long>& increments, long long index)
{
    // Must not be zero, as it divides below; startOutbound puts in at least one block.
    const long long n = static_cast<long long>(increments.size());
    long long cycle = 0;
    for (long long increment : increments) {
        cycle += increment;
    }
    // Whole rounds are multiplied out, so the cost depends on the number of blocks, not on the
    // index. With first 1000, increments 160 and 320 and index 5: two rounds of 480 plus 160 give
    // 2120.
    long long before = (index / n) * cycle;
    for (long long b = 0; b < index % n; ++b) {
        before += increments[static_cast<std::size_t>(b)];
    }
    return static_cast<long long>(first) + before;
}

// Writes packet `index`'s own sequence number and timestamp into its bytes
// (a frame template carries its run's first ones) and its UDP checksum.
void StampPacket(std::uint16_t firstSequence, std::uint32_t firstTimestamp, const std::vector<long long>& increments,
                 long long index, std::vector<std::uint8_t>& bytes)
{
    // The IP header follows the 14 bytes of an untagged Ethernet header.
    constexpr std::size_t kIpAt = 14;
    if (bytes.size() < kIpAt + 1) {
        return;
    }
    // The version nibble picks the IP header length: 40 bytes for version 6, otherwise 20, which
    // presumes no IPv4 options and no IPv6 extension headers.
    const std::size_t rtpAt = kIpAt + ((bytes[kIpAt] >> 4) == 6 ? 40 : 20) + rtp::kUdpHeader;
    if (bytes.size() < rtpAt + rtp::kRtpHeader) {
        return;
    }
    // The cast wraps as the 16-bit field does: first 65534 and index 3 give 1. The timestamp wraps
    // likewise at 32 bits.
    const auto sequence = static_cast<std::uint16_t>(firstSequence + index);
    const auto timestamp = static_cast<std::uint32_t>(TimestampAt(firstTimestamp, increments, index));
    // Bytes 2 and 3 of the RTP header hold the sequence number and bytes 4 to 7 the timestamp,
    // both with the high byte first.
    bytes[rtpAt + 2] = static_cast<std::uint8_t>(sequence >> 8);
    bytes[rtpAt + 3] = static_cast<std::uint8_t>(sequence);
    for (int i = 0; i < 4; ++i) {
        bytes[rtpAt + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
    }
    // Has to come last, because the checksum covers the bytes just written.
    traffic::SetUdpChecksum(bytes, kIpAt);
}

} // namespace

long long RtpSendPlan::timestampAt(long long index) const { return TimestampAt(firstTimestamp, increments, index); }

// Registers the cleanup for destroyed sessions. The callback keeps a pointer to this network, so
// the network must still exist whenever a session is destroyed.
RtpNetwork::RtpNetwork(SimState& state) : state_(state)
{
    state_.objects().onDestroy<RtpSessionObject>([this](RtpSessionObject& session) {
        if (session.subscription) {
            state_.traffic().unsubscribeArrivals(*session.subscription);
        }
        if (session.run) {
            state_.traffic().retireSenderRun(session.run, state_.clock().nowNs());
        }
        carried_.erase(session.id());
        // Its packets still on the wire are no longer read: the sender is gone.
        std::erase_if(plans_, [&](const auto& entry) { return entry.second->run->stream == session.id(); });
    });
}

// Arrivals go first, and each one makes receive run the reports due up to its own time. The second
// call then handles the reports after the last arrival.
void RtpNetwork::catchUp(long long nowNs)
{
    state_.traffic().deliverArrivals(nowNs);
    reportsUpTo(nowNs);
}

// Computes the counters of one run at a given time from the plan alone, so a past moment can be
// asked for as well. Only the current run is covered; outboundResult adds what earlier runs left
// in carried_.
RtpNetwork::SenderTotals RtpNetwork::totals(const RtpSendPlan& plan, long long nowNs) const
{
    SenderTotals sent;
    const StreamRun& run = *plan.run;
    // Slots include the packets left out, since those use up a sequence number too.
    sent.slots = traffic::SentAt(run, nowNs);
    const std::size_t n = plan.blocks();
    for (std::size_t b = 0; b < n; ++b) {
        // Each block is counted by itself because it has its own size and drop key. With 2 blocks
        // and 5 slots, block 0 has packets 0, 2 and 4, and block 1 has packets 1 and 3.
        const long long uses = traffic::UsesOf(sent.slots, b, n);
        const long long left =
            plan.dropPpm > 0 ? traffic::LostAmong(run.seed, plan.dropKeys[b], plan.dropPpm, uses) : 0;
        sent.packets += uses - left;
        sent.leftOut += left;
        sent.octets += (uses - left) * plan.payloadSizes[b];
    }
    return sent;
}

// Checks the gap, then builds a plan and a run from the current settings. Settings are copied into
// the plan, so a later change to the session takes effect only with the next start.
void RtpNetwork::startOutbound(RtpSessionObject& session, long long nowNs)
{
    // Brings everything before now to its end while the old run is still the session's plan.
    catchUp(nowNs);
    ObjectTable& objects = state_.objects();
    const PortObject& sender = objects.get<PortObject>(session.port);
    const TrafficSettings& settings = state_.traffic().settings();

    std::vector<Rtp::PayloadBlock> blocks = session.payloadBlocks;
    if (blocks.empty()) {
        // 20 ms of 8 kHz audio, payload type 0, silence.
        blocks.push_back(Rtp::PayloadBlock{0, 0, 0, 0, 0, std::vector<unsigned char>(160, 0xff)});
    }
    // Preamble, CRC and the least gap come on top of each frame, as for streams;
    // a gap the interface cannot keep is refused before anything changes.
    if (const InterfaceObject* interface = objects.find<InterfaceObject>(sender.interface)) {
        // The 24 bytes are 8 of preamble, 4 of CRC and 12 of gap. A 214-byte frame thus takes 238
        // * 8 = 1904 bits, or 1904 ns at 1 Gb/s.
        const traffic::Wide bits = traffic::Wide(rtp::LargestFrame(session, blocks) + 24) * 8;
        // Multiplying across avoids rounding, and the wide type is needed: a gap of 10 s at 1 Gb/s
        // gives 10^19, more than a signed 64-bit number holds. An interface without a speed sets
        // no limit.
        if (interface->speedBps > 0 &&
            bits * 1000000000 > traffic::Wide(session.interPacketGapNs) * interface->speedBps) {
            // Rounded up, so that the gap named in the message is itself accepted.
            const traffic::Wide leastNs = (bits * 1000000000 + interface->speedBps - 1) / interface->speedBps;
            throw InvalidSetting("inter-packet gap", session.interPacketGapNs,
                                 "ns is below the " + std::to_string(static_cast<long long>(leastNs)) +
                                     " ns the interface takes to send the largest packet");
        }
    }

    auto plan = std::make_shared<RtpSendPlan>();
    plan->ssrc = static_cast<std::uint32_t>(session.localSSRC);
    if (session.plan) {
        // Carries on from where the stopped run was.
        const SenderTotals before = totals(*session.plan, nowNs);
        // Totals are added, not assigned, since a session may be restarted many times.
        SenderTotals& kept = carried_[session.id()];
        kept.packets += before.packets;
        kept.octets += before.octets;
        kept.leftOut += before.leftOut;
        kept.slots += before.slots;
        // The new run starts from a timestamp cut to 32 bits, so the wraps so far must be kept
        // here. From 4294967000, ten packets of 160 reach 4294968600: one wrap, and the next run
        // starts at 1304.
        kept.timestampWraps += session.plan->timestampAt(before.slots) >> 32;
        // Continues after every slot used, left out or not: first 100 and 50 slots give 150.
        plan->firstSequence = static_cast<std::uint16_t>(session.plan->firstSequence + before.slots);
        plan->firstTimestamp = static_cast<std::uint32_t>(session.plan->timestampAt(before.slots));
        // The old run's entries in plans_ stay, so that its packets still on the wire can be read
        // when they arrive.
        state_.traffic().retireSenderRun(session.run, nowNs);
    } else {
        // Drawn from the seed and the session, so the same simulation starts with the same number.
        plan->firstSequence =
            static_cast<std::uint16_t>(traffic::Hash(settings.seed, traffic::KeyOf(session.id()), kRtpSequenceSalt, 0));
        plan->firstTimestamp = static_cast<std::uint32_t>(session.initialTimestamp);
    }
    // For blocks that set no increment: the gap in ticks of the 8 kHz clock, so 20 ms give 160.
    const long long defaultIncrement =
        std::llround(static_cast<double>(session.interPacketGapNs) * kDefaultRtpClockHz / 1e9);
    // From a fraction to parts per million: 0.015 becomes 15000.
    plan->dropPpm = static_cast<int>(std::llround(session.lossFraction * 1e6));
    // Kept with the plan because receive judges each packet by the settings it was sent with, not
    // by the session's present ones.
    plan->security = session.outbound();
    plan->wrongMac = session.forceWrongMac;

    auto run = std::make_shared<StreamRun>();
    run->startNs = nowNs;
    run->count = -1;
    run->gapNs = session.interPacketGapNs;
    run->link = settings.link;
    run->seed = settings.seed;
    run->streamKey = traffic::KeyOf(session.id());
    // The destroy callback finds the plans of a session by this id.
    run->stream = session.id();
    run->port = session.port;
    // Looked up once per start; the templates keep this receiver for the whole run.
    const PortObject* receiver = rtp::HolderOf(objects, sender, session.remoteAddress);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Sizes, increments, drop keys and frames each get one entry per block in the same order,
        // because they are all indexed by block number.
        plan->payloadSizes.push_back(static_cast<long long>(blocks[b].data.size()));
        plan->increments.push_back(blocks[b].timestampIncrement > 0 ? blocks[b].timestampIncrement : defaultIncrement);
        plan->dropKeys.push_back(traffic::Hash(settings.seed, traffic::KeyOf(session.id()), kRtpLeaveOutSalt, b));
        auto frame = std::make_shared<PlannedFrame>();
        frame->id = session.id();
        // Each template of each run is lost on the link on its own.
        frame->key =
            traffic::Hash(settings.seed, run->streamKey ^ static_cast<std::uint64_t>(nowNs), kRtpLeaveOutSalt, b);
        // The template reads the plan, so its SSRC, first numbers and security must be set before
        // this loop.
        frame->bytes = rtp::PacketTemplate(objects, session, sender, receiver, blocks[b], *plan);
        // With no holder of the remote address the run still sends and counts, but its frames
        // reach no one.
        if (receiver != nullptr) {
            frame->receivers.push_back(receiver->id());
        }
        run->frames.push_back(std::move(frame));
    }
    // The plan owns the run from here on. The functions below copy values instead of holding the
    // plan, which would make the two keep each other alive.
    plan->run = run;
    // What the captures and dumps see of each packet: none left out, each with
    // its own numbers. Copies, since packets on the wire outlive the plan.
    run->withheld = [seed = run->seed, keys = plan->dropKeys, ppm = plan->dropPpm](long long index) {
        return LeftOut(seed, keys, ppm, index);
    };
    run->finish = [first = plan->firstSequence, timestamp = plan->firstTimestamp, increments = plan->increments](
                      long long index, std::vector<std::uint8_t>& bytes) {
        StampPacket(first, timestamp, increments, index, bytes);
    };
    // The address of a template is its key. The plan held as the value keeps the run and its
    // templates alive, so an address is not reused while its entry exists. Entries are made before
    // the run is added, as receive drops packets whose template it does not know.
    for (const auto& frame : run->frames) {
        plans_[frame.get()] = plan;
    }
    session.run = run;
    session.plan = plan;
    state_.traffic().addSenderRun(run);
}

void RtpNetwork::startInbound(RtpSessionObject& session)
{
    // A second start changes nothing; a second subscription would count every packet twice.
    if (session.subscription) {
        return;
    }
    // The callback keeps the id rather than the reference, and receive looks the session up again
    // for each packet.
    const RemoteId id = session.id();
    session.subscription =
        state_.traffic().subscribeArrivals(session.port, [this, id](const Arrival& arrival) { receive(id, arrival); });
}

// Ends reading but leaves the sources and last packets in place. Does nothing if the session is
// not subscribed, and a later start can subscribe again.
void RtpNetwork::stopInbound(RtpSessionObject& session)
{
    if (session.subscription) {
        state_.traffic().unsubscribeArrivals(*session.subscription);
        session.subscription.reset();
    }
}

// Adds the current run, computed for nowNs, to the totals of the session's earlier runs. A session
// that never started yields zero counts.
Rtp::OutboundResult RtpNetwork::outboundResult(const RtpSessionObject& session, long long nowNs) const
{
    SenderTotals sent;
    if (const auto kept = carried_.find(session.id()); kept != carried_.end()) {
        sent = kept->second;
    }
    long long lastTimestamp = static_cast<long long>(static_cast<std::uint32_t>(session.initialTimestamp));
    long long sequencesUsed = 0;
    long long firstSequence = 0;
    if (session.plan) {
        const SenderTotals now = totals(*session.plan, nowNs);
        sent.packets += now.packets;
        sent.octets += now.octets;
        sent.leftOut += now.leftOut;
        firstSequence = session.plan->firstSequence;
        sequencesUsed = now.slots;
        // Wraps are counted from the session's first timestamp and sequence number.
        const long long carriedSlots = sent.slots;
        // Steps back over the carried slots to the session's very first sequence number: a run
        // starting at 150 after 50 slots gives 100. The 16-bit cast keeps this right across wraps.
        firstSequence = static_cast<long long>(static_cast<std::uint16_t>(session.plan->firstSequence - carriedSlots));
        sequencesUsed += carriedSlots;
        // Taken from the last packet sent, so a wrap that only the next packet will bring is not
        // counted yet.
        lastTimestamp = now.slots > 0 ? session.plan->timestampAt(now.slots - 1) : session.plan->firstTimestamp;
    }
    using Id = Rtp::OutboundResultId;
    Rtp::OutboundResult result;
    result[Id::TimestampWrapArounds] = sent.timestampWraps + (lastTimestamp >> 32);
    // The last number used, unwrapped, divided by 65536: first 65530 and 10 used give 65539, so
    // one wrap.
    result[Id::SequenceNumberWrapArounds] = sequencesUsed > 0 ? (firstSequence + sequencesUsed - 1) >> 16 : 0;
    result[Id::NumberOfPacketsSent] = sent.packets;
    result[Id::NumberOfOctetsSent] = sent.octets;
    // Only packets left out on purpose; losses on the link do not show in the sender's counters.
    result[Id::NumberOfPacketsLost] = sent.leftOut;
    return result;
}

// Handles one frame arriving at a subscribed port: finds its plan and its source, checks that it
// can be read, then updates the source's counters and the packet buffer.
void RtpNetwork::receive(const RemoteId& sessionId, const Arrival& arrival)
{
    // Reports due up to this moment must leave before the packet is counted, or they would tell of
    // a packet not yet received.
    reportsUpTo(arrival.arrivalNs);
    RtpSessionObject* session = state_.objects().find<RtpSessionObject>(sessionId);
    // The port also gets frames that are not from an RTP run; they have no plan and are passed
    // over.
    const auto found = plans_.find(arrival.planned.get());
    if (session == nullptr || found == plans_.end()) {
        return;
    }
    // A packet left out never leaves its sender (StreamRun::withheld): none arrives.
    const RtpSendPlan& plan = *found->second;
    const std::vector<std::uint8_t>& bytes = arrival.bytes();
    const PortObject* port = state_.objects().find<PortObject>(session->port);
    const std::optional<std::size_t> udpAt =
        port ? rtp::UdpTo(state_.objects(), *port, session->localPort, bytes) : std::nullopt;
    // The fixed RTP header must be there in full before the SSRC and the version are read.
    if (!udpAt || bytes.size() < *udpAt + rtp::kUdpHeader + rtp::kRtpHeader) {
        return;
    }
    const std::size_t rtpAt = *udpAt + rtp::kUdpHeader;
    const std::uint32_t ssrc = rtp::Read32(bytes, rtpAt + 8);
    auto source = std::find_if(session->sources.begin(), session->sources.end(),
                               [ssrc](const RtpSource& s) { return s.ssrc == ssrc; });
    // A packet's sequence number and timestamp come from its place in the run
    // (its bytes carry the same, StampPacket).
    const std::uint16_t seq = static_cast<std::uint16_t>(plan.firstSequence + arrival.packet);
    const std::uint32_t timestamp = static_cast<std::uint32_t>(plan.timestampAt(arrival.packet));
    // The source is entered before the checks below, so even one whose packets cannot be read
    // shows up with its bad packets.
    if (source == session->sources.end()) {
        session->sources.push_back(rtp::FirstHeard(ssrc, seq));
        // Adding an element may invalidate iterators, so the position is taken anew.
        source = session->sources.end() - 1;
    }
    RtpSource& s = *source;
    // The top two bits of the first RTP byte are the version, which must be 2.
    if (!session->inbound().accepts(plan.security, plan.wrongMac) || (bytes[rtpAt] >> 6) != 2) {
        ++s.badPackets;
        return;
    }
    // A packet refused here adds nothing to the received count, the payload bytes, the jitter or
    // the buffer.
    if (!rtp::SequenceCounts(s, seq)) {
        return;
    }
    ++s.received;
    const std::pair<std::size_t, std::size_t> payload = rtp::PayloadOf(bytes, *udpAt);
    s.payloadBytes += static_cast<long long>(payload.second - payload.first);
    rtp::CountArrival(s, timestamp, arrival.arrivalNs, ReceiverClockHz(*session));

    if (session->payloadBufferSize > 0) {
        Rtp::PacketInfo packet = rtp::PacketInfoOf(bytes, rtpAt, payload);
        packet.sequenceNumber = seq;
        packet.timestamp = timestamp;
        packet.arrivalNs = arrival.arrivalNs;
        // The cycles are added as they are, already in steps of 65536: after one wrap, 65536 plus
        // a highest number of 3 gives 65539.
        packet.extendedSequenceNumber = static_cast<long long>(s.cycles) + s.maxSeq;
        session->lastPackets.push_back(std::move(packet));
        // A loop, because the buffer size may have been lowered by more than one since the last
        // packet. The oldest packets go first.
        while (session->lastPackets.size() > static_cast<std::size_t>(session->payloadBufferSize)) {
            session->lastPackets.pop_front();
        }
    }
}

// Sets the first report to now and sends it within this call. Starting an endpoint again moves its
// 5 s rhythm to the new time.
void RtpNetwork::startReports(RtcpEndpointObject& endpoint, long long nowNs)
{
    catchUp(nowNs);
    endpoint.nextReportNs = nowNs;
    reporting_ = true;
    reportsUpTo(nowNs);
    // The engine may be waiting for a later time, or for none, so it has to ask nextReportNs
    // again.
    state_.traffic().wakeScheduledSenders();
}

long long RtpNetwork::nextReportNs() const
{
    long long nextNs = std::numeric_limits<long long>::max();
    if (!reporting_) {
        return nextNs;
    }
    for (const RtcpEndpointObject* endpoint : state_.objects().all<RtcpEndpointObject>()) {
        if (endpoint->nextReportNs) {
            nextNs = std::min(nextNs, *endpoint->nextReportNs);
        }
        // Only the front is looked at, here and in reportsUpTo; reports are queued in the order
        // they are sent.
        if (!endpoint->onTheWay.empty()) {
            nextNs = std::min(nextNs, endpoint->onTheWay.front().arrivalNs);
        }
    }
    return nextNs;
}

// Each pass picks the earliest event of all endpoints and carries it out, until none is left up to
// and including nowNs. It ends because a sending moves its time on by 5 s and a hearing takes a
// report off its queue.
void RtpNetwork::reportsUpTo(long long nowNs)
{
    if (!reporting_) {
        return; // nothing was ever sent, so nothing can be on its way
    }
    // Sending and hearing in time order, so that a report tells what was
    // heard before it left.
    for (;;) {
        RtcpEndpointObject* next = nullptr;
        long long at = std::numeric_limits<long long>::max();
        bool sending = false;
        for (RtcpEndpointObject* endpoint : state_.objects().all<RtcpEndpointObject>()) {
            // Strict comparison: at equal times the endpoint listed first wins, and within one
            // endpoint sending goes before hearing.
            if (endpoint->nextReportNs && *endpoint->nextReportNs < at) {
                next = endpoint;
                at = *endpoint->nextReportNs;
                sending = true;
            }
            if (!endpoint->onTheWay.empty() && endpoint->onTheWay.front().arrivalNs < at) {
                next = endpoint;
                at = endpoint->onTheWay.front().arrivalNs;
                sending = false;
            }
        }
        if (next == nullptr || at > nowNs) {
            return;
        }
        if (sending) {
            // While reports are disabled their times pass without one.
            if (!next->disableReports) {
                sendReport(*next, at);
            }
            *next->nextReportNs += kRtcpReportIntervalNs;
            continue;
        }
        // Copied, since the next line removes it from the queue.
        const RtcpReport report = next->onTheWay.front();
        next->onTheWay.pop_front();
        // Records go by SSRC, not by endpoint, so reports with the same SSRC share one record.
        auto heard = std::find_if(next->heard.begin(), next->heard.end(),
                                  [&](const RtcpHeard& h) { return h.record.ssrc == report.ssrc; });
        if (heard == next->heard.end()) {
            next->heard.emplace_back();
            heard = next->heard.end() - 1;
            heard->record.ssrc = report.ssrc;
        }
        Hear(*heard, report);
    }
}

// Builds the report as of sentNs, which may lie before the time being caught up to, then records
// its frame and queues it at the endpoint that will hear it.
void RtpNetwork::sendReport(RtcpEndpointObject& endpoint, long long sentNs)
{
    ObjectTable& objects = state_.objects();
    // Counted even if the report finds no destination or is lost, since the number picks the loss
    // draw below.
    const long long index = endpoint.reportsSent++;
    RtcpReport report;
    report.ssrc = endpoint.localSSRC;
    report.sentNs = sentNs;
    // The watched session may be gone by now; the report then carries only the description items.
    RtpSessionObject* watched = endpoint.watched ? objects.find<RtpSessionObject>(*endpoint.watched) : nullptr;
    if (watched != nullptr) {
        if (watched->plan) {
            const Rtp::OutboundResult sent = outboundResult(*watched, sentNs);
            const long long packets = *sent.find(Rtp::OutboundResultId::NumberOfPacketsSent);
            // A session that was started but has not sent a packet yet still gives a receiver
            // report.
            if (packets > 0) {
                report.senderReport = true;
                report.packetsSent = packets;
                report.octetsSent = *sent.find(Rtp::OutboundResultId::NumberOfOctetsSent);
                const long long slots = traffic::SentAt(*watched->plan->run, sentNs);
                // Slot number slots is the packet after the last one sent: 250 packets of 160
                // ticks give the first timestamp plus 40000.
                report.rtpTimestamp = watched->plan->timestampAt(slots);
            }
        }
        const double clockHz = ReceiverClockHz(*watched);
        for (RtpSource& source : watched->sources) {
            // A source still on probation is not reported.
            if (source.probation > 0) {
                continue;
            }
            Rtcp::ReceiverDetails block = rtp::ReportBlock(source, clockHz);
            // What this endpoint heard from the source's own endpoint.
            for (const RtcpHeard& heard : endpoint.heard) {
                // Without a sender report from this SSRC there is nothing to refer to, and both
                // fields stay as ReportBlock left them.
                if (heard.record.ssrc == source.ssrc && heard.lastSenderReportNs >= 0) {
                    block.remoteLastSenderReport = heard.record.lastSenderReport;
                    const long long arrivedNs = heard.record.lastSenderReportTimevalSec * 1000000000 +
                                                heard.record.lastSenderReportTimevalUsec * 1000;
                    // In units of 1/65536 s, so 1.5 s give 98304. The shift is done in 128 bits
                    // because in 64 it would overflow after about 39 hours.
                    block.remoteDelaySinceLastSenderReport =
                        static_cast<long long>((static_cast<__int128>(sentNs - arrivedNs) << 16) / 1000000000);
                }
            }
            report.blocks.push_back(block);
        }
    }
    const std::pair<const std::string*, bool> items[] = {
        {&endpoint.cname, endpoint.sendCName}, {&endpoint.name, endpoint.sendName},
        {&endpoint.email, endpoint.sendEmail}, {&endpoint.phone, endpoint.sendPhone},
        {&endpoint.loc, endpoint.sendLoc},     {&endpoint.note, endpoint.sendNote},
        {&endpoint.tool, endpoint.sendTool}};
    for (std::size_t i = 0; i < 7; ++i) {
        // An item not chosen stays empty, which Hear takes as no news rather than as a cleared
        // text.
        if (items[i].second) {
            report.items[i] = *items[i].first;
        }
    }

    // Where it goes: the endpoint on the sender's segment at the remote address
    // and port. Without a holder of the address it has nowhere to go.
    const PortObject* sender = objects.find<PortObject>(endpoint.port);
    // Looked up for each report, so a change of address takes effect with the next one.
    const PortObject* holder = sender ? rtp::HolderOf(objects, *sender, endpoint.remoteAddress) : nullptr;
    if (holder == nullptr) {
        return;
    }
    const LinkImpairment& link = state_.traffic().settings().link;
    const bool lost = traffic::LostUse(state_.traffic().settings().seed, traffic::KeyOf(endpoint.id()) ^ kRtcpLossSalt,
                                       link.lossPpm, index);
    // A lost report is still recorded as leaving its port, only without a port that it reaches.
    FrameRoute route = traffic::Direct(sender, lost ? nullptr : holder, sentNs);
    route.arrivalNs = sentNs + link.latencyNs;
    state_.traffic().recordFrame(route, RtcpFrameBuild(objects, endpoint, *sender, *holder, report));
    if (lost) {
        return;
    }
    for (RtcpEndpointObject* other : objects.all<RtcpEndpointObject>()) {
        // The first endpoint that matches gets the report. If none listens on that port or accepts
        // its security, the frame has been recorded but nobody hears it.
        if (other->port == holder->id() && other->localPort == endpoint.remotePort &&
            other->inbound().accepts(endpoint.outbound(), endpoint.wrongMac)) {
            report.arrivalNs = sentNs + link.latencyNs;
            other->onTheWay.push_back(report);
            return;
        }
    }
}

} // namespace sim
