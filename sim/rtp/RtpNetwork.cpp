#include "sim/rtp/RtpNetwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "sim/SimState.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"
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
    kRtpSequenceSalt = 0x5254500001,
    kRtpLeaveOutSalt = 0x5254500002,
    kRtcpLossSalt = 0x5254500003,
};

constexpr std::uint32_t kSequenceModulus = 1u << 16;
constexpr std::uint32_t kMaxDropout = 3000;
constexpr std::uint32_t kMaxMisorder = 100;
constexpr std::uint32_t kMinSequential = 2;
constexpr std::size_t kEthernetHeader = 14;
constexpr std::size_t kIPv4Header = 20;
constexpr std::size_t kIPv6Header = 40;
constexpr std::size_t kUdpHeader = 8;
constexpr std::size_t kRtpHeader = 12;
constexpr std::size_t kMinimumFrame = 60;
constexpr std::uint32_t kIPv4Type = 0x0800;
constexpr std::uint32_t kIPv6Type = 0x86dd;

// The protocol of kind P among a port's children, if it has one.
template <typename P>
const P* ProtocolOf(const ObjectTable& objects, const RemoteId& port)
{
    if (const PortObject* owner = objects.find<PortObject>(port)) {
        for (const RemoteId& child : owner->children()) {
            if (const P* protocol = objects.find<P>(child)) {
                return protocol;
            }
        }
    }
    return nullptr;
}

// An IPv6 address a host sends from: its first own address, else its link-local one.
std::optional<Korbalux::IPv6Address> IPv6SourceOf(const IPv6ProtocolObject& protocol, const PortObject& port)
{
    if (!protocol.stackUp) {
        return std::nullopt;
    }
    for (const std::vector<IPv6HostAddress>* list : {&protocol.manual, &protocol.stateless, &protocol.dhcp}) {
        if (!list->empty()) {
            return list->front().address;
        }
    }
    return LinkLocalAddressFor(port.macAddress());
}

// Whether the port holds `address`, an IPv4 or IPv6 text.
bool PortHolds(const ObjectTable& objects, const PortObject& port, const std::string& address)
{
    if (Korbalux::IPv4Address::IsValidAddress(address)) {
        const IPv4ProtocolObject* protocol = ProtocolOf<IPv4ProtocolObject>(objects, port.id());
        return protocol != nullptr && protocol->ip == Korbalux::IPv4Address::FromString(address);
    }
    if (Korbalux::IPv6Address::IsValidAddress(address)) {
        const IPv6ProtocolObject* protocol = ProtocolOf<IPv6ProtocolObject>(objects, port.id());
        return protocol != nullptr &&
               HoldsIPv6Address(*protocol, port.macAddress(), Korbalux::IPv6Address::FromString(address));
    }
    return false;
}

// The port on `sender`'s segment, other than it, that holds `address`; the
// first made when several do.
const PortObject* HolderOf(const ObjectTable& objects, const PortObject& sender, const std::string& address)
{
    for (const PortObject* port : objects.all<PortObject>()) {
        if (port != &sender && port->segment() == sender.segment() && PortHolds(objects, *port, address)) {
            return port;
        }
    }
    return nullptr;
}

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, value >> 16);
    Put16(bytes, at + 2, value & 0xffff);
}

std::uint32_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (Read16(bytes, at) << 16) | Read16(bytes, at + 2);
}

template <std::size_t N>
void PutBytes(std::vector<std::uint8_t>& bytes, std::size_t at, const std::array<std::uint8_t, N>& value)
{
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(at));
}

// Bytes of the network header a session's packets carry: IPv6 for an IPv6
// destination, else IPv4.
std::size_t NetworkHeaderOf(const RtpSessionObject& session)
{
    return Korbalux::IPv6Address::IsValidAddress(session.remoteAddress) ? kIPv6Header : kIPv4Header;
}

// The IPv4 header of a packet of `ipBytes` bytes from `source` (none: 0.0.0.0).
void PutIPv4Header(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t ipBytes,
                   const IPv4ProtocolObject* source, const std::string& destination)
{
    bytes[at] = 0x45;
    Put16(bytes, at + 2, static_cast<std::uint32_t>(ipBytes));
    Put16(bytes, at + 6, 0x4000);
    bytes[at + 8] = 64;
    bytes[at + 9] = 17;
    if (source != nullptr) {
        PutBytes(bytes, at + 12, source->ip.getBytes());
    }
    const Korbalux::IPv4Address to = Korbalux::IPv4Address::FromString(destination);
    PutBytes(bytes, at + 16, to.getBytes());
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kIPv4Header; i += 2) {
        sum += Read16(bytes, at + i);
    }
    while (sum > 0xffff) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    Put16(bytes, at + 10, ~sum & 0xffff);
}

// The IPv6 header of a packet whose payload is `payloadBytes` bytes.
void PutIPv6Header(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t payloadBytes,
                   const std::optional<Korbalux::IPv6Address>& source, const std::string& destination)
{
    bytes[at] = 0x60;
    Put16(bytes, at + 4, static_cast<std::uint32_t>(payloadBytes));
    bytes[at + 6] = 17;
    bytes[at + 7] = 64;
    if (source) {
        PutBytes(bytes, at + 8, source->getBytes());
    }
    const Korbalux::IPv6Address to = Korbalux::IPv6Address::FromString(destination);
    PutBytes(bytes, at + 24, to.getBytes());
}

// Ethernet, IP and UDP headers around one RTP packet of block `block`; the
// sequence number and timestamp fields are those of the run's first packet.
std::vector<std::uint8_t> PacketTemplate(const ObjectTable& objects, const RtpSessionObject& session,
                                         const PortObject& sender, const PortObject* receiver,
                                         const Rtp::PayloadBlock& block, const RtpSendPlan& plan)
{
    const std::size_t csrcs = std::min<std::size_t>(session.contributingSources.size(), 15);
    const std::size_t header = kRtpHeader + 4 * csrcs;
    std::size_t rtpBytes = header + block.data.size();
    std::size_t padding = 0;
    if (session.minimumPacketSize > 0 && rtpBytes < static_cast<std::size_t>(session.minimumPacketSize)) {
        padding = std::min<std::size_t>(static_cast<std::size_t>(session.minimumPacketSize) - rtpBytes, 255);
        rtpBytes += padding;
    }
    const std::size_t network = NetworkHeaderOf(session);
    const std::size_t ipBytes = network + kUdpHeader + rtpBytes;
    std::vector<std::uint8_t> bytes(std::max(kEthernetHeader + ipBytes, kMinimumFrame), 0);
    if (receiver != nullptr) {
        PutBytes(bytes, 0, receiver->macAddress().getBytes());
    }
    PutBytes(bytes, 6, sender.macAddress().getBytes());
    std::size_t at = kEthernetHeader;
    if (network == kIPv6Header) {
        Put16(bytes, 12, kIPv6Type);
        const IPv6ProtocolObject* source = ProtocolOf<IPv6ProtocolObject>(objects, sender.id());
        PutIPv6Header(bytes, at, kUdpHeader + rtpBytes, source ? IPv6SourceOf(*source, sender) : std::nullopt,
                      session.remoteAddress);
    } else {
        Put16(bytes, 12, kIPv4Type);
        PutIPv4Header(bytes, at, ipBytes, ProtocolOf<IPv4ProtocolObject>(objects, sender.id()), session.remoteAddress);
    }
    at += network;
    Put16(bytes, at, static_cast<std::uint32_t>(session.localPort));
    Put16(bytes, at + 2, static_cast<std::uint32_t>(session.remotePort));
    Put16(bytes, at + 4, static_cast<std::uint32_t>(kUdpHeader + rtpBytes));
    at += kUdpHeader;
    bytes[at] = static_cast<std::uint8_t>(0x80 | (padding > 0 ? 0x20 : 0) | csrcs);
    bytes[at + 1] = static_cast<std::uint8_t>(((block.marker & 1) << 7) | (block.payloadType & 0x7f));
    Put16(bytes, at + 2, plan.firstSequence);
    Put32(bytes, at + 4, plan.firstTimestamp);
    Put32(bytes, at + 8, plan.ssrc);
    for (std::size_t i = 0; i < csrcs; ++i) {
        Put32(bytes, at + kRtpHeader + 4 * i, static_cast<std::uint32_t>(session.contributingSources[i]));
    }
    std::copy(block.data.begin(), block.data.end(), bytes.begin() + static_cast<long>(at + header));
    if (padding > 0) {
        bytes[at + rtpBytes - 1] = static_cast<std::uint8_t>(padding);
    }
    return bytes;
}

// Bytes of the largest frame a session sends with these blocks (without CRC).
long long LargestFrame(const RtpSessionObject& session, const std::vector<Rtp::PayloadBlock>& blocks)
{
    const long long csrcs = std::min<long long>(static_cast<long long>(session.contributingSources.size()), 15);
    const long long headers = static_cast<long long>(kEthernetHeader + NetworkHeaderOf(session) + kUdpHeader);
    long long largest = 0;
    for (const Rtp::PayloadBlock& block : blocks) {
        const long long rtp =
            static_cast<long long>(kRtpHeader) + 4 * csrcs + static_cast<long long>(block.data.size());
        const long long padded = std::max<long long>(rtp, std::min<long long>(session.minimumPacketSize, rtp + 255));
        largest = std::max(largest, headers + padded);
    }
    return std::max(largest, static_cast<long long>(kMinimumFrame));
}

// Where the UDP header of a received frame starts, when it is a UDP packet
// to `port`'s address `localPort`; nothing otherwise.
std::optional<std::size_t> UdpTo(const ObjectTable& objects, const PortObject& port, std::int32_t localPort,
                                 const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < kEthernetHeader + kIPv4Header + kUdpHeader) {
        return std::nullopt;
    }
    const std::uint32_t type = Read16(bytes, 12);
    std::size_t udp = 0;
    bool addressed = false;
    if (type == kIPv4Type && bytes[kEthernetHeader + 9] == 17) {
        udp = kEthernetHeader + kIPv4Header;
        const IPv4ProtocolObject* own = ProtocolOf<IPv4ProtocolObject>(objects, port.id());
        addressed = own != nullptr && Read32(bytes, kEthernetHeader + 16) == IPv4Value(own->ip);
    } else if (type == kIPv6Type && bytes.size() >= kEthernetHeader + kIPv6Header + kUdpHeader &&
               bytes[kEthernetHeader + 6] == 17) {
        udp = kEthernetHeader + kIPv6Header;
        std::array<std::uint8_t, 16> to{};
        std::copy(bytes.begin() + kEthernetHeader + 24, bytes.begin() + kEthernetHeader + 40, to.begin());
        const IPv6ProtocolObject* own = ProtocolOf<IPv6ProtocolObject>(objects, port.id());
        addressed = own != nullptr && HoldsIPv6Address(*own, port.macAddress(), Korbalux::IPv6Address(to));
    }
    if (!addressed || Read16(bytes, udp + 2) != static_cast<std::uint32_t>(localPort)) {
        return std::nullopt;
    }
    return udp;
}

// The middle 32 bits of the NTP form of a server time.
long long NtpMiddle(long long ns)
{
    const std::uint64_t seconds = static_cast<std::uint64_t>(ns / 1000000000) + 2208988800ULL;
    const std::uint64_t fraction =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(ns % 1000000000) << 32) / 1000000000);
    return static_cast<long long>(((seconds & 0xffff) << 16) | (fraction >> 16));
}

// The report block about one source, as RFC 3550 A.3 makes it; moves the
// source's prior counts on.
Rtcp::ReceiverDetails ReportBlock(RtpSource& source, double clockHz)
{
    const std::uint32_t extendedMax = source.cycles + source.maxSeq;
    const long long expected = static_cast<long long>(extendedMax) - source.baseSeq + 1;
    long long lost = expected - source.received;
    lost = std::clamp<long long>(lost, -0x800000, 0x7fffff);
    const long long expectedInterval = expected - source.expectedPrior;
    const long long receivedInterval = static_cast<long long>(source.received) - source.receivedPrior;
    source.expectedPrior = static_cast<std::uint32_t>(expected);
    source.receivedPrior = source.received;
    const long long lostInterval = expectedInterval - receivedInterval;
    const long long fraction = expectedInterval == 0 || lostInterval <= 0 ? 0 : (lostInterval << 8) / expectedInterval;
    Rtcp::ReceiverDetails block;
    block.ssrc = source.ssrc;
    block.remoteJitter = std::llround(source.jitterNs * clockHz / 1e9);
    block.remotePacketLoss = lost;
    block.remoteFractionLoss = static_cast<double>(fraction) / 256.0;
    block.remoteExtendedHighestSequence = extendedMax;
    return block;
}

} // namespace

std::uint64_t SecretDigest(const std::vector<unsigned char>& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return traffic::Mix(hash ^ bytes.size());
}

std::uint64_t RtcpLossKey(const RemoteId& endpoint) { return traffic::KeyOf(endpoint) ^ kRtcpLossSalt; }

Rtp::InboundResult RtpSource::counters() const
{
    using Id = Rtp::InboundResultId;
    Rtp::InboundResult map;
    map[Id::Ssrc] = ssrc;
    map[Id::MaxSeq] = maxSeq;
    map[Id::SeqCycles] = cycles / kSequenceModulus;
    map[Id::BaseSeq] = baseSeq;
    map[Id::BadSeq] = badSeq;
    map[Id::Probation] = probation;
    map[Id::Received] = received;
    map[Id::PayloadBytesReceived] = payloadBytes;
    map[Id::BadPacketsReceived] = badPackets;
    map[Id::Misordered] = misordered;
    map[Id::ExpectedPrior] = expectedPrior;
    map[Id::ReceivedPrior] = receivedPrior;
    map[Id::InterArrivalJitter] = std::llround(jitterNs);
    map[Id::Transit] = transit;
    map[Id::TimestampWraparounds] = timestampWraps;
    map[Id::TimestampPrior] = timestampPrior;
    return map;
}

bool RtpSendPlan::leftOut(long long index) const
{
    if (dropPpm <= 0) {
        return false;
    }
    const long long n = static_cast<long long>(blocks());
    return traffic::LostUse(run->seed, dropKeys[static_cast<std::size_t>(index % n)], dropPpm, index / n);
}

long long RtpSendPlan::timestampAt(long long index) const
{
    const long long n = static_cast<long long>(blocks());
    long long cycle = 0;
    for (long long increment : increments) {
        cycle += increment;
    }
    long long before = (index / n) * cycle;
    for (long long b = 0; b < index % n; ++b) {
        before += increments[static_cast<std::size_t>(b)];
    }
    return static_cast<long long>(firstTimestamp) + before;
}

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

void RtpNetwork::catchUp(long long nowNs)
{
    state_.traffic().deliverArrivals(nowNs);
    reportsUpTo(nowNs);
}

RtpNetwork::SenderTotals RtpNetwork::totals(const RtpSendPlan& plan, long long nowNs) const
{
    SenderTotals sent;
    const StreamRun& run = *plan.run;
    sent.slots = traffic::SentAt(run, nowNs);
    const std::size_t n = plan.blocks();
    for (std::size_t b = 0; b < n; ++b) {
        const long long uses = traffic::UsesOf(sent.slots, b, n);
        const long long left =
            plan.dropPpm > 0 ? traffic::LostAmong(run.seed, plan.dropKeys[b], plan.dropPpm, uses) : 0;
        sent.packets += uses - left;
        sent.leftOut += left;
        sent.octets += (uses - left) * plan.payloadSizes[b];
    }
    return sent;
}

void RtpNetwork::startOutbound(RtpSessionObject& session, long long nowNs)
{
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
        const traffic::Wide bits = traffic::Wide(LargestFrame(session, blocks) + 24) * 8;
        if (interface->speedBps > 0 &&
            bits * 1000000000 > traffic::Wide(session.interPacketGapNs) * interface->speedBps) {
            throw Korbalux::Communication::InvalidConfig(session.interPacketGapNs);
        }
    }

    auto plan = std::make_shared<RtpSendPlan>();
    plan->ssrc = static_cast<std::uint32_t>(session.localSSRC);
    if (session.plan) {
        // Carries on from where the stopped run was.
        const SenderTotals before = totals(*session.plan, nowNs);
        SenderTotals& kept = carried_[session.id()];
        kept.packets += before.packets;
        kept.octets += before.octets;
        kept.leftOut += before.leftOut;
        kept.slots += before.slots;
        kept.timestampWraps += session.plan->timestampAt(before.slots) >> 32;
        plan->firstSequence = static_cast<std::uint16_t>(session.plan->firstSequence + before.slots);
        plan->firstTimestamp = static_cast<std::uint32_t>(session.plan->timestampAt(before.slots));
        state_.traffic().retireSenderRun(session.run, nowNs);
    } else {
        plan->firstSequence =
            static_cast<std::uint16_t>(traffic::Hash(settings.seed, traffic::KeyOf(session.id()), kRtpSequenceSalt, 0));
        plan->firstTimestamp = static_cast<std::uint32_t>(session.initialTimestamp);
    }
    const long long defaultIncrement =
        std::llround(static_cast<double>(session.interPacketGapNs) * kDefaultRtpClockHz / 1e9);
    plan->dropPpm = static_cast<int>(std::llround(session.lossFraction * 1e6));
    plan->security = session.outbound();
    plan->wrongMac = session.forceWrongMac;

    auto run = std::make_shared<StreamRun>();
    run->startNs = nowNs;
    run->count = -1;
    run->gapNs = session.interPacketGapNs;
    run->link = settings.link;
    run->seed = settings.seed;
    run->streamKey = traffic::KeyOf(session.id());
    run->stream = session.id();
    run->port = session.port;
    const PortObject* receiver = HolderOf(objects, sender, session.remoteAddress);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        plan->payloadSizes.push_back(static_cast<long long>(blocks[b].data.size()));
        plan->increments.push_back(blocks[b].timestampIncrement > 0 ? blocks[b].timestampIncrement : defaultIncrement);
        plan->dropKeys.push_back(traffic::Hash(settings.seed, traffic::KeyOf(session.id()), kRtpLeaveOutSalt, b));
        auto frame = std::make_shared<PlannedFrame>();
        frame->id = session.id();
        // Each template of each run is lost on the link on its own.
        frame->key =
            traffic::Hash(settings.seed, run->streamKey ^ static_cast<std::uint64_t>(nowNs), kRtpLeaveOutSalt, b);
        frame->bytes = PacketTemplate(objects, session, sender, receiver, blocks[b], *plan);
        if (receiver != nullptr) {
            frame->receivers.push_back(receiver->id());
        }
        run->frames.push_back(std::move(frame));
    }
    plan->run = run;
    for (const auto& frame : run->frames) {
        plans_[frame.get()] = plan;
    }
    session.run = run;
    session.plan = plan;
    state_.traffic().addSenderRun(run);
}

void RtpNetwork::startInbound(RtpSessionObject& session)
{
    if (session.subscription) {
        return;
    }
    const RemoteId id = session.id();
    session.subscription =
        state_.traffic().subscribeArrivals(session.port, [this, id](const Arrival& arrival) { receive(id, arrival); });
}

void RtpNetwork::stopInbound(RtpSessionObject& session)
{
    if (session.subscription) {
        state_.traffic().unsubscribeArrivals(*session.subscription);
        session.subscription.reset();
    }
}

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
        firstSequence = static_cast<long long>(static_cast<std::uint16_t>(session.plan->firstSequence - carriedSlots));
        sequencesUsed += carriedSlots;
        lastTimestamp = now.slots > 0 ? session.plan->timestampAt(now.slots - 1) : session.plan->firstTimestamp;
    }
    using Id = Rtp::OutboundResultId;
    Rtp::OutboundResult result;
    result[Id::TimestampWrapArounds] = sent.timestampWraps + (lastTimestamp >> 32);
    result[Id::SequenceNumberWrapArounds] = sequencesUsed > 0 ? (firstSequence + sequencesUsed - 1) >> 16 : 0;
    result[Id::NumberOfPacketsSent] = sent.packets;
    result[Id::NumberOfOctetsSent] = sent.octets;
    result[Id::NumberOfPacketsLost] = sent.leftOut;
    return result;
}

void RtpNetwork::receive(const RemoteId& sessionId, const Arrival& arrival)
{
    reportsUpTo(arrival.arrivalNs);
    RtpSessionObject* session = state_.objects().find<RtpSessionObject>(sessionId);
    const auto found = plans_.find(arrival.planned.get());
    if (session == nullptr || found == plans_.end()) {
        return;
    }
    const RtpSendPlan& plan = *found->second;
    if (plan.leftOut(arrival.packet)) {
        return; // it never left the sender
    }
    const std::vector<std::uint8_t>& bytes = arrival.bytes;
    const PortObject* port = state_.objects().find<PortObject>(session->port);
    const std::optional<std::size_t> udpAt =
        port ? UdpTo(state_.objects(), *port, session->localPort, bytes) : std::nullopt;
    if (!udpAt || bytes.size() < *udpAt + kUdpHeader + kRtpHeader) {
        return;
    }
    const std::size_t udp = *udpAt;
    const std::size_t rtp = udp + kUdpHeader;
    const std::uint32_t ssrc = Read32(bytes, rtp + 8);
    auto source = std::find_if(session->sources.begin(), session->sources.end(),
                               [ssrc](const RtpSource& s) { return s.ssrc == ssrc; });
    const std::uint16_t seq = static_cast<std::uint16_t>(plan.firstSequence + arrival.packet);
    if (source == session->sources.end()) {
        RtpSource fresh;
        fresh.ssrc = ssrc;
        fresh.baseSeq = seq;
        fresh.maxSeq = static_cast<std::uint16_t>(seq - 1);
        fresh.badSeq = kSequenceModulus + 1;
        fresh.probation = kMinSequential;
        session->sources.push_back(fresh);
        source = session->sources.end() - 1;
    }
    RtpSource& s = *source;
    if (!session->inbound().accepts(plan.security, plan.wrongMac) || (bytes[rtp] >> 6) != 2) {
        ++s.badPackets;
        return;
    }

    // RFC 3550 A.1: whether the packet counts.
    const auto initSequence = [&s](std::uint16_t first) {
        s.baseSeq = first;
        s.maxSeq = first;
        s.badSeq = kSequenceModulus + 1;
        s.cycles = 0;
        s.received = 0;
        s.receivedPrior = 0;
        s.expectedPrior = 0;
    };
    const std::uint16_t delta = static_cast<std::uint16_t>(seq - s.maxSeq);
    bool counts = true;
    if (s.probation > 0) {
        if (seq == static_cast<std::uint16_t>(s.maxSeq + 1)) {
            --s.probation;
            s.maxSeq = seq;
            if (s.probation == 0) {
                initSequence(seq);
            } else {
                counts = false;
            }
        } else {
            s.probation = kMinSequential - 1;
            s.maxSeq = seq;
            counts = false;
        }
    } else if (delta < kMaxDropout) {
        if (seq < s.maxSeq) {
            s.cycles += kSequenceModulus;
        }
        s.maxSeq = seq;
    } else if (delta <= kSequenceModulus - kMaxMisorder) {
        if (seq == s.badSeq) {
            initSequence(seq);
        } else {
            s.badSeq = (seq + 1) & (kSequenceModulus - 1);
            ++s.badPackets;
            counts = false;
        }
    } else {
        ++s.misordered;
    }
    if (!counts) {
        return;
    }
    ++s.received;

    const std::size_t csrcs = bytes[rtp] & 0x0f;
    const std::size_t header = kRtpHeader + 4 * csrcs;
    const std::size_t rtpBytes = Read16(bytes, udp + 4) - kUdpHeader;
    std::size_t payloadEnd = rtp + std::min(rtpBytes, bytes.size() - rtp);
    if ((bytes[rtp] & 0x20) != 0 && payloadEnd > rtp + header) {
        payloadEnd -= std::min<std::size_t>(bytes[payloadEnd - 1], payloadEnd - rtp - header);
    }
    const std::size_t payloadStart = std::min(rtp + header, payloadEnd);
    s.payloadBytes += static_cast<long long>(payloadEnd - payloadStart);

    // RFC 3550 A.8, the times in nanoseconds at the receiver's clock rate.
    const long long wideTimestamp = plan.timestampAt(arrival.packet);
    const std::uint32_t timestamp = static_cast<std::uint32_t>(wideTimestamp);
    const double clockHz = session->inboundClockHz > 0 ? session->inboundClockHz : kDefaultRtpClockHz;
    const long long arrivalUnits = static_cast<long long>(static_cast<__int128>(arrival.arrivalNs) *
                                                          static_cast<__int128>(std::llround(clockHz)) / 1000000000);
    const long long transit = arrivalUnits - timestamp;
    if (s.haveTransit) {
        const double timestampStepNs =
            static_cast<double>(static_cast<std::int32_t>(timestamp - s.timestampPrior)) * 1e9 / clockHz;
        const double d = static_cast<double>(arrival.arrivalNs - s.previousArrivalNs) - timestampStepNs;
        s.jitterNs += (std::fabs(d) - s.jitterNs) / 16.0;
    }
    if (s.haveTimestamp && timestamp < s.timestampPrior && s.timestampPrior - timestamp > 0x80000000u) {
        ++s.timestampWraps;
    }
    s.transit = transit;
    s.haveTransit = true;
    s.haveTimestamp = true;
    s.previousArrivalNs = arrival.arrivalNs;
    s.timestampPrior = timestamp;

    if (session->payloadBufferSize > 0) {
        Rtp::PacketInfo packet;
        packet.version = bytes[rtp] >> 6;
        packet.padding = (bytes[rtp] >> 5) & 1;
        packet.extension = (bytes[rtp] >> 4) & 1;
        packet.csrcCount = static_cast<std::int32_t>(csrcs);
        packet.marker = bytes[rtp + 1] >> 7;
        packet.payloadType = bytes[rtp + 1] & 0x7f;
        packet.sequenceNumber = seq;
        packet.payloadLength = static_cast<std::int32_t>(payloadEnd - payloadStart);
        packet.timestamp = timestamp;
        packet.ssrc = ssrc;
        packet.arrivalNs = arrival.arrivalNs;
        packet.extendedSequenceNumber = static_cast<long long>(s.cycles) + s.maxSeq;
        packet.payload.assign(bytes.begin() + static_cast<long>(payloadStart),
                              bytes.begin() + static_cast<long>(payloadEnd));
        session->lastPackets.push_back(std::move(packet));
        while (session->lastPackets.size() > static_cast<std::size_t>(session->payloadBufferSize)) {
            session->lastPackets.pop_front();
        }
    }
}

void RtpNetwork::startReports(RtcpEndpointObject& endpoint, long long nowNs)
{
    catchUp(nowNs);
    endpoint.nextReportNs = nowNs;
    reporting_ = true;
    reportsUpTo(nowNs);
}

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
        const RtcpReport report = next->onTheWay.front();
        next->onTheWay.pop_front();
        auto heard = std::find_if(next->heard.begin(), next->heard.end(),
                                  [&](const RtcpHeard& h) { return h.record.ssrc == report.ssrc; });
        if (heard == next->heard.end()) {
            next->heard.emplace_back();
            heard = next->heard.end() - 1;
            heard->record.ssrc = report.ssrc;
        }
        Rtcp::InboundResult& record = heard->record;
        ++record.packetsReceived;
        heard->delaySumNs += report.arrivalNs - report.sentNs;
        if (report.senderReport) {
            if (heard->lastSenderReportNs >= 0 && report.sentNs > heard->lastSenderReportNs) {
                record.remoteRtpTimeStampIncrement =
                    static_cast<double>(report.rtpTimestamp - heard->lastSenderRtpTimestamp) * 1e9 /
                    static_cast<double>(report.sentNs - heard->lastSenderReportNs);
            }
            heard->lastSenderReportNs = report.sentNs;
            heard->lastSenderRtpTimestamp = report.rtpTimestamp;
            record.remotePacketsSent = report.packetsSent;
            record.remoteOctetsSent = report.octetsSent;
            record.lastSenderReport = NtpMiddle(report.sentNs);
            record.lastSenderReportTimevalSec = report.arrivalNs / 1000000000;
            record.lastSenderReportTimevalUsec = (report.arrivalNs % 1000000000) / 1000;
        }
        std::string* items[] = {&record.remoteCName,    &record.remoteName, &record.remoteEmail, &record.remotePhone,
                                &record.remoteLocation, &record.remoteNote, &record.remoteTool};
        for (std::size_t i = 0; i < 7; ++i) {
            if (!report.items[i].empty()) {
                *items[i] = report.items[i];
            }
        }
        record.receiverDetails = report.blocks;
        const double meanDelay =
            static_cast<double>(heard->delaySumNs) / static_cast<double>(record.packetsReceived) / 1e9;
        for (Rtcp::ReceiverDetails& block : record.receiverDetails) {
            block.remoteAverageTransmissionDelay = meanDelay;
        }
    }
}

void RtpNetwork::sendReport(RtcpEndpointObject& endpoint, long long sentNs)
{
    ObjectTable& objects = state_.objects();
    const long long index = endpoint.reportsSent++;
    RtcpReport report;
    report.ssrc = endpoint.localSSRC;
    report.sentNs = sentNs;
    RtpSessionObject* watched = endpoint.watched ? objects.find<RtpSessionObject>(*endpoint.watched) : nullptr;
    if (watched != nullptr) {
        if (watched->plan) {
            const Rtp::OutboundResult sent = outboundResult(*watched, sentNs);
            const long long packets = *sent.find(Rtp::OutboundResultId::NumberOfPacketsSent);
            if (packets > 0) {
                report.senderReport = true;
                report.packetsSent = packets;
                report.octetsSent = *sent.find(Rtp::OutboundResultId::NumberOfOctetsSent);
                const long long slots = traffic::SentAt(*watched->plan->run, sentNs);
                report.rtpTimestamp = watched->plan->timestampAt(slots);
            }
        }
        const double clockHz = watched->inboundClockHz > 0 ? watched->inboundClockHz : kDefaultRtpClockHz;
        for (RtpSource& source : watched->sources) {
            if (source.probation > 0) {
                continue;
            }
            Rtcp::ReceiverDetails block = ReportBlock(source, clockHz);
            // What this endpoint heard from the source's own endpoint.
            for (const RtcpHeard& heard : endpoint.heard) {
                if (heard.record.ssrc == source.ssrc && heard.lastSenderReportNs >= 0) {
                    block.remoteLastSenderReport = heard.record.lastSenderReport;
                    const long long arrivedNs = heard.record.lastSenderReportTimevalSec * 1000000000 +
                                                heard.record.lastSenderReportTimevalUsec * 1000;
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
        if (items[i].second) {
            report.items[i] = *items[i].first;
        }
    }

    // Where it goes: the endpoint on the sender's segment at the remote address and port.
    const PortObject* sender = objects.find<PortObject>(endpoint.port);
    const PortObject* holder = sender ? HolderOf(objects, *sender, endpoint.remoteAddress) : nullptr;
    if (holder == nullptr) {
        return;
    }
    const LinkImpairment& link = state_.traffic().settings().link;
    if (traffic::LostUse(state_.traffic().settings().seed, traffic::KeyOf(endpoint.id()) ^ kRtcpLossSalt, link.lossPpm,
                         index)) {
        return;
    }
    for (RtcpEndpointObject* other : objects.all<RtcpEndpointObject>()) {
        if (other->port == holder->id() && other->localPort == endpoint.remotePort &&
            other->inbound().accepts(endpoint.outbound(), endpoint.wrongMac)) {
            report.arrivalNs = sentNs + link.latencyNs;
            other->onTheWay.push_back(report);
            return;
        }
    }
}

} // namespace sim
