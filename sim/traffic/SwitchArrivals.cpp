#include "sim/traffic/SwitchArrivals.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "sim/traffic/Delivery.h"

namespace sim::traffic {

long long LineRun::sentBy(long long atNs) const
{
    long long until = atNs;
    if (const std::optional<long long> ends = endsNs()) {
        until = std::min(until, *ends);
    }
    return SentBy(*run, Wide(until) - run->startNs);
}

std::optional<long long> LineRun::finalPackets(long long atNs) const
{
    std::optional<long long> known;
    if (run->count >= 0) {
        known = run->count;
    }
    // A stop or an end made later is not known at `atNs`.
    if (const std::optional<long long> ends = endsNs(); ends && *ends <= atNs) {
        const long long upTo = SentBy(*run, Wide(*ends) - run->startNs);
        known = known ? std::min(*known, upTo) : upTo;
    }
    return known;
}

Wide LineRun::departureNs(long long packet) const { return Wide(run->startNs) + Offset(*run, packet); }

Wide LineRun::earliestAtSwitchNs(long long packet) const { return departureNs(packet) + BaseDelay(run->link); }

bool LineRun::doneBy(long long atNs) const
{
    const std::optional<long long> final = finalPackets(atNs);
    if (!final) {
        return false;
    }
    // No packet arrives later than the last one can: each is at most the
    // link's whole spread behind its departure.
    return *final == 0 || earliestAtSwitchNs(*final - 1) + MaxExtraDelay(*run) <= atNs;
}

namespace {

// The least time between two departures of the run.
Wide LeastGap(const StreamRun& run)
{
    if (const auto* burst = std::get_if<MultipleBurst>(&run.timing)) {
        return burst->burstSize > 1 ? std::min(run.gapNs, burst->interBurstGapNs) : burst->interBurstGapNs;
    }
    if (const auto* normal = std::get_if<NormalDistribution>(&run.timing)) {
        // Each departure moves at most half a gap, and a normal draw of the
        // plan's hashes stays within 8.58 standard deviations.
        const double deviation = std::sqrt(static_cast<double>(normal->variance) / 2.0);
        const long long drawn = static_cast<long long>(std::ceil(8.58 * deviation)) + 1;
        const long long shift = std::min((run.gapNs - 1) / 2, drawn);
        return Wide(run.gapNs) - 2 * shift;
    }
    return run.gapNs;
}

} // namespace

bool Spaced(const StreamRun& run, long long largestBytes, long long speedBps)
{
    const Wide room = LeastGap(run) - MaxExtraDelay(run);
    return room > 0 && room * speedBps >= Wide(largestBytes + kLineOverheadBytes) * 8 * kNsPerSecond;
}

void SwitchArrivals::add(std::shared_ptr<const LineRun> run, long long afterNs)
{
    auto source = std::make_unique<Source>();
    const StreamRun& plan = *run->run;
    // Packets that left by then reached the switch by `afterNs` whatever the link did.
    const Wide surely = Wide(afterNs) - plan.startNs - BaseDelay(plan.link) - MaxExtraDelay(plan);
    source->nextPacket = surely < 0 ? 0 : SentBy(plan, surely);
    source->baseDelayNs = BaseDelay(plan.link);
    source->extraDelayNs = MaxExtraDelay(plan);
    source->delaysMore = source->extraDelayNs > 0;
    if (source->delaysMore) {
        source->extraDelays = ExtraDelaysOf(plan);
    }
    source->line = std::move(run);
    source->afterNs = afterNs;
    sources_.push_back(std::move(source));
    if (filledUntil_) {
        fill(*sources_.back(), *filledUntil_);
        offer(*sources_.back(), *filledUntil_);
    }
}

void SwitchArrivals::look(Source& source, long long packet, Wide earliestNs)
{
    const LineRun& line = *source.line;
    const StreamRun& run = *line.run;
    const auto [index, use] = TemplateAndUse(run, packet);
    if (line.slots[index].empty() || (run.withheld && run.withheld(packet)) || Lost(run, index, use)) {
        return;
    }
    const Wide at = source.delaysMore ? earliestNs + source.extraDelays[index].of(use) : earliestNs;
    if (at > source.afterNs) {
        source.pending.emplace(Clamp(at), packet);
    }
}

void SwitchArrivals::fill(Source& source, long long untilNs)
{
    const LineRun& line = *source.line;
    // What reaches the switch by `untilNs` left by then less the least delay.
    const long long endsNs = line.endsNsOrNever();
    if (untilNs != source.limitUntilNs || endsNs != source.limitEndsNs) {
        source.limit = line.sentBy(Clamp(Wide(untilNs) - source.baseDelayNs));
        source.limitUntilNs = untilNs;
        source.limitEndsNs = endsNs;
    }
    const long long limit = source.limit;
    while (source.nextPacket < limit) {
        const Wide earliest = line.departureNs(source.nextPacket) + source.baseDelayNs;
        if (!source.pending.empty() && earliest > source.pending.top().first) {
            break;
        }
        look(source, source.nextPacket++, earliest);
    }
}

void SwitchArrivals::offer(Source& source, long long untilNs)
{
    if (!source.ready && !source.pending.empty() && source.pending.top().first <= untilNs) {
        ready_.push({source.pending.top().first, source.line->order, source.pending.top().second, &source});
        source.ready = true;
    }
}

bool SwitchArrivals::next(long long untilNs, SwitchFrame& frame)
{
    if (!filledUntil_ || untilNs > *filledUntil_) {
        filledUntil_ = untilNs;
        for (const auto& source : sources_) {
            if (!source->ready) {
                fill(*source, untilNs);
                offer(*source, untilNs);
            }
        }
    }
    if (ready_.empty()) {
        return false;
    }
    const Ready top = ready_.top();
    ready_.pop();
    Source& source = *top.source;
    source.ready = false;
    source.pending.pop();
    fill(source, *filledUntil_);
    offer(source, *filledUntil_);
    const auto [index, use] = TemplateAndUse(*source.line->run, top.packet);
    frame.switchNs = top.switchNs;
    frame.run = source.line.get();
    frame.packet = top.packet;
    frame.frame = index;
    frame.use = use;
    return true;
}

long long SwitchArrivals::passOver(long long beforeNs)
{
    // The next frame in order comes at `beforeNs` or later: nothing to pass
    // over (every source's frames not looked at come after its pending ones,
    // and one not ready has none by the latest `untilNs`), and the order
    // stands as it is.
    if (!filledUntil_ || sources_.size() > kPassOverSources || ready_.empty() || ready_.top().switchNs >= beforeNs) {
        return 0;
    }
    long long passed = 0;
    ready_ = {};
    for (const auto& each : sources_) {
        Source& source = *each;
        source.ready = false;
        while (!source.pending.empty() && source.pending.top().first < beforeNs) {
            source.pending.pop();
            ++passed;
        }
        // Packets that reach the switch before then however late the link
        // makes them are not looked at.
        const long long surely =
            source.line->sentBy(Clamp(Wide(beforeNs) - 1 - source.baseDelayNs - source.extraDelayNs));
        if (surely > source.nextPacket) {
            passed += surely - source.nextPacket;
            source.nextPacket = surely;
        }
        fill(source, *filledUntil_);
        offer(source, *filledUntil_);
    }
    return passed;
}

bool SwitchArrivals::spent(const Source& source, long long atNs) const
{
    const std::optional<long long> final = source.line->finalPackets(atNs);
    return final && source.nextPacket >= *final && source.pending.empty() && !source.ready;
}

std::vector<const LineRun*> SwitchArrivals::live(long long atNs) const
{
    std::vector<const LineRun*> runs;
    for (const auto& source : sources_) {
        if (!spent(*source, atNs)) {
            runs.push_back(source->line.get());
        }
    }
    return runs;
}

Wide SwitchArrivals::earliestNext(const LineRun* run) const
{
    for (const auto& source : sources_) {
        if (source->line.get() == run) {
            return source->pending.empty() ? run->earliestAtSwitchNs(source->nextPacket)
                                           : Wide(source->pending.top().first);
        }
    }
    return 0;
}

void SwitchArrivals::dropSpent(long long atNs)
{
    std::erase_if(sources_, [&](const auto& source) { return spent(*source, atNs); });
}

std::size_t SwitchArrivals::held() const
{
    std::size_t held = 0;
    for (const auto& source : sources_) {
        held += source->pending.size();
    }
    return held;
}

} // namespace sim::traffic
