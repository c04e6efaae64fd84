/*
 * Turns a stream object into a run laid out when it starts, then answers from that run by
 * arithmetic when a packet leaves and how many have left by a moment. PlanRun reads the object
 * table; the timing functions read only the run and keep no state, so moments can be asked about
 * in any order. TimedOffset maps a packet's index to its departure and Scheduled inverts that
 * mapping, so a change of timing in one needs the matching change in the other. SentBy and SentAt
 * then apply the refusal, the count and the stop.
 */
#include "sim/traffic/SendPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/Delivery.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

namespace {

// A Box-Muller draw made from hashes of the seed, stream key and index instead of a running
// generator, so the same frame gets the same offset however often and in whatever order it is
// asked for.
long long NormalJitter(const StreamRun& run, long long index, long long variance)
{
    if (index == 0 || variance <= 0) {
        return 0; // the first frame keeps the initial wait exactly
    }
    // Inputs 2i and 2i + 1 keep the two draws of a frame apart from each other and from those of
    // every other frame.
    const std::uint64_t a = Hash(run.seed, run.streamKey, kTimingSalt, static_cast<std::uint64_t>(index) * 2);
    const std::uint64_t b = Hash(run.seed, run.streamKey, kTimingSalt, static_cast<std::uint64_t>(index) * 2 + 1);
    // The added 1 keeps u1 above zero, where the logarithm would be infinite.
    const double u1 = (static_cast<double>(a >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = static_cast<double>(b >> 11) / 9007199254740992.0;
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    // Each gap is the difference of two independent offsets: half the variance each.
    const double jitter = std::llround(z * std::sqrt(static_cast<double>(variance) / 2.0));
    // Within half a gap either way, frames keep their order.
    const double bound = static_cast<double>((run.gapNs - 1) / 2);
    // With a gap of 100 the bound is 49: frame 1 leaves at 149 at the latest and frame 2 at 151 at
    // the earliest.
    return static_cast<long long>(std::clamp(jitter, -bound, bound));
}

} // namespace

Wide TimedOffset(const StreamRun& run, long long index)
{
    const Wide i = index;
    if (const auto* burst = std::get_if<MultipleBurst>(&run.timing)) {
        // From one burst's first frame to the next one's: bursts of 3 with a gap of 10 and 100
        // between bursts give 2 * 10 + 100 = 120, so frame 4 leaves 120 + 10 = 130 after the wait.
        const Wide period = Wide(burst->burstSize - 1) * run.gapNs + burst->interBurstGapNs;
        return Wide(run.waitNs) + (i / burst->burstSize) * period + (i % burst->burstSize) * run.gapNs;
    }
    Wide offset = Wide(run.waitNs) + i * run.gapNs;
    if (const auto* normal = std::get_if<NormalDistribution>(&run.timing)) {
        offset += NormalJitter(run, index, normal->variance);
    }
    return offset;
}

namespace {

// Packets whose departure lies at or before `elapsedNs` after the start,
// before the count is applied.
Wide Scheduled(const StreamRun& run, Wide elapsedNs)
{
    // Division truncates toward zero, so without this check a moment 5 ns before the first
    // departure would give 0 whole gaps and count frame 0 as sent.
    if (elapsedNs < run.waitNs) {
        return 0;
    }
    const Wide since = elapsedNs - run.waitNs;
    if (const auto* burst = std::get_if<MultipleBurst>(&run.timing)) {
        const Wide period = Wide(burst->burstSize - 1) * run.gapNs + burst->interBurstGapNs;
        const Wide bursts = since / period;
        // Capped because the pause after a burst is longer than its frames: with bursts of 3, a
        // gap of 10 and a period of 120, 60 ns in gives min(3, 7) = 3, and 125 ns in gives 3 + 1 =
        // 4.
        const Wide within = std::min<Wide>(burst->burstSize, (since - bursts * period) / run.gapNs + 1);
        return bursts * burst->burstSize + within;
    }
    const Wide nominal = since / run.gapNs; // frames 0..nominal are due without jitter
    if (!std::holds_alternative<NormalDistribution>(run.timing)) {
        return nominal + 1;
    }
    // Jitter stays within half a gap: only frames nominal and nominal + 1 can
    // be on either side of the moment.
    Wide sent = nominal;
    // Frames below nominal have left even with the largest delay. With a gap of 100 and 230 ns
    // elapsed since the wait, frame 1 left by 149, frame 2 may leave as late as 249 and has to be
    // looked up. Order is kept, so the first frame not yet due ends the search.
    for (Wide i = nominal; i <= nominal + 1; ++i) {
        if (i > std::numeric_limits<long long>::max() || Offset(run, static_cast<long long>(i)) > elapsedNs) {
            break;
        }
        sent = i + 1;
    }
    return sent;
}

} // namespace

// A negative count means no limit and passes here; only a count of exactly 0 sends nothing.
bool Sends(const StreamRun& run)
{
    return run.refusal == StreamRun::Refusal::None && !run.frames.empty() && run.count != 0;
}

long long SentBy(const StreamRun& run, Wide elapsedNs)
{
    if (!Sends(run)) {
        return 0;
    }
    Wide sent = Scheduled(run, elapsedNs);
    if (run.count >= 0) {
        sent = std::min<Wide>(sent, run.count);
    }
    return Clamp(sent);
}

// A packet due exactly at the stop still counts as sent, since Scheduled includes the moment
// itself.
long long SentAt(const StreamRun& run, long long nowNs)
{
    long long until = nowNs;
    if (run.stopNs) {
        until = std::min(until, *run.stopNs);
    }
    return SentBy(run, Wide(until) - run.startNs);
}

// Packets take the templates in turn, so 10 packets over 3 templates use them 4, 3 and 3 times.
// The guard matters because (packets - 1 - f) truncates to 0 when packets equals f, which would
// count one use too many.
long long UsesOf(long long packets, std::size_t frame, std::size_t frames)
{
    const long long f = static_cast<long long>(frame);
    return packets > f ? (packets - 1 - f) / static_cast<long long>(frames) + 1 : 0;
}

// A refused run is still returned, with its refusal set; Sends then turns every count to 0.
std::shared_ptr<StreamRun> PlanRun(const ObjectTable& objects, const StreamObject& stream,
                                   const TrafficSettings& settings, long long nowNs)
{
    auto run = std::make_shared<StreamRun>();
    run->startNs = nowNs;
    run->count = stream.numberOfFrames;
    run->gapNs = stream.interFrameGapNs;
    run->waitNs = stream.initialTimeToWaitNs;
    run->timing = stream.timing;
    run->link = settings.link;
    run->seed = settings.seed;
    run->streamKey = KeyOf(stream.id());
    run->stream = stream.id();
    run->port = stream.port;

    const PortObject* sender = objects.find<PortObject>(stream.port);
    // A sender that is no port (a device) reaches the ports without VLAN tags.
    const std::vector<const PortObject*> neighbours = sender != nullptr || !objects.find<SimObject>(stream.port)
                                                          ? Neighbours(objects, sender)
                                                          : UntaggedPorts(objects);

    // The largest size any template can reach, needed for the speed check at the end.
    long long largest = 0;
    for (const RemoteId& id : stream.frames) {
        const FrameObject& source = objects.get<FrameObject>(id);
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
            // From 64 to 100 in steps of 10 there are 36 / 10 + 1 = 4 sizes, the last being 94, so
            // the largest size is worked out from the steps and not taken from the maximum.
            frame->distinctSizes = growing->step == 0 ? 1 : (frame->high - frame->low) / growing->step + 1;
            largest = std::max(largest, frame->low + (frame->distinctSizes - 1) * frame->step);
        } else if (const auto* random = std::get_if<RandomSize>(&source.size)) {
            frame->sizes = PlannedFrame::Sizes::Random;
            frame->low = std::min(random->minimum, random->maximum);
            frame->high = std::max(random->minimum, random->maximum);
            frame->table.resize(kRandomSizePeriod);
            frame->tablePrefix.assign(kRandomSizePeriod + 1, 0);
            for (int i = 0; i < kRandomSizePeriod; ++i) {
                frame->table[i] = frame->low + Below(Hash(settings.seed, frame->key, kSizeSalt, i),
                                                     Wide(frame->high) - frame->low + 1);
                // Entry n holds the sum of the first n sizes, so the bytes of any stretch of the
                // table are one subtraction.
                frame->tablePrefix[i + 1] = frame->tablePrefix[i] + frame->table[i];
            }
            largest = std::max(largest, frame->high);
        } else {
            largest = std::max(largest, static_cast<long long>(source.bytes.size()));
        }
        if (source.fieldModifier) {
            const FieldModifierObject& modifier = objects.get<FieldModifierObject>(*source.fieldModifier);
            PlannedField field;
            field.kind = modifier.kind;
            field.offset = modifier.offset;
            field.length = modifier.length;
            field.minimum = std::min(modifier.minimum, modifier.maximum);
            field.maximum = std::max(modifier.minimum, modifier.maximum);
            // The clamp requires minimum <= maximum, which the two lines before ensure; an initial
            // value of 500 in 10..200 starts at 200.
            field.start = std::clamp<long long>(modifier.initialValue, field.minimum, field.maximum);
            field.step = modifier.step;
            field.key = KeyOf(modifier.id());
            frame->field = field;
        }
        // Must come before the link search below, which reads the receivers.
        Route(*frame, neighbours, objects);
        run->frames.push_back(std::move(frame));
    }

    // A sender or receiver behind a link of its own adds it to the switch's:
    // the run crosses the sender's, then the first such receiver's (the run
    // keeps one link for all its packets).
    if (const std::optional<LinkImpairment> own = OwnLink(objects, stream.port)) {
        run->link = Joined(run->link, *own);
    }
    // A lambda so that one return leaves both loops at the first receiver with a link of its own.
    [&] {
        for (const auto& frame : run->frames) {
            for (const RemoteId& receiver : frame->receivers) {
                if (const std::optional<LinkImpairment> own = OwnLink(objects, receiver)) {
                    run->link = Joined(run->link, *own);
                    return;
                }
            }
        }
    }();

    // Preamble, CRC and the minimum gap on the wire come on top of each frame.
    if (sender != nullptr && !run->frames.empty()) {
        // Despite its name, this is the frame's bits times the nanoseconds in a second; comparing
        // it with gap times speed avoids a division and its rounding. A frame of 12,000 bits at 1
        // Gbit/s fits a gap of 12,000 ns and is refused at 11,999.
        const Wide bitsPerSecond = Wide(largest + kLineOverheadBytes) * 8 * kNsPerSecond;
        run->lineBits = Clamp(Wide(largest + kLineOverheadBytes) * 8);
        if (const InterfaceObject* interface = objects.find<InterfaceObject>(sender->interface)) {
            if (interface->speedBps > 0 && bitsPerSecond > Wide(run->gapNs) * interface->speedBps) {
                run->refusal = StreamRun::Refusal::InterfaceSpeed;
            }
        }
    }
    return run;
}

} // namespace sim::traffic
