/*
 * Works out which ports and devices receive a planned frame, and how many of its uses have arrived
 * by a given time. Route fills a frame's receivers and, for a joined multicast group, a callback
 * giving the times each port listens. Deliveries and ArrivalExtremes then derive counts, times and
 * sizes from the send plan and the link's delay bounds, looking one by one only at uses near the
 * edges. Heard and HeardExtremes apply these two to each listening window and combine the results.
 */
#include "sim/traffic/Delivery.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>

#include "sim/traffic/FrameSizes.h"
#include "sim/traffic/LinkLoss.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

namespace {

// Writes lower-case hex with colons, the form Route compares with a port's MAC as text. The 18
// characters are 12 digits, 5 colons and the closing zero. The caller must pass at least six
// bytes.
std::string MacText(const std::vector<std::uint8_t>& bytes)
{
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

} // namespace

std::vector<const PortObject*> Neighbours(const ObjectTable& objects, const PortObject* sender)
{
    std::vector<const PortObject*> neighbours;
    for (const PortObject* port : objects.all<PortObject>()) {
        // The null test comes before sender->segment(), so a missing sender yields an empty list.
        if (port != sender && sender != nullptr && port->segment() == sender->segment()) {
            neighbours.push_back(port);
        }
    }
    return neighbours;
}

std::vector<const PortObject*> UntaggedPorts(const ObjectTable& objects)
{
    std::vector<const PortObject*> ports;
    for (const PortObject* port : objects.all<PortObject>()) {
        if (port->vlanTags.empty()) {
            ports.push_back(port);
        }
    }
    return ports;
}

// Combines the rates as independent events instead of adding them, so the result can't pass one
// million. With rates of 100000 and 200000, 900000 * 800000 / 1000000 = 720000 get through, which
// leaves a joined rate of 280000. The division rounds the share that gets through down, and so the
// joined rate up.
LinkImpairment Joined(const LinkImpairment& first, const LinkImpairment& second)
{
    // Either link lets a packet through at (1 - rate); both do at the product.
    const auto either = [](int a, int b) {
        const auto through =
            static_cast<long long>((Wide(kPartsPerMillion) - a) * (kPartsPerMillion - b) / kPartsPerMillion);
        return static_cast<int>(kPartsPerMillion - through);
    };
    LinkImpairment path;
    path.latencyNs = first.latencyNs + second.latencyNs;
    path.jitterNs = first.jitterNs + second.jitterNs;
    path.lossPpm = either(first.lossPpm, second.lossPpm);
    path.reorderPpm = either(first.reorderPpm, second.reorderPpm);
    return path;
}

std::optional<MulticastPacket> MulticastOf(const std::vector<std::uint8_t>& bytes)
{
    // The type field follows two six-byte MAC addresses. Each VLAN tag moves it on by four bytes,
    // so behind one tag the type is at 16 and the IP header at 18. Past the end at16 gives -1,
    // which ends the loop and matches no type, so a short frame gives nullopt.
    std::size_t offset = 12;
    auto at16 = [&bytes](std::size_t at) { return at + 2 <= bytes.size() ? (bytes[at] << 8) | bytes[at + 1] : -1; };
    while (at16(offset) == 0x8100 || at16(offset) == 0x88a8 || at16(offset) == 0x9100) {
        offset += 4;
    }
    const int type = at16(offset);
    const std::size_t ip = offset + 2;
    MulticastPacket packet;
    if (type == 0x0800 && ip + 20 <= bytes.size()) {
        std::copy_n(bytes.begin() + static_cast<long>(ip + 12), 4, packet.source.begin());
        std::copy_n(bytes.begin() + static_cast<long>(ip + 16), 4, packet.group.begin());
        const bool controlBlock = packet.group[0] == 224 && packet.group[1] == 0 && packet.group[2] == 0;
        if ((packet.group[0] & 0xF0) == 0xE0 && !controlBlock) {
            return packet;
        }
    } else if (type == 0x86dd && ip + 40 <= bytes.size()) {
        packet.ipv6 = true;
        std::copy_n(bytes.begin() + static_cast<long>(ip + 8), 16, packet.source.begin());
        std::copy_n(bytes.begin() + static_cast<long>(ip + 24), 16, packet.group.begin());
        // Bytes 2 to 14 must be zero and the last one 1, with the four flag bits in the high half
        // of byte 1 clear. So ff02::1 is left out, while ff12::1 and ff02::2 count as groups to
        // join.
        const bool allNodes = std::all_of(packet.group.begin() + 2, packet.group.end() - 1,
                                          [](std::uint8_t byte) { return byte == 0; }) &&
                              packet.group[15] == 1 && (packet.group[1] & 0xF0) == 0;
        if (packet.group[0] == 0xFF && !allNodes) {
            return packet;
        }
    }
    return std::nullopt;
}

// Receivers are only appended, so the frame must come in with none: the flooding at the end takes
// an empty list to mean that nothing matched. The frame needs at least the six bytes of its
// destination MAC.
void Route(PlannedFrame& frame, const std::vector<const PortObject*>& neighbours, const ObjectTable& objects)
{
    const std::string destination = MacText(frame.bytes);
    // The lowest bit of the first byte is the group bit, set for broadcast and multicast alike.
    frame.broadcast = (frame.bytes[0] & 0x01) != 0;
    if (frame.broadcast) {
        // Only the callback is set here. The receiver list stays empty, so the flooding below
        // still enters every neighbour, and Heard later narrows each one to its listening times.
        // The packet is captured by value because the local one ends with this block.
        if (const std::optional<MulticastPacket> packet = MulticastOf(frame.bytes)) {
            // The table outlives every use: runs are asked only while the server runs.
            frame.hearing = [&objects, packet = *packet](const RemoteId& port, long long asOfNs) {
                return HearingWindows(objects, port, packet, asOfNs);
            };
        }
    } else {
        for (const PortObject* port : neighbours) {
            if (port->mac == destination) {
                frame.receivers.push_back(port->id());
            }
        }
    }
    if (!frame.broadcast) {
        // Devices are matched by IP address, not by MAC, and join any port found above. One match
        // of either kind is enough to prevent flooding.
        for (const RemoteId& device : AddressedDevices(objects, frame.bytes)) {
            frame.receivers.push_back(device);
        }
    }
    if (frame.receivers.empty()) { // broadcast, multicast or unknown: every other port of the segment
        for (const PortObject* port : neighbours) {
            frame.receivers.push_back(port->id());
        }
    }
}

// Uses the same seed, frame key and loss rate as the LostAmong call in Deliveries. The two must
// agree on which uses are lost, or totals would shift as uses move from the window into the closed
// count.
bool LostOnLossyLink(const StreamRun& run, std::size_t index, long long use)
{
    return LostUse(run.seed, run.frames[index]->key, run.link.lossPpm, use);
}

// With a latency of 1000 and a spread of 400 the least delay is 800, and jitter alone then brings
// arrivals up to 1200.
Wide BaseDelay(const LinkImpairment& link) { return Wide(link.latencyNs) - JitterSpread(link) / 2; }

Wide ExtraDelay(const StreamRun& run, std::size_t index, long long use) { return ExtraDelays(run, index).of(use); }

// This must be an upper bound: Deliveries counts uses older than it as arrived without looking.
// Too large a value only widens the window to examine, too small a one would count packets still
// under way.
Wide MaxExtraDelay(const StreamRun& run)
{
    const std::size_t frames = run.frames.size();
    const LinkImpairment& link = run.link;
    // Bounds the time from one use of a template to its next, a full round over all frames. Three
    // frames with a gap of 100 give 300 + 100 = 400; with multiple bursts 50 apart it is 300 + 150
    // = 450, as if a burst ended after each frame. With reordering and a spread of 20, the plain
    // case returns 20 + 400 + 20 + 1 = 441.
    const Wide useGap =
        Wide(frames) * run.gapNs + (std::holds_alternative<MultipleBurst>(run.timing)
                                        ? Wide(std::get<MultipleBurst>(run.timing).interBurstGapNs) * frames
                                        : Wide(run.gapNs));
    return JitterSpread(link) + (link.reorderPpm > 0 ? useGap + JitterSpread(link) + 1 : 0);
}

// What one frame template of a run delivered to each of its receivers:
// uses sent by `sendUntilNs` that arrived by `arriveByNs`.
Received Deliveries(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide arriveByNs)
{
    const PlannedFrame& frame = *run.frames[index];
    const std::size_t frames = run.frames.size();
    // Templates take turns, so use `use` of template `index` is packet index + use * frames of the
    // run: with three templates, use 2 of template 1 is packet 7.
    const long long sent = UsesOf(SentBy(run, Wide(sendUntilNs) - run.startNs), index, frames);
    const LinkImpairment& link = run.link;
    const Wide maxExtra = MaxExtraDelay(run);
    const Wide threshold = arriveByNs - run.startNs - BaseDelay(link); // latest departure offset that can arrive
    auto usesBy = [&](Wide offset) { return std::min(sent, UsesOf(SentBy(run, offset), index, frames)); };
    // Splits the uses in three. For a run starting at 0, a base delay of 800, a maxExtra of 400
    // and arrival by 5000, the threshold is 4200. Uses that left by 3800 have surely arrived,
    // those after 4200 can't have, and those between depend on their own extra delay.
    const long long surely = usesBy(threshold - maxExtra);
    const long long maybe = usesBy(threshold);

    Received received;
    const long long lostBefore = LostAmong(run.seed, frame.key, link.lossPpm, surely);
    received.packets = surely - lostBefore;
    Wide bytes = BytesOf(frame, surely);
    // Some uses were lost, so `surely` is above zero and the mean below can be taken. Ten uses of
    // 1000 bytes in total with two lost give up 200.
    if (lostBefore > 0) {
        if (frame.sizes == PlannedFrame::Sizes::Fixed) {
            bytes -= Wide(lostBefore) * static_cast<long long>(frame.bytes.size());
        } else {
            bytes -= bytes * lostBefore / surely; // lost frames count at the mean size
        }
    }
    auto departure = [&](long long use) { return Offset(run, static_cast<long long>(index + use * frames)); };
    const long long window = maybe - surely;
    // Caps the work per call when a wide jitter or a short gap puts very many uses in the window.
    const long long examined = std::min(window, kMaxBoundaryPackets);
    const ExtraDelays extraDelays(run, index);
    long long arrivedInWindow = 0;
    for (long long use = surely; use < surely + examined; ++use) {
        if (departure(use) + extraDelays.of(use) <= threshold && !Lost(run, index, use)) {
            ++arrivedInWindow;
            ++received.packets;
            bytes += SizeOf(frame, use);
        }
    }
    if (window > examined) {
        // Scales what the examined part showed to the rest. With 100000 uses in the window and
        // 32768 arrivals among the first 65536, the other 34464 add 17232 packets, each counted at
        // the size of use `surely`.
        const long long estimate = Clamp(Wide(window - examined) * arrivedInWindow / std::max(examined, 1LL));
        received.packets += estimate;
        bytes += Wide(estimate) * SizeOf(frame, surely);
    }
    received.bytes = Clamp(bytes);
    return received;
}

ReceiveExtremes ArrivalExtremes(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide afterNs, Wide byNs)
{
    const PlannedFrame& frame = *run.frames[index];
    const std::size_t frames = run.frames.size();
    const long long sent = UsesOf(SentBy(run, Wide(sendUntilNs) - run.startNs), index, frames);
    const LinkImpairment& link = run.link;
    const Wide maxExtra = MaxExtraDelay(run);
    // A use leaves at base + its departure offset and arrives up to maxExtra later.
    const Wide base = Wide(run.startNs) + BaseDelay(link);
    auto usesBy = [&](Wide offset) { return std::min(sent, UsesOf(SentBy(run, offset), index, frames)); };
    auto departure = [&](long long use) { return Offset(run, static_cast<long long>(index + use * frames)); };
    const ExtraDelays extraDelays(run, index);
    auto arrival = [&](long long use) { return base + departure(use) + extraDelays.of(use); };
    // Open at the start and closed at the end, like the listening windows, so an arrival on the
    // border of two adjoining windows falls in just one.
    auto inWindow = [&](Wide at) { return at > afterNs && at <= byNs; };
    // Uses before `low` arrived by afterNs; from `high` on none arrives by byNs.
    const long long low = usesBy(afterNs - base - maxExtra);
    const long long high = usesBy(byNs - base);

    ReceiveExtremes extremes;
    std::optional<Wide> first;
    std::optional<Wide> last;
    long long firstUse = 0;
    long long lastUse = 0;
    for (long long use = low; use < high && use - low < kMaxBoundaryPackets; ++use) {
        // Departures grow with the use, and base plus departure is the earliest a use can arrive.
        // Once that passes the best time found, the scan is done; without jitter or reordering
        // this comes right after the first hit.
        if (first && base + departure(use) > *first) {
            break; // no later use can arrive earlier
        }
        if (!Lost(run, index, use) && inWindow(arrival(use)) && (!first || arrival(use) < *first)) {
            first = arrival(use);
            firstUse = use;
        }
    }
    for (long long use = high - 1; use >= low && high - use <= kMaxBoundaryPackets; --use) {
        // The mirror of the scan above, so the bound is the latest possible arrival. With `last`
        // at 9000 and a maxExtra of 400, a use whose earliest arrival is 8500 gets to 8900 at
        // most, and so do those before it.
        if (last && base + departure(use) + maxExtra < *last) {
            break; // no earlier use can arrive later
        }
        if (!Lost(run, index, use) && inWindow(arrival(use)) && (!last || arrival(use) > *last)) {
            last = arrival(use);
            lastUse = use;
        }
    }
    if (!first || !last) {
        return extremes;
    }
    extremes.firstNs = Clamp(*first);
    extremes.lastNs = Clamp(*last);
    // A held-back use can arrive after its successor, so the first arrival may belong to the later
    // use. If use 5 comes first and use 4 last, min and max give the range from 4 up to, but not
    // including, 6.
    const auto [smallest, largest] = SizeRange(frame, std::min(firstUse, lastUse), std::max(firstUse, lastUse) + 1);
    extremes.minimumSize = smallest;
    extremes.maximumSize = largest;
    return extremes;
}

// Counts each window as the deliveries up to its end less those up to its start. The windows must
// not overlap, or packets would count twice.
Received Heard(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide arriveByNs, const RemoteId& port,
               long long asOfNs)
{
    const PlannedFrame& frame = *run.frames[index];
    if (!frame.hearing) {
        return Deliveries(run, index, sendUntilNs, arriveByNs);
    }
    Received heard;
    for (const auto& [fromNs, untilNs] : frame.hearing(port, asOfNs)) {
        const Wide to = std::min<Wide>(arriveByNs, untilNs);
        // Skips windows that open at or after the moment asked for, whose difference would
        // otherwise turn negative. For arrivals by 600, the window (500, 900] counts only up to
        // 600.
        if (to <= fromNs) {
            continue;
        }
        const Received upTo = Deliveries(run, index, sendUntilNs, to);
        const Received before = Deliveries(run, index, sendUntilNs, fromNs);
        heard.packets += upTo.packets - before.packets;
        heard.bytes += upTo.bytes - before.bytes;
    }
    return heard;
}

ReceiveExtremes HeardExtremes(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide afterNs, Wide byNs,
                              const RemoteId& port, long long asOfNs)
{
    const PlannedFrame& frame = *run.frames[index];
    if (!frame.hearing) {
        return ArrivalExtremes(run, index, sendUntilNs, afterNs, byNs);
    }
    ReceiveExtremes extremes;
    for (const auto& [fromNs, untilNs] : frame.hearing(port, asOfNs)) {
        // Cuts the listening window down to the span asked for: (100, 300] with afterNs 200 leaves
        // (200, 300]. Empty cuts are skipped, and if none remains the extremes stay absent.
        const Wide after = std::max<Wide>(afterNs, fromNs);
        const Wide by = std::min<Wide>(byNs, untilNs);
        if (after < by) {
            extremes.merge(ArrivalExtremes(run, index, sendUntilNs, after, by));
        }
    }
    return extremes;
}

// Tests the listening time only. Whether the port is among the frame's receivers is for the caller
// to know. A window (100, 300] takes in an arrival at 300 but not one at 100.
bool HearsAt(const PlannedFrame& frame, const RemoteId& port, long long arrivalNs, long long asOfNs)
{
    if (!frame.hearing) {
        return true;
    }
    const auto windows = frame.hearing(port, asOfNs);
    return std::any_of(windows.begin(), windows.end(), [arrivalNs](const auto& window) {
        return arrivalNs > window.first && arrivalNs <= window.second;
    });
}

RxCounters AsCounters(const PlannedFrame& frame, const Received& received)
{
    RxCounters counters;
    // Route sets this flag from the group bit, so multicast lands in the broadcast counters too.
    if (frame.broadcast) {
        counters.broadcastPackets = received.packets;
        counters.broadcastBytes = received.bytes;
    } else {
        counters.unicastPackets = received.packets;
        counters.unicastBytes = received.bytes;
    }
    return counters;
}

FrameRoute Flooded(const ObjectTable& objects, const PortObject& sender, long long atNs)
{
    // The time goes in twice, as sending and as arrival, because no link delay applies to these
    // frames.
    FrameRoute route{sender.id(), atNs, {}, atNs};
    for (const PortObject* neighbour : Neighbours(objects, &sender)) {
        route.receivers.push_back(neighbour->id());
    }
    return route;
}

// A null sender leaves the route's sender at its default, and a null receiver leaves the list of
// receivers empty.
FrameRoute Direct(const PortObject* sender, const PortObject* receiver, long long atNs)
{
    FrameRoute route;
    route.sentNs = atNs;
    route.arrivalNs = atNs;
    if (sender != nullptr) {
        route.sender = sender->id();
    }
    if (receiver != nullptr) {
        route.receivers.push_back(receiver->id());
    }
    return route;
}

} // namespace sim::traffic
