/*
 * Answers questions about simulated traffic by arithmetic, without stepping through packets.
 * Starting a stream freezes its settings into a run, and sent counts, sizes, arrivals and packet
 * contents are then computed from that run and a moment in time. Pseudo-random values are hashes
 * of seed, key and index, so repeated questions get the same answer. Runs about to be replaced or
 * destroyed are first settled into per-port totals, which keeps receive counters complete.
 * Clearing counters only stores a mark that later readings subtract.
 */
#include "sim/TrafficEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "sim/objects/InterfaceObjects.h"
#include "sim/objects/PortObject.h"

namespace sim {

using Korbalux::RPC::RemoteId;

// ---- Plans -------------------------------------------------------------------

struct PlannedField {
    FieldModifierObject::Kind kind = FieldModifierObject::Kind::Incremental;
    std::int32_t offset = 0;
    std::int32_t length = 0;
    // plan() orders the two limits, so minimum <= maximum holds and FieldValue() has a span of at
    // least 1.
    long long minimum = 0;
    long long maximum = 0;
    // Already clamped into [minimum, maximum] by plan().
    long long start = 0;
    long long step = 1;
    // Derived from the modifier's id, so two random modifiers draw different values under the same
    // seed.
    std::uint64_t key = 0;
};

// A copy of a frame template taken when the stream starts; later edits to the frame or its
// modifier do not reach a run under way. Packets take the templates in rotation, and a "use" is
// the count, from 0, of one template's turns: with 3 templates, packet 7 is use 2 of template 1.
struct PlannedFrame {
    RemoteId id;
    std::uint64_t key = 0;
    std::vector<std::uint8_t> bytes;
    // Size of each use: fixed (bytes.size()), growing or random between low and high.
    enum class Sizes { Fixed, Growing, Random } sizes = Sizes::Fixed;
    long long low = 0;
    long long high = 0;
    long long step = 0;
    // Consecutive uses that share one size before a growing frame takes its next step.
    long long iteration = 1;
    long long distinctSizes = 1;      // growing: sizes in one cycle
    std::vector<long long> table;     // random: one period of sizes
    std::vector<long long> tablePrefix;  // random: byte sums of the first k table entries
    std::optional<PlannedField> field;
    bool l3AutoChecksum = false;
    bool l3AutoLength = false;
    bool l4AutoChecksum = false;
    bool l4AutoLength = false;
    std::array<TagState, kTagTypes> tags{};
    // Who hears this frame, and how it counts there.
    std::vector<RemoteId> receivers;
    // Set from the group bit of the destination address, so multicast frames are counted as
    // broadcast too.
    bool broadcast = false;
};

namespace {

using Wide = __int128;

// Saturates at the long long limits, so a 128-bit intermediate that is too large ends at the limit
// instead of wrapping to a wrong sign.
long long Clamp(Wide value) {
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    return value > kMax ? kMax : value < kMin ? kMin : static_cast<long long>(value);
}

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A random draw without a generator's state: any packet's value can be recomputed alone and in any
// order, which the counter arithmetic relies on. Changing how the inputs are combined changes
// every simulated sequence.
std::uint64_t Hash(std::uint64_t seed, std::uint64_t key, std::uint64_t salt, std::uint64_t index) {
    return Mix(Mix(Mix(seed ^ Mix(key)) ^ salt) ^ index);
}

// Hashes the text of the id, so the same id gives the same key, and with the same seed the same
// draws, in every run of the program.
std::uint64_t KeyOf(const RemoteId& id) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (char c : id.toString()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

// Uniform in [0, range) for range >= 1.
long long Below(std::uint64_t hash, Wide range) {
    // The remainder is taken in 128 bits because the range may exceed what a long long holds. A
    // range of 1 yields 0; a range of 0 would divide by zero.
    return static_cast<long long>(static_cast<unsigned __int128>(hash) % static_cast<unsigned __int128>(range));
}

// Keeps draws for different purposes apart: a frame's sizes and its link jitter use the same key
// and index and differ only in the salt.
enum Salt : std::uint64_t { kTimingSalt = 1, kSizeSalt = 2, kFieldSalt = 3, kJitterSalt = 4 };

// ---- Schedule ------------------------------------------------------------------

long long NormalJitter(const StreamRun& run, long long index, long long variance) {
    if (index == 0 || variance <= 0) {
        return 0;  // the first frame keeps the initial wait exactly
    }
    // Each packet uses the hash indices 2i and 2i + 1, so no two packets of a stream share a draw.
    const std::uint64_t a = Hash(run.seed, run.streamKey, kTimingSalt, static_cast<std::uint64_t>(index) * 2);
    const std::uint64_t b = Hash(run.seed, run.streamKey, kTimingSalt, static_cast<std::uint64_t>(index) * 2 + 1);
    // The added 1 keeps u1 above zero, where the logarithm below would be infinite. The two
    // uniform values then become one normally distributed value by the Box-Muller transform.
    const double u1 = (static_cast<double>(a >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = static_cast<double>(b >> 11) / 9007199254740992.0;
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    // Each gap is the difference of two independent offsets: half the variance each.
    const double jitter = std::llround(z * std::sqrt(static_cast<double>(variance) / 2.0));
    // Within half a gap either way, frames keep their order.
    const double bound = static_cast<double>((run.gapNs - 1) / 2);
    return static_cast<long long>(std::clamp(jitter, -bound, bound));
}

// Departure of stream packet `index`, in ns after the start.
Wide Offset(const StreamRun& run, long long index) {
    const Wide i = index;
    if (const auto* burst = std::get_if<MultipleBurst>(&run.timing)) {
        // A burst of n packets has n - 1 inner gaps, and the inter-burst gap runs from its last
        // packet to the next burst's first. With 4 packets, a gap of 100 and an inter-burst gap of
        // 1000 the period is 1300, so packet 5 leaves 1300 + 100 = 1400 ns after the wait.
        const Wide period = Wide(burst->burstSize - 1) * run.gapNs + burst->interBurstGapNs;
        return Wide(run.waitNs) + (i / burst->burstSize) * period + (i % burst->burstSize) * run.gapNs;
    }
    Wide offset = Wide(run.waitNs) + i * run.gapNs;
    if (const auto* normal = std::get_if<NormalDistribution>(&run.timing)) {
        offset += NormalJitter(run, index, normal->variance);
    }
    return offset;
}

// Packets whose departure lies at or before `elapsedNs` after the start,
// before the count is applied.
Wide Scheduled(const StreamRun& run, Wide elapsedNs) {
    if (elapsedNs < run.waitNs) {
        return 0;
    }
    const Wide since = elapsedNs - run.waitNs;
    if (const auto* burst = std::get_if<MultipleBurst>(&run.timing)) {
        const Wide period = Wide(burst->burstSize - 1) * run.gapNs + burst->interBurstGapNs;
        const Wide bursts = since / period;
        // The cap applies in the pause between bursts, where the quotient runs past the burst
        // size. With bursts of 4, gap 100 and period 1300, at 1500 ns one burst is complete and
        // 200 / 100 + 1 = 3 more packets have left, 7 in all.
        const Wide within = std::min<Wide>(burst->burstSize, (since - bursts * period) / run.gapNs + 1);
        return bursts * burst->burstSize + within;
    }
    const Wide nominal = since / run.gapNs;  // frames 0..nominal are due without jitter
    if (!std::holds_alternative<NormalDistribution>(run.timing)) {
        // The extra 1 is packet 0, which leaves as soon as the initial wait is over.
        return nominal + 1;
    }
    // Jitter stays within half a gap: only frames nominal and nominal + 1 can
    // be on either side of the moment.
    Wide sent = nominal;
    for (Wide i = nominal; i <= nominal + 1; ++i) {
        // The index must fit a long long before Offset() takes it. That matters for the moment
        // 2^100 ns ahead that settle() passes, which can put the nominal index far beyond that
        // range.
        if (i > std::numeric_limits<long long>::max() || Offset(run, static_cast<long long>(i)) > elapsedNs) {
            break;
        }
        sent = i + 1;
    }
    return sent;
}

// A run sends nothing when its interface is overloaded, when it has no frames or when its count is
// 0. A negative count means no limit and therefore passes.
bool Sends(const StreamRun& run) { return !run.outOfResources && !run.frames.empty() && run.count != 0; }

// Packets sent by `elapsedNs` after the start, the count applied.
long long SentBy(const StreamRun& run, Wide elapsedNs) {
    if (!Sends(run)) {
        return 0;
    }
    // The schedule is inclusive: a packet due exactly at the moment asked about counts as sent.
    Wide sent = Scheduled(run, elapsedNs);
    if (run.count >= 0) {
        sent = std::min<Wide>(sent, run.count);
    }
    return Clamp(sent);
}

long long SentAt(const StreamRun& run, long long nowNs) {
    long long until = nowNs;
    // A stopped run is never looked at beyond its stop, so its sent figures freeze there however
    // late they are read.
    if (run.stopNs) {
        until = std::min(until, *run.stopNs);
    }
    return SentBy(run, Wide(until) - run.startNs);
}

// Uses of template `frame` among the first `packets` packets.
long long UsesOf(long long packets, std::size_t frame, std::size_t frames) {
    // Counts the indices frame, frame + frames, and so on below `packets`. For 8 packets and 3
    // templates, template 0 has 7 / 3 + 1 = 3 uses (packets 0, 3, 6), template 1 has 3 and
    // template 2 has 5 / 3 + 1 = 2. With no packets the division is not reached, so an empty run
    // gives 0.
    const long long f = static_cast<long long>(frame);
    return packets > f ? (packets - 1 - f) / static_cast<long long>(frames) + 1 : 0;
}

// ---- Sizes -----------------------------------------------------------------------

long long SizeOf(const PlannedFrame& frame, long long use) {
    switch (frame.sizes) {
        case PlannedFrame::Sizes::Fixed:
            return static_cast<long long>(frame.bytes.size());
        case PlannedFrame::Sizes::Growing:
            // With low 64, step 10, 4 distinct sizes and 2 uses per size, uses 0 and 1 have 64
            // bytes, uses 2 and 3 have 74, and use 8 starts again at 64.
            return frame.low + ((use / frame.iteration) % frame.distinctSizes) * frame.step;
        case PlannedFrame::Sizes::Random:
            return frame.table[static_cast<std::size_t>(use % kRandomSizePeriod)];
    }
    return 0;
}

// Bytes of the first `uses` uses.
Wide BytesOf(const PlannedFrame& frame, long long uses) {
    switch (frame.sizes) {
        case PlannedFrame::Sizes::Fixed:
            return Wide(uses) * static_cast<long long>(frame.bytes.size());
        case PlannedFrame::Sizes::Growing: {
            // Adds whole cycles, then whole size steps of the unfinished cycle, then the uses left
            // on the current size. For low 64, step 10, 4 sizes and 2 uses each, a cycle is 2 *
            // (64 + 74 + 84 + 94) = 632 bytes; 11 uses give 632 + 2 * 64 + 74 = 834. The result
            // must agree with SizeOf() summed use by use.
            const Wide cycle = Wide(frame.distinctSizes) * frame.iteration;
            const Wide cycleBytes =
                Wide(frame.iteration) * (Wide(frame.distinctSizes) * frame.low +
                                         Wide(frame.step) * frame.distinctSizes * (frame.distinctSizes - 1) / 2);
            const Wide cycles = uses / cycle;
            const Wide rest = uses - cycles * cycle;
            const Wide steps = rest / frame.iteration;
            const Wide left = rest - steps * frame.iteration;
            return cycles * cycleBytes + Wide(frame.iteration) * (steps * frame.low + Wide(frame.step) * steps * (steps - 1) / 2) +
                   left * (frame.low + steps * frame.step);
        }
        case PlannedFrame::Sizes::Random: {
            // The size table repeats, so whole periods cost its full sum and the remainder is one
            // prefix sum; the time needed does not grow with the number of uses.
            const Wide periods = uses / kRandomSizePeriod;
            const long long rest = uses % kRandomSizePeriod;
            return periods * frame.tablePrefix[kRandomSizePeriod] + frame.tablePrefix[static_cast<std::size_t>(rest)];
        }
    }
    return 0;
}

// Smallest and largest size among uses [from, to), to > from.
std::pair<long long, long long> SizeRange(const PlannedFrame& frame, long long from, long long to) {
    switch (frame.sizes) {
        case PlannedFrame::Sizes::Fixed:
            return {static_cast<long long>(frame.bytes.size()), static_cast<long long>(frame.bytes.size())};
        case PlannedFrame::Sizes::Growing: {
            const Wide cycle = Wide(frame.distinctSizes) * frame.iteration;
            const long long first = SizeOf(frame, from);
            const long long last = SizeOf(frame, to - 1);
            // Crossing the end of a cycle takes in its last use, with the largest size, and the
            // next cycle's first, with the smallest, so the full range is exact even for two uses.
            // Within one cycle sizes rise, and the first and last use bound them.
            if (Wide(to) - from >= cycle || from / cycle != (to - 1) / cycle) {
                return {frame.low, frame.low + (frame.distinctSizes - 1) * frame.step};
            }
            return {first, last};
        }
        case PlannedFrame::Sizes::Random: {
            // One period already contains every size in the table, so a longer span need not be
            // searched further.
            const long long span = std::min<long long>(to - from, kRandomSizePeriod);
            long long low = SizeOf(frame, from);
            long long high = low;
            for (long long use = from; use < from + span; ++use) {
                low = std::min(low, SizeOf(frame, use));
                high = std::max(high, SizeOf(frame, use));
            }
            return {low, high};
        }
    }
    return {0, 0};
}

// Adds the uses [from, to) to the counters, taking bytes as the difference of two running totals.
// An empty interval must return early: SizeRange() needs at least one use, and the optional sizes
// have to stay unset when nothing was sent.
void Merge(TxCounters& into, const PlannedFrame& frame, long long from, long long to) {
    if (to <= from) {
        return;
    }
    into.packets += to - from;
    into.bytes = Clamp(Wide(into.bytes) + BytesOf(frame, to) - BytesOf(frame, from));
    const auto [low, high] = SizeRange(frame, from, to);
    into.minimumSize = into.minimumSize ? std::min(*into.minimumSize, low) : low;
    into.maximumSize = into.maximumSize ? std::max(*into.maximumSize, high) : high;
}

// ---- Packet contents ---------------------------------------------------------------

long long FieldValue(const PlannedField& field, std::uint64_t seed, long long use) {
    // Both limits belong to the range, hence the added 1.
    const Wide span = Wide(field.maximum) - field.minimum + 1;
    if (field.kind == FieldModifierObject::Kind::Random) {
        return Clamp(Wide(field.minimum) + Below(Hash(seed, field.key, kFieldSalt, use), span));
    }
    // Steps past the maximum wrap round to the minimum. With limits 10 and 14, start 12 and step
    // 2, the values run 12, 14, 11, 13, 10: for use 2, (2 + 4) % 5 = 1 gives 11.
    Wide position = (Wide(field.start) - field.minimum + Wide(use) * field.step) % span;
    // The remainder takes the dividend's sign, so a negative step can leave it below zero. With
    // limits 10 and 14, start 12 and step -3, use 1 gives -1, which becomes 4 and so the value 14.
    if (position < 0) {
        position += span;
    }
    return Clamp(Wide(field.minimum) + position);
}

// Writes the low `length` bytes of the value, last byte first. Positions outside the frame are
// skipped while the value still shifts, so a field hanging over the end of a short packet has its
// inner bytes written correctly.
void WriteBigEndian(std::vector<std::uint8_t>& bytes, long long offset, long long length, std::uint64_t value) {
    for (long long i = length - 1; i >= 0; --i, value >>= 8) {
        if (offset + i >= 0 && offset + i < static_cast<long long>(bytes.size())) {
            bytes[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value & 0xff);
        }
    }
}

// Does no bounds check; the caller must make sure that offset + length lies within the buffer. At
// most 4 bytes fit the result.
std::uint32_t ReadBigEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        value = (value << 8) | bytes[offset + i];
    }
    return value;
}

// Adds big-endian 16-bit words, treating a missing last byte as zero. Carries collect in the upper
// half until Fold(), and `sum` lets a pseudo-header total be carried in. Parts that are chained
// must have even length, except the last, or the words would shift.
std::uint32_t Sum16(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to, std::uint32_t sum = 0) {
    for (std::size_t i = from; i < to; i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i]) << 8;
        if (i + 1 < to) {
            sum += bytes[i + 1];
        }
    }
    return sum;
}

std::uint16_t Fold(std::uint32_t sum) {
    // Adding the carry can produce another one, hence the loop: 0x1ffff becomes 0x10000, then 1,
    // and the complement returned is 0xfffe.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

// Recomputes the IPv4/IPv6 and UDP/TCP fields the frame asks for, where the
// frame holds such headers whole; anything else is left as it is.
void ApplyAutomaticFields(const PlannedFrame& frame, std::vector<std::uint8_t>& bytes) {
    std::size_t l3 = 12;
    std::uint32_t type = ReadBigEndian(bytes, l3, 2);
    // Steps over VLAN tags of 4 bytes each, stacked ones included; a single tag moves the IP
    // header from byte 14 to byte 18. The size check covers the two type bytes read after the
    // step.
    while ((type == 0x8100 || type == 0x88a8) && l3 + 6 <= bytes.size()) {
        l3 += 4;
        type = ReadBigEndian(bytes, l3, 2);
    }
    l3 += 2;
    std::size_t l4 = 0;
    std::uint32_t protocol = 0;
    std::uint32_t pseudo = 0;
    if (type == 0x0800 && l3 + 20 <= bytes.size()) {
        // The low four bits give the header length in 32-bit words, so 5 means 20 bytes. A shorter
        // value, or a header that runs past the packet, leaves every automatic field untouched.
        const std::size_t headerLength = (bytes[l3] & 0x0f) * 4u;
        if (headerLength < 20 || l3 + headerLength > bytes.size()) {
            return;
        }
        // The length has to be written before the checksum, which covers it.
        if (frame.l3AutoLength) {
            WriteBigEndian(bytes, static_cast<long long>(l3 + 2), 2, bytes.size() - l3);
        }
        if (frame.l3AutoChecksum) {
            // The checksum field counts as zero in its own sum, so the old value is cleared first.
            WriteBigEndian(bytes, static_cast<long long>(l3 + 10), 2, 0);
            WriteBigEndian(bytes, static_cast<long long>(l3 + 10), 2, Fold(Sum16(bytes, l3, l3 + headerLength)));
        }
        l4 = l3 + headerLength;
        protocol = bytes[l3 + 9];
        // The source and destination addresses, which the UDP and TCP checksums also cover.
        pseudo = Sum16(bytes, l3 + 12, l3 + 20);
    } else if (type == 0x86dd && l3 + 40 <= bytes.size()) {
        if (frame.l3AutoLength) {
            // The IPv6 length field leaves out the fixed 40-byte header, unlike the IPv4 total
            // length above.
            WriteBigEndian(bytes, static_cast<long long>(l3 + 4), 2, bytes.size() - l3 - 40);
        }
        l4 = l3 + 40;
        // Extension headers are not walked. A packet that has them names one of those here instead
        // of UDP or TCP, so its transport fields stay as they are.
        protocol = bytes[l3 + 6];
        pseudo = Sum16(bytes, l3 + 8, l3 + 40);
    } else {
        return;
    }
    const std::size_t segment = bytes.size() - l4;
    // The checksum lies at byte 6 of a UDP header and byte 16 of a TCP header; 0 marks any other
    // protocol, which is left alone.
    const std::size_t checksumAt = protocol == 17 ? 6 : protocol == 6 ? 16 : 0;
    if (checksumAt == 0 || l4 + checksumAt + 2 > bytes.size()) {
        return;
    }
    // Only UDP carries a length of its own, and it too must be in place before the checksum is
    // taken.
    if (protocol == 17 && frame.l4AutoLength) {
        WriteBigEndian(bytes, static_cast<long long>(l4 + 4), 2, segment);
    }
    if (frame.l4AutoChecksum) {
        WriteBigEndian(bytes, static_cast<long long>(l4 + checksumAt), 2, 0);
        // Completes the pseudo-header with protocol and segment length. The length is added as two
        // 16-bit halves, since it can exceed 16 bits.
        std::uint32_t sum = pseudo + protocol + static_cast<std::uint32_t>(segment & 0xffff) +
                            static_cast<std::uint32_t>(segment >> 16);
        std::uint16_t checksum = Fold(Sum16(bytes, l4, bytes.size(), sum));
        if (protocol == 17 && checksum == 0) {
            checksum = 0xffff;  // 0 means "no checksum" in UDP
        }
        WriteBigEndian(bytes, static_cast<long long>(l4 + checksumAt), 2, checksum);
    }
}

std::int32_t TagLength(int type) { return type == 0 ? kTimeStampTagLength : kSequenceTagLength; }

}  // namespace

namespace {

// Positions of the enabled tags; disabled ones are left out.
std::array<std::optional<std::int32_t>, kTagTypes> EnabledTagPositions(const std::array<TagState, kTagTypes>& tags) {
    // Positions are measured backwards from the end of the frame to the tag's first byte, so a tag
    // at position p of length n ends p - n bytes before the frame's end.
    std::array<std::optional<std::int32_t>, kTagTypes> positions{};
    // The maximum stands for "no explicit tag": the collision test below then does not trigger,
    // and the automatic tags simply stack up from the end.
    std::int32_t explicitEnd = std::numeric_limits<std::int32_t>::max();  // the explicit tag nearest the end
    std::int32_t explicitStart = 0;
    for (int type = 0; type < kTagTypes; ++type) {
        if (tags[type].enabled && tags[type].position) {
            positions[type] = tags[type].position;
            const std::int32_t end = *tags[type].position - TagLength(type);
            if (end < explicitEnd) {
                explicitEnd = end;
                explicitStart = *tags[type].position;
            }
        }
    }
    std::int32_t used = 0;
    bool behind = true;
    for (int type = 0; type < kTagTypes; ++type) {  // the time stamp first: it ends the frame
        if (!tags[type].enabled || tags[type].position) {
            continue;
        }
        const std::int32_t length = TagLength(type);
        // An automatic tag that does not fit behind the explicit one moves in front of it, and
        // later ones stack on from there. If the explicit tag sits at 10 and is 4 long, 6 bytes
        // are free behind it; an 8-byte tag does not fit, so it lands at 10 + 8 = 18.
        if (behind && used + length > explicitEnd) {
            behind = false;
            used = explicitStart;
        }
        used += length;
        positions[type] = used;
    }
    return positions;
}

}  // namespace

// Also answers for disabled tags: an explicit position is returned as set, and an automatic one is
// worked out as if that tag alone were switched on in addition. Enabling it in the copy guarantees
// that the optional read afterwards has a value.
std::array<std::int32_t, kTagTypes> TagPositions(const std::array<TagState, kTagTypes>& tags) {
    std::array<std::int32_t, kTagTypes> positions{};
    for (int type = 0; type < kTagTypes; ++type) {
        if (tags[type].position) {
            positions[type] = *tags[type].position;
            continue;
        }
        std::array<TagState, kTagTypes> asked = tags;
        asked[type].enabled = true;
        positions[type] = *EnabledTagPositions(asked)[type];
    }
    return positions;
}

// ---- Counters ----------------------------------------------------------------------

RxCounters& RxCounters::operator+=(const RxCounters& other) {
    unicastPackets += other.unicastPackets;
    unicastBytes += other.unicastBytes;
    broadcastPackets += other.broadcastPackets;
    broadcastBytes += other.broadcastBytes;
    return *this;
}

namespace {

// Spreads losses evenly instead of drawing them: a use is lost when the running total of losses
// passes a whole number. At a quarter lost, uses 3, 7 and 11 go. The first n uses therefore lose
// exactly the rounded-down share of n, the figure Deliveries() subtracts in one step; the two must
// change together.
bool Lost(long long use, int lossPpm) {
    return Wide(use + 1) * lossPpm / kPartsPerMillion > Wide(use) * lossPpm / kPartsPerMillion;
}

// The same even spacing as for losses, so reordered packets can be found again without stored
// state.
bool Reordered(long long use, int reorderPpm) {
    return Wide(use + 1) * reorderPpm / kPartsPerMillion > Wide(use) * reorderPpm / kPartsPerMillion;
}

struct Received {
    long long packets = 0;
    long long bytes = 0;
};

// What one frame template of a run delivered to each of its receivers:
// uses sent by `sendUntilNs` that arrived by `arriveByNs`.
Received Deliveries(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide arriveByNs) {
    const PlannedFrame& frame = *run.frames[index];
    const std::size_t frames = run.frames.size();
    const long long sent = UsesOf(SentBy(run, Wide(sendUntilNs) - run.startNs), index, frames);
    const LinkImpairment& link = run.link;
    // An upper bound on the time between two uses of one template. Bursts add an inter-burst gap
    // for each packet between them; other timings get one spare gap, which covers departures
    // shifted by up to half a gap at either end.
    const Wide useGap = Wide(frames) * run.gapNs +
                        (std::holds_alternative<MultipleBurst>(run.timing)
                             ? Wide(std::get<MultipleBurst>(run.timing).interBurstGapNs) * frames
                             : Wide(run.gapNs));
    // The longest delay beyond the latency that `extra` below can return. If that delay grows
    // without this bound growing too, packets still on their way would be counted as arrived.
    const Wide maxExtra = Wide(link.jitterNs) + (link.reorderPpm > 0 ? useGap + link.jitterNs + 1 : 0);
    const Wide threshold = arriveByNs - run.startNs - link.latencyNs;  // latest departure offset that can arrive
    auto usesBy = [&](Wide offset) {
        return std::min(sent, UsesOf(SentBy(run, offset), index, frames));
    };
    // Uses that left early enough to have arrived whatever their delay are counted by formula.
    // Those between `surely` and `maybe` may or may not have arrived and are checked one at a
    // time, which keeps the cost independent of how long the run lasts.
    const long long surely = usesBy(threshold - maxExtra);
    const long long maybe = usesBy(threshold);

    Received received;
    // Equals the number of uses below `surely` for which Lost() holds, so moving the window
    // forward neither loses a packet twice nor brings one back.
    const long long lostBefore = Clamp(Wide(surely) * link.lossPpm / kPartsPerMillion);
    received.packets = surely - lostBefore;
    Wide bytes = BytesOf(frame, surely);
    if (lostBefore > 0) {
        if (frame.sizes == PlannedFrame::Sizes::Fixed) {
            bytes -= Wide(lostBefore) * static_cast<long long>(frame.bytes.size());
        } else {
            bytes -= bytes * lostBefore / surely;  // lost frames count at the mean size
        }
    }
    auto departure = [&](long long use) { return Offset(run, static_cast<long long>(index + use * frames)); };
    auto extra = [&](long long use) {
        // The draw lies in [0, jitterNs] and depends on the template and use, so a packet's delay
        // is the same at every reading and counters do not run backwards because of it.
        Wide delay = link.jitterNs > 0 ? Below(Hash(run.seed, frame.key, kJitterSalt, use), Wide(link.jitterNs) + 1) : 0;
        if (link.reorderPpm > 0 && Reordered(use, link.reorderPpm)) {
            // Holds the packet back past the next use's departure plus the full jitter and 1 ns,
            // so a following use that is not itself held back overtakes it whatever jitter it
            // draws. The last use sent has no successor and takes one frame gap instead.
            delay += (use + 1 < sent ? departure(use + 1) - departure(use) : Wide(run.gapNs)) + link.jitterNs + 1;
        }
        return delay;
    };
    const long long window = maybe - surely;
    const long long examined = std::min(window, kMaxBoundaryPackets);
    long long arrivedInWindow = 0;
    for (long long use = surely; use < surely + examined; ++use) {
        if (departure(use) + extra(use) <= threshold && !Lost(use, link.lossPpm)) {
            ++arrivedInWindow;
            ++received.packets;
            bytes += SizeOf(frame, use);
        }
    }
    if (window > examined) {
        // Beyond the examined limit, the rest is assumed to arrive in the same proportion. If 1000
        // of 5000 were examined and 400 had arrived, 4000 * 400 / 1000 = 1600 more are added, at
        // the size of the window's first use.
        const long long estimate = Clamp(Wide(window - examined) * arrivedInWindow / std::max(examined, 1LL));
        received.packets += estimate;
        bytes += Wide(estimate) * SizeOf(frame, surely);
    }
    received.bytes = Clamp(bytes);
    return received;
}

RxCounters AsCounters(const PlannedFrame& frame, const Received& received) {
    RxCounters counters;
    if (frame.broadcast) {
        counters.broadcastPackets = received.packets;
        counters.broadcastBytes = received.bytes;
    } else {
        counters.unicastPackets = received.packets;
        counters.unicastBytes = received.bytes;
    }
    return counters;
}

// Needs at least 6 bytes. The lower-case, colon-separated form matters, because plan() compares it
// as text with the ports' addresses.
std::string MacText(const std::vector<std::uint8_t>& bytes) {
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

}  // namespace

// ---- Engine ------------------------------------------------------------------------

TrafficEngine::TrafficEngine(ObjectTable& objects, SimClock& clock, TrafficSettings settings)
    : objects_(objects), clock_(clock), settings_(std::move(settings)) {}

// Builds the complete run without touching the stream or the engine; startStream() puts it in
// place. Everything that later counters need is copied, so they do not depend on the frame objects
// still existing.
std::shared_ptr<StreamRun> TrafficEngine::plan(const StreamObject& stream, long long nowNs) const {
    auto run = std::make_shared<StreamRun>();
    run->startNs = nowNs;
    run->count = stream.numberOfFrames;
    run->gapNs = stream.interFrameGapNs;
    run->waitNs = stream.initialTimeToWaitNs;
    run->timing = stream.timing;
    run->link = settings_.link;
    run->seed = settings_.seed;
    run->streamKey = KeyOf(stream.id());
    run->port = stream.port;

    const PortObject* sender = objects_.find<PortObject>(stream.port);
    std::vector<const PortObject*> neighbours;
    for (const PortObject* port : objects_.all<PortObject>()) {
        // Only other ports of the sender's segment can hear the stream. If the sending port no
        // longer exists, the list stays empty and nothing is delivered.
        if (port != sender && sender != nullptr && port->segment() == sender->segment()) {
            neighbours.push_back(port);
        }
    }

    long long largest = 0;
    for (const RemoteId& id : stream.frames) {
        const FrameObject& source = objects_.get<FrameObject>(id);
        auto frame = std::make_shared<PlannedFrame>();
        frame->id = id;
        frame->key = KeyOf(id);
        frame->bytes = source.bytes;
        frame->l3AutoChecksum = source.l3AutoChecksum;
        frame->l3AutoLength = source.l3AutoLength;
        frame->l4AutoChecksum = source.l4AutoChecksum;
        frame->l4AutoLength = source.l4AutoLength;
        frame->tags = source.tags;
        if (const auto* growing = std::get_if<GrowingSize>(&source.size)) {
            frame->sizes = PlannedFrame::Sizes::Growing;
            frame->low = std::min(growing->minimum, growing->maximum);
            frame->high = std::max(growing->minimum, growing->maximum);
            frame->step = growing->step;
            frame->iteration = growing->iteration;
            // The maximum is reached only if the steps land on it: 64 to 100 in steps of 10 gives
            // 36 / 10 + 1 = 4 sizes, the largest being 94, and 94 is what the line-rate check
            // uses. A step of 0 means a single size and must not reach the division.
            frame->distinctSizes = growing->step == 0 ? 1 : (frame->high - frame->low) / growing->step + 1;
            largest = std::max(largest, frame->low + (frame->distinctSizes - 1) * frame->step);
        } else if (const auto* random = std::get_if<RandomSize>(&source.size)) {
            frame->sizes = PlannedFrame::Sizes::Random;
            frame->low = std::min(random->minimum, random->maximum);
            frame->high = std::max(random->minimum, random->maximum);
            frame->table.resize(kRandomSizePeriod);
            // One entry more than the table, so that entry k is the sum of the first k sizes and
            // entry 0 is zero.
            frame->tablePrefix.assign(kRandomSizePeriod + 1, 0);
            for (int i = 0; i < kRandomSizePeriod; ++i) {
                frame->table[i] = frame->low + Below(Hash(settings_.seed, frame->key, kSizeSalt, i),
                                                     Wide(frame->high) - frame->low + 1);
                frame->tablePrefix[i + 1] = frame->tablePrefix[i] + frame->table[i];
            }
            largest = std::max(largest, frame->high);
        } else {
            largest = std::max(largest, static_cast<long long>(source.bytes.size()));
        }
        if (source.fieldModifier) {
            const FieldModifierObject& modifier = objects_.get<FieldModifierObject>(*source.fieldModifier);
            PlannedField field;
            field.kind = modifier.kind;
            field.offset = modifier.offset;
            field.length = modifier.length;
            field.minimum = std::min(modifier.minimum, modifier.maximum);
            field.maximum = std::max(modifier.minimum, modifier.maximum);
            // Brings an initial value outside the limits to the nearer one, so the first packet
            // already carries a value in range.
            field.start = std::clamp(modifier.initialValue, field.minimum, field.maximum);
            field.step = modifier.step;
            field.key = KeyOf(modifier.id());
            frame->field = field;
        }
        const std::string destination = MacText(source.bytes);
        // The lowest bit of the first address byte marks a group address, broadcast or multicast.
        frame->broadcast = (source.bytes[0] & 0x01) != 0;
        if (!frame->broadcast) {
            for (const PortObject* port : neighbours) {
                // Several ports may share the address, and each of them then receives the frame.
                // If none matches, the flooding below applies, but the packets are still counted
                // as unicast.
                if (port->mac == destination) {
                    frame->receivers.push_back(port->id());
                }
            }
        }
        if (frame->receivers.empty()) {  // broadcast, multicast or unknown: every other port of the segment
            for (const PortObject* port : neighbours) {
                frame->receivers.push_back(port->id());
            }
        }
        run->frames.push_back(std::move(frame));
    }

    // Preamble, CRC and the minimum gap on the wire come on top of each frame.
    if (sender != nullptr && !run->frames.empty()) {
        if (const InterfaceObject* interface = objects_.find<InterfaceObject>(sender->interface)) {
            const Wide bitsPerFrame = Wide(largest + 24) * 8;
            // Compares the largest frame's time on the wire with the frame gap, multiplied out to
            // avoid rounding. For 1514 bytes, 1538 * 8 = 12304 bits take 12304 ns at 1 Gbit/s, so
            // a gap of 12304 is accepted and 12303 is not. A run marked here sends no packets at
            // all.
            if (interface->speedBps > 0 && bitsPerFrame * 1000000000 > Wide(run->gapNs) * interface->speedBps) {
                run->outOfResources = true;
            }
        }
    }
    return run;
}

// Adds what a run delivers to the lasting totals of its receivers. Call it once per run, just
// before the run is replaced or destroyed: receivedInTotal() still counts runs attached to a
// stream, so a settled run left in place would count twice.
void TrafficEngine::settle(const StreamRun& run) {
    const long long now = clock_.nowNs();
    const long long until = run.stopNs ? std::min(now, *run.stopNs) : now;
    for (std::size_t index = 0; index < run.frames.size(); ++index) {
        const PlannedFrame& frame = *run.frames[index];
        if (frame.receivers.empty()) {
            continue;
        }
        // What is on the wire when the run ends still arrives.
        const RxCounters counters = AsCounters(frame, Deliveries(run, index, until, Wide(until) + (Wide(1) << 100)));
        for (const RemoteId& port : frame.receivers) {
            settled_[port] += counters;
        }
    }
}

// A limited run ends by itself once its count is reached, without anything being stored. During
// the initial wait the stream already counts as transmitting, since fewer packets than the count
// have been sent.
bool TrafficEngine::isTransmitting(const StreamObject& stream, long long nowNs) const {
    const StreamRun* run = stream.run.get();
    if (run == nullptr || run->stopNs || !Sends(*run)) {
        return false;
    }
    return run->count < 0 || SentAt(*run, nowNs) < run->count;
}

// Starting a stream that is still transmitting has no effect. Otherwise the new run begins at
// zero, as the marks for cleared counters belong to the old run and go with it.
void TrafficEngine::startStream(StreamObject& stream, long long nowNs) {
    if (isTransmitting(stream, nowNs)) {
        return;
    }
    // Planned before the old run is settled, so an exception from plan() leaves the stream and the
    // receive totals as they were.
    std::shared_ptr<StreamRun> next = plan(stream, nowNs);
    if (stream.run) {
        settle(*stream.run);
    }
    stream.run = std::move(next);
}

void TrafficEngine::stopStream(StreamObject& stream, long long nowNs) {
    // Only the first stop counts; a later one must not move the stop time, or packets would appear
    // to have been sent in between.
    if (stream.run && !stream.run->stopNs) {
        stream.run->stopNs = nowNs;
    }
}

// All streams of the port get the same start moment, so their departures stay aligned with each
// other.
void TrafficEngine::portStarted(const RemoteId& port, long long nowNs) {
    for (StreamObject* stream : objects_.all<StreamObject>()) {
        if (stream->port == port) {
            startStream(*stream, nowNs);
        }
    }
}

void TrafficEngine::portStopped(const RemoteId& port, long long nowNs) {
    for (StreamObject* stream : objects_.all<StreamObject>()) {
        if (stream->port == port) {
            stopStream(*stream, nowNs);
        }
    }
}

void TrafficEngine::attachDestroyHooks() {
    objects_.onDestroy<PortObject>([this](PortObject& port) { resets_.erase(port.id()); });
    // What the stream delivered stays with the receivers.
    objects_.onDestroy<StreamObject>([this](StreamObject& stream) {
        if (stream.run) {
            settle(*stream.run);
        }
    });
    // Keeps the stream's list free of destroyed ids, which plan() looks up with get(). A run under
    // way goes on sending the frame from its own copy. The stream must still exist when its frames
    // are destroyed.
    objects_.onDestroy<FrameObject>([this](FrameObject& frame) {
        std::erase(objects_.get<StreamObject>(frame.stream).frames, frame.id());
    });
    objects_.onDestroy<FieldModifierObject>(
        [this](FieldModifierObject& modifier) { objects_.get<FrameObject>(modifier.frame).fieldModifier.reset(); });
}

long long TrafficEngine::packetsSent(const StreamObject& stream, long long nowNs) const {
    return stream.run ? SentAt(*stream.run, nowNs) : 0;
}

TxCounters TrafficEngine::streamCounters(const StreamObject& stream, long long nowNs) const {
    TxCounters counters;
    const StreamRun* run = stream.run.get();
    if (run == nullptr) {
        return counters;
    }
    const long long sent = SentAt(*run, nowNs);
    // A reading for a moment before the clearing gives an empty interval instead of negative
    // counts.
    const long long from = std::min(run->clearedPackets, sent);
    const std::size_t frames = run->frames.size();
    for (std::size_t index = 0; index < frames; ++index) {
        // Turns the packet interval into one interval of uses per template. Cleared at 4 and now
        // at 8 packets with 3 templates, template 0 adds use 2, template 1 uses 1 and 2, and
        // template 2 use 1: the 4 packets sent since.
        Merge(counters, *run->frames[index], UsesOf(from, index, frames), UsesOf(sent, index, frames));
    }
    if (sent > from) {
        counters.firstNs = Clamp(Wide(run->startNs) + Offset(*run, from));
        counters.lastNs = Clamp(Wide(run->startNs) + Offset(*run, sent - 1));
    }
    return counters;
}

namespace {

// The frame's place in its stream's current run; none when it was added after the start.
std::optional<std::size_t> PlaceInRun(const StreamRun& run, const RemoteId& frame) {
    // Searches the run's own list, because the stream's list may have gained or lost frames since
    // the start and its positions need not match.
    for (std::size_t index = 0; index < run.frames.size(); ++index) {
        if (run.frames[index]->id == frame) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace

TxCounters TrafficEngine::frameCounters(const FrameObject& frame, long long nowNs) const {
    TxCounters counters;
    const StreamObject* stream = objects_.find<StreamObject>(frame.stream);
    if (stream == nullptr || !stream->run) {
        return counters;
    }
    const StreamRun& run = *stream->run;
    const std::optional<std::size_t> index = PlaceInRun(run, frame.id());
    if (!index) {
        return counters;
    }
    const long long used = UsesOf(SentAt(run, nowNs), *index, run.frames.size());
    const auto cleared = run.clearedUses.find(frame.id());
    const long long from = std::min(cleared == run.clearedUses.end() ? 0 : cleared->second, used);
    Merge(counters, *run.frames[*index], from, used);
    if (used > from) {
        const long long frames = static_cast<long long>(run.frames.size());
        // Use u of this template is stream packet index + u * frames, which turns the first and
        // last use back into departure times.
        counters.firstNs = Clamp(Wide(run.startNs) + Offset(run, static_cast<long long>(*index) + from * frames));
        counters.lastNs = Clamp(Wide(run.startNs) + Offset(run, static_cast<long long>(*index) + (used - 1) * frames));
    }
    return counters;
}

std::map<long long, long long> TrafficEngine::frameSizeCounts(const FrameObject& frame, long long nowNs) const {
    std::map<long long, long long> counts;
    const StreamObject* stream = objects_.find<StreamObject>(frame.stream);
    if (stream == nullptr || !stream->run) {
        return counts;
    }
    const StreamRun& run = *stream->run;
    const std::optional<std::size_t> index = PlaceInRun(run, frame.id());
    if (!index) {
        return counts;
    }
    const PlannedFrame& planned = *run.frames[*index];
    const long long used = UsesOf(SentAt(run, nowNs), *index, run.frames.size());
    const auto cleared = run.clearedUses.find(frame.id());
    const long long from = std::min(cleared == run.clearedUses.end() ? 0 : cleared->second, used);
    // Uses before `uses` of each size; sizes are few (at most the MDL), uses may be many.
    auto countBelow = [&](long long uses, long long sign) {
        switch (planned.sizes) {
            case PlannedFrame::Sizes::Fixed:
                counts[static_cast<long long>(planned.bytes.size())] += sign * uses;
                break;
            case PlannedFrame::Sizes::Growing: {
                const long long cycle = planned.distinctSizes * planned.iteration;
                const long long cycles = uses / cycle;
                const long long rest = uses % cycle;
                for (long long s = 0; s < planned.distinctSizes; ++s) {
                    // How many uses of the unfinished cycle fell on size s. With 2 uses per size
                    // and 3 left over, the first size gets 2, the second 1 and the others 0.
                    const long long partial = std::clamp(rest - s * planned.iteration, 0LL, planned.iteration);
                    counts[planned.low + s * planned.step] += sign * (cycles * planned.iteration + partial);
                }
                break;
            }
            case PlannedFrame::Sizes::Random: {
                const long long periods = uses / kRandomSizePeriod;
                const long long rest = uses % kRandomSizePeriod;
                for (long long i = 0; i < kRandomSizePeriod; ++i) {
                    // A size can occur several times in the table; adding to the same map entry
                    // merges them.
                    counts[planned.table[static_cast<std::size_t>(i)]] += sign * (periods + (i < rest ? 1 : 0));
                }
                break;
            }
        }
    };
    // Takes the distribution of all uses and subtracts that of the uses before the clearing. Sizes
    // that cancel out are removed afterwards, so the map lists only sizes that were sent.
    countBelow(used, 1);
    countBelow(from, -1);
    std::erase_if(counts, [](const auto& entry) { return entry.second == 0; });
    return counts;
}

void TrafficEngine::clearStreamCounters(StreamObject& stream, long long nowNs) {
    if (stream.run) {
        // Only a mark is stored, and the frames' marks are separate: clearing a stream leaves its
        // frames' counters alone, and the reverse.
        stream.run->clearedPackets = SentAt(*stream.run, nowNs);
    }
}

void TrafficEngine::clearFrameCounters(const FrameObject& frame, long long nowNs) {
    StreamObject* stream = objects_.find<StreamObject>(frame.stream);
    if (stream == nullptr || !stream->run) {
        return;
    }
    StreamRun& run = *stream->run;
    if (const std::optional<std::size_t> index = PlaceInRun(run, frame.id())) {
        run.clearedUses[frame.id()] = UsesOf(SentAt(run, nowNs), *index, run.frames.size());
    }
}

RxCounters TrafficEngine::receiveCounters(const RemoteId& port, long long nowNs) const {
    const auto reset = resets_.find(port);
    if (reset == resets_.end()) {
        return receivedInTotal(port, nowNs);
    }
    // Readings for a moment before the reset are zero; subtracting the later snapshot would make
    // them negative.
    if (nowNs < reset->second.atNs) {
        return {};
    }
    RxCounters counters = receivedInTotal(port, nowNs);
    counters.unicastPackets -= reset->second.received.unicastPackets;
    counters.unicastBytes -= reset->second.received.unicastBytes;
    counters.broadcastPackets -= reset->second.received.broadcastPackets;
    counters.broadcastBytes -= reset->second.received.broadcastBytes;
    return counters;
}

long long TrafficEngine::lastReceiveResetNs(const Korbalux::RPC::RemoteId& port) const {
    const auto found = resets_.find(port);
    return found == resets_.end() ? -1 : found->second.atNs;
}

// Stores the total up to now for receiveCounters() to subtract. Packets still on their way are not
// in that total, so they count after the reset when they arrive.
void TrafficEngine::resetReceiveCounters(const RemoteId& port, long long nowNs) {
    resets_[port] = ReceiveReset{nowNs, receivedInTotal(port, nowNs)};
}

RxCounters TrafficEngine::receivedInTotal(const RemoteId& port, long long nowNs) const {
    RxCounters counters;
    if (const auto found = settled_.find(port); found != settled_.end()) {
        counters = found->second;
    }
    for (const StreamObject* stream : objects_.all<StreamObject>()) {
        const StreamRun* run = stream->run.get();
        if (run == nullptr) {
            continue;
        }
        // Sending ends at the stop, but arrivals are judged at nowNs, so packets on the wire when
        // the stream stopped are still counted as they come in.
        const long long until = run->stopNs ? std::min(nowNs, *run->stopNs) : nowNs;
        for (std::size_t index = 0; index < run->frames.size(); ++index) {
            const PlannedFrame& frame = *run->frames[index];
            if (std::find(frame.receivers.begin(), frame.receivers.end(), port) != frame.receivers.end()) {
                counters += AsCounters(frame, Deliveries(*run, index, until, nowNs));
            }
        }
    }
    return counters;
}

Korbalux::Communication::Stream::RuntimeStatusResult TrafficEngine::runtimeStatus(const StreamObject& stream,
                                                                                  long long nowNs) const {
    using namespace Korbalux::Communication::Stream;
    RuntimeStatusResult result;
    result.refreshTimestamp = nowNs;
    result.setActive(isTransmitting(stream, nowNs));
    // The mark belongs to the run and is set when it is planned, so the error is reported until
    // another start replaces the run.
    if (stream.run && stream.run->outOfResources) {
        result.setError(TransmitErrorStatus::OutOfResources, TransmitErrorSource::InterfaceHardware);
    } else {
        result.setError(TransmitErrorStatus::None, TransmitErrorSource::None);
    }
    return result;
}

// Throws std::out_of_range when the stream has no run, the run sends nothing, or the index is
// negative or not below a limited count. The answer comes from the schedule alone; neither the
// current time nor a stop is considered.
long long TrafficEngine::departureNs(const StreamObject& stream, long long index) const {
    const StreamRun* run = stream.run.get();
    if (run == nullptr || !Sends(*run) || index < 0 || (run->count >= 0 && index >= run->count)) {
        throw std::out_of_range("No such packet: " + std::to_string(index));
    }
    return Clamp(Wide(run->startNs) + Offset(*run, index));
}

std::vector<std::uint8_t> TrafficEngine::packetBytes(const StreamObject& stream, long long index) const {
    // Also validates the index: past this call the stream has a run with at least one frame, so
    // the divisions by the frame count below are defined.
    const long long departure = departureNs(stream, index);
    const StreamRun& run = *stream.run;
    const std::size_t frames = run.frames.size();
    const PlannedFrame& frame = *run.frames[static_cast<std::size_t>(index % static_cast<long long>(frames))];
    const long long use = index / static_cast<long long>(frames);

    std::vector<std::uint8_t> bytes = frame.bytes;
    // Cuts the template or extends it with zero bytes to the size of this use. It must come before
    // the tags, whose places are measured from the final end of the packet.
    bytes.resize(static_cast<std::size_t>(SizeOf(frame, use)), 0);
    if (frame.field) {
        WriteBigEndian(bytes, frame.field->offset, frame.field->length,
                       static_cast<std::uint64_t>(FieldValue(*frame.field, run.seed, use)));
    }
    const auto positions = EnabledTagPositions(frame.tags);
    for (int type = 0; type < kTagTypes; ++type) {
        if (positions[type]) {
            // Negative when a tag reaches beyond the start of a short packet; WriteBigEndian()
            // then writes only the bytes that fall inside. Tags come after the modified field and
            // overwrite it where they overlap.
            const long long start = static_cast<long long>(bytes.size()) - *positions[type];
            // Time stamps in microseconds, sequence numbers counting the stream's packets.
            const std::uint64_t value = type == 0 ? static_cast<std::uint64_t>(departure / 1000)
                                                  : static_cast<std::uint64_t>(index);
            WriteBigEndian(bytes, start, TagLength(type), value);
        }
    }
    // Comes last because the checksums have to cover the modified field and the tags.
    ApplyAutomaticFields(frame, bytes);
    return bytes;
}

// ---- Streams -----------------------------------------------------------------------

StreamObject::StreamObject(TrafficEngine& engine, RemoteId port) : port(std::move(port)), engine_(engine) {}

void StreamObject::start(long long nowNs) { engine_.startStream(*this, nowNs); }

// Takes the stop moment from the engine, whereas start() is given its moment by the caller.
void StreamObject::stop() { engine_.stopStream(*this, engine_.now()); }

}  // namespace sim
