/*
 * Turns the packets of runs that reach a subscribed port into calls of the subscribers' handlers,
 * in time order. deliver() follows such runs in tracked_ and works slice by slice: sliceEnd picks
 * where the slice stops, the receive lines advance to there, takeCarried and collect fill due_,
 * and handOut sorts it and calls the handlers. These steps share due_, dueStretches_ and
 * deliveredNs_, so their order counts: the two that fill due_ compare times with the previous
 * slice's deliveredNs_, which moves on just before handOut. Packets still on the wire wait in
 * their run's pending queue.
 */
#include "sim/traffic/ArrivalFeed.h"

#include <algorithm>
#include <climits>
#include <deque>

#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameSizes.h"
#include "sim/traffic/NearlySorted.h"
#include "sim/traffic/PacketBytes.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

std::uint64_t ArrivalFeed::subscribe(const RemoteId& port, ArrivalHandler handler)
{
    const std::uint64_t id = ++nextSubscription_;
    // handOut caches the subscriber ranges of a receiver group under this version. Without the
    // step, a receiver cached as having no subscribers would stay that way.
    ++subscriptionsVersion_;
    subscribers_.emplace(port, std::make_pair(id, std::move(handler)));
    return id;
}

std::uint64_t ArrivalFeed::subscribeDepartures(const RemoteId& port, ArrivalHandler handler)
{
    // Both maps draw their ids from one counter, so unsubscribe can search both with the id alone.
    const std::uint64_t id = ++nextSubscription_;
    ++subscriptionsVersion_;
    departureSubscribers_.emplace(port, std::make_pair(id, std::move(handler)));
    return id;
}

void ArrivalFeed::unsubscribe(std::uint64_t subscription)
{
    // Cached ranges may hold iterators to the entries erased below; the new version keeps handOut
    // from using them.
    ++subscriptionsVersion_;
    const auto isIt = [subscription](const auto& entry) { return entry.second.first == subscription; };
    std::erase_if(subscribers_, isIt);
    std::erase_if(departureSubscribers_, isIt);
}

void ArrivalFeed::portGone(const RemoteId& port)
{
    ++subscriptionsVersion_;
    subscribers_.erase(port);
    departureSubscribers_.erase(port);
}

bool ArrivalFeed::reachesSubscriber(const StreamRun& run) const
{
    // A watched sender is enough by itself, since its departures matter even when none of its
    // receivers has a subscriber.
    if (departureSubscribers_.contains(run.port)) {
        return true;
    }
    for (const auto& frame : run.frames) {
        for (const RemoteId& receiver : frame->receivers) {
            if (subscribers_.contains(receiver)) {
                return true;
            }
        }
    }
    return false;
}

std::vector<ReceiveLine*> ArrivalFeed::linesToFollow(const std::vector<std::shared_ptr<const StreamRun>>& current) const
{
    std::vector<ReceiveLine*> lines;
    if (!lineOf_) {
        return lines;
    }
    for (const auto& run : current) {
        if (tracked_.contains(run.get()) || !reachesSubscriber(*run)) {
            continue;
        }
        for (const auto& frame : run->frames) {
            for (const RemoteId& receiver : frame->receivers) {
                ReceiveLine* line = lineOf_(receiver);
                // Several receivers, templates or runs can share a line; the search keeps it from
                // being listed twice.
                if (line != nullptr && std::find(lines.begin(), lines.end(), line) == lines.end()) {
                    lines.push_back(line);
                }
            }
        }
    }
    return lines;
}

// Returns the entry the run already has, makes one when the run reaches a subscriber, and
// otherwise gives null. The entry's address holds while other runs come and go, because std::map
// does not move its nodes; the pointers kept in due_ depend on that.
ArrivalFeed::Tracked* ArrivalFeed::track(const std::shared_ptr<const StreamRun>& run)
{
    if (const auto found = tracked_.find(run.get()); found != tracked_.end()) {
        return &found->second;
    }
    if (!reachesSubscriber(*run)) {
        return nullptr;
    }
    Tracked tracked;
    tracked.run = run;
    tracked.order = ++nextOrder_;
    // With deliveredNs_ at 1000, a run started at 1000 is fresh and has no lower limit on its
    // arrivals. One started at 400 is followed late: its limit becomes 1000, and what arrived by
    // then is not handed out afterwards.
    tracked.fresh = run->startNs >= deliveredNs_;
    tracked.handedThroughNs = tracked.fresh ? LLONG_MIN : deliveredNs_;
    long long longestWaitNs = 0;
    for (const auto& frame : run->frames) {
        std::vector<Group>& groups = tracked.groups.emplace_back();
        for (const RemoteId& receiver : frame->receivers) {
            ReceiveLine* line = lineOf_ ? lineOf_(receiver) : nullptr;
            // Receivers on the same line share a group, and those on no line share the one whose
            // line is null, so a packet needs one due entry per group instead of one per receiver.
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [line](const Group& candidate) { return candidate.line == line; });
            if (group == groups.end()) {
                group = groups.insert(groups.end(), Group{line, {}, {}, 0});
            }
            group->receivers.push_back(receiver);
            if (line != nullptr && std::find(tracked.lines.begin(), tracked.lines.end(), line) == tracked.lines.end()) {
                tracked.lines.push_back(line);
                longestWaitNs = std::max(longestWaitNs, line->maxWaitNs());
                // Reached once per line and run, even when several templates use the line, so the
                // single unwatch in untrack balances it.
                line->watch(run.get());
            }
        }
    }
    // Uses that surely arrived by the last delivery are no one's business now.
    tracked.drainNs = BaseDelay(run->link) + MaxExtraDelay(*run) + longestWaitNs;
    // Delivered to 1000, started at 200 and draining in 300 gives 500: packets that left in the
    // run's first 500 ns had arrived by 1000 even at the longest delay. Later ones may still be on
    // the wire and must be looked at.
    const Wide surely = Wide(deliveredNs_) - run->startNs - tracked.drainNs;
    const long long packets = tracked.fresh ? 0 : SentBy(*run, surely);
    for (std::size_t index = 0; index < run->frames.size(); ++index) {
        // Packets go round the templates in turn, so 7 packets over 3 templates are 3, 2 and 2
        // uses.
        tracked.nextUse.push_back(UsesOf(packets, index, run->frames.size()));
    }
    tracked.lookedAt = packets;
    return &tracked_.emplace(run.get(), std::move(tracked)).first->second;
}

long long ArrivalFeed::departedBy(const Tracked& tracked, long long atNs)
{
    const StreamRun& run = *tracked.run;
    // The earliest limit wins: asked for 900 with a stop at 700 and a retirement at 800, the count
    // is taken at 700.
    long long until = atNs;
    if (run.stopNs) {
        until = std::min(until, *run.stopNs);
    }
    if (tracked.retiredNs) {
        until = std::min(until, *tracked.retiredNs);
    }
    return SentBy(run, Wide(until) - run.startNs);
}

long long ArrivalFeed::sliceEnd(long long nowNs, const OthersDue& othersDue) const
{
    const auto fits = [this, &othersDue](long long atNs) {
        Wide leaving = othersDue ? othersDue(atNs) : 0;
        for (const auto& [key, tracked] : tracked_) {
            // Retirement can cut a run back below what was already looked at; the floor of zero
            // keeps that from making room for other runs' packets.
            leaving += std::max(0LL, departedBy(tracked, atNs) - tracked.lookedAt);
        }
        return leaving <= slicePackets_;
    };
    if (fits(nowNs)) {
        return nowNs;
    }
    // fits(low) holds, fits(high) does not; more packets at one instant than
    // a slice holds go in one slice all the same.
    long long low = deliveredNs_ + 1;
    if (!fits(low)) {
        return low;
    }
    long long high = nowNs;
    // The halving relies on the count not falling as time grows. From low 101 and high 200, with
    // 150 the last time that fits, the middle 150 raises low, then 175, 162, 156, 153 and 151
    // lower high until the two are neighbours and 150 is returned.
    while (high - low > 1) {
        const long long middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

std::pair<long long, long long> ArrivalFeed::carriedUses(const Tracked& tracked, std::size_t index, long long untilNs)
{
    // Every line of the template's receivers takes frames one by one from
    // `queuedAfter` on.
    const std::vector<Group>& groups = tracked.groups[index];
    long long queuedAfter = LLONG_MIN;
    for (const Group& group : groups) {
        // One receiver without a line, or on a line that is not queueing, is enough to rule out
        // the shortcut, since collect() must then look at the packets itself.
        if (group.line == nullptr || group.line->queuedAfterNs() == LLONG_MAX) {
            return {0, 0};
        }
        // The latest start among the lines counts, because a use may be skipped only when all of
        // them carry it.
        queuedAfter = std::max(queuedAfter, group.line->queuedAfterNs());
    }
    if (groups.empty()) {
        return {0, 0};
    }
    // Frames that reach the switch after then at the earliest and by
    // `untilNs` at the latest.
    const StreamRun& run = *tracked.run;
    const Wide earliestDelay = BaseDelay(run.link);
    const Wide latestDelay = earliestDelay + MaxExtraDelay(run);
    const auto sentBy = [&run](Wide atNs) {
        const Wide elapsed = atNs - run.startNs;
        return elapsed < 0 ? 0 : SentBy(run, elapsed);
    };
    const std::size_t frames = run.frames.size();
    // With a base delay of 50, up to 20 extra, queueing after 1000 and a slice ending at 2000, the
    // range covers frames that left after 950 and by 1930. Those outside it might have reached the
    // switch too early or too late, so collect() checks them one by one.
    return {UsesOf(sentBy(Wide(queuedAfter) - earliestDelay), index, frames),
            UsesOf(sentBy(Wide(untilNs) - latestDelay), index, frames)};
}

void ArrivalFeed::takeCarried(ReceiveLine& line, long long untilNs)
{
    dueStretches_.push_back(due_.size());
    const StreamRun* lastRun = nullptr;
    Tracked* tracked = nullptr;
    line.takeCarried(untilNs, [&](const CarriedFrame& frame) {
        // Neighbouring frames often belong to one run, so the map is searched only when the run
        // changes. A run that is not followed leaves tracked null and its frames are passed over.
        if (frame.run != lastRun) {
            const auto found = tracked_.find(frame.run);
            tracked = found == tracked_.end() ? nullptr : &found->second;
            lastRun = frame.run;
        }
        // A frame arriving by the last delivery was handed out then, unless
        // its run started since: a run started at the moment delivered last
        // makes the line decide that moment's frames again.
        if (tracked == nullptr || frame.portNs <= tracked->handedThroughNs ||
            (!tracked->fresh && frame.portNs <= deliveredNs_)) {
            return;
        }
        const std::vector<Group>& groups = tracked->groups[TemplateAndUse(*frame.run, frame.packet).first];
        for (std::uint32_t group = 0; group < groups.size(); ++group) {
            // Matching the line picks out the receivers this line serves; the template's other
            // groups get the packet from their own line or from collect().
            if (groups[group].line == &line) {
                due_.push_back(Due{frame.portNs, tracked->order, frame.packet, FrameDirection::Received, group,
                                   frame.switchNs, tracked});
            }
        }
    });
}

// Looks at departures not seen before, puts what falls in the slice into due_ and the rest into
// pending, then takes out earlier packets whose time has come. The lines must already stand at
// untilNs, since flowedTo asks them what they queued.
void ArrivalFeed::collect(Tracked& tracked, long long untilNs)
{
    const StreamRun& run = *tracked.run;
    const long long packets = departedBy(tracked, untilNs);
    const std::size_t frames = run.frames.size();
    dueStretches_.push_back(due_.size());
    const bool departuresWatched = departureSubscribers_.contains(run.port);
    // Of the run's link, fixed while it runs.
    const Wide baseDelayNs = BaseDelay(run.link);
    const bool delaysMore = MaxExtraDelay(run) > 0;
    if (delaysMore && tracked.extraDelays.empty()) {
        tracked.extraDelays = ExtraDelaysOf(run);
    }
    // A packet a line took one by one the line hands over itself (or
    // dropped it); one that flowed freely arrived as it reached the switch.
    const auto flowedTo = [&tracked](const Group& group, long long switchNs) {
        return !group.line->queuedAt(switchNs) && switchNs > tracked.handedThroughNs;
    };
    // What is due in this slice goes to it at once; the rest waits its turn.
    const auto put = [&](long long atNs, const Pending& entry) {
        if (atNs <= untilNs) {
            due_.push_back(
                Due{atNs, tracked.order, entry.packet, entry.direction, entry.group, entry.switchNs, &tracked});
        } else {
            tracked.pending.push(Waiting{atNs, entry});
        }
    };
    for (std::size_t index = 0; index < frames; ++index) {
        const long long sent = UsesOf(packets, index, frames);
        // Watched departures have to be reported packet by packet, so the shortcut is given up and
        // each use is visited.
        const auto [carriedFrom, carriedTo] =
            departuresWatched ? std::pair<long long, long long>(0, 0) : carriedUses(tracked, index, untilNs);
        for (long long use = tracked.nextUse[index]; use < sent; ++use) {
            if (use >= carriedFrom && use < carriedTo) {
                // The loop's increment completes the jump: from use 3 with a carried range of 5 up
                // to 90, uses 3 and 4 are looked at and the next one after that is 90.
                use = carriedTo - 1; // the lines hand them over
                continue;
            }
            // With 3 templates, use 4 of template 1 is packet 1 + 4 * 3 = 13.
            const long long packet = static_cast<long long>(index) + use * static_cast<long long>(frames);
            if (run.withheld && run.withheld(packet)) {
                continue;
            }
            const Wide departedNs = Wide(run.startNs) + Offset(run, packet);
            if (departuresWatched) {
                const long long departureNs = Clamp(departedNs);
                // A run followed late starts again from packets that may still be on the wire, so
                // some of these departures lie before the last delivery and are left out.
                if (tracked.fresh || departureNs > deliveredNs_) {
                    put(departureNs, Pending{packet, departureNs, 0, FrameDirection::Sent});
                }
            }
            // Comes after the departure is recorded, because a lost packet has left its sender; a
            // withheld one was skipped before that.
            if (Lost(run, index, use)) {
                continue;
            }
            const long long switchNs =
                Clamp(departedNs + baseDelayNs + (delaysMore ? tracked.extraDelays[index].of(use) : Wide(0)));
            const std::vector<Group>& groups = tracked.groups[index];
            for (std::uint32_t group = 0; group < groups.size(); ++group) {
                const Pending entry{packet, switchNs, group, FrameDirection::Received};
                if (groups[group].line == nullptr) {
                    if (tracked.fresh || switchNs > deliveredNs_) {
                        put(switchNs, entry);
                    }
                } else if (switchNs <= untilNs) {
                    // The line advanced to the slice's end.
                    if (flowedTo(groups[group], switchNs)) {
                        put(switchNs, entry);
                    }
                } else {
                    // Which of the two, its line tells once it reached the switch.
                    tracked.pending.push(
                        Waiting{switchNs, Pending{packet, switchNs, group, FrameDirection::Received, false}});
                }
            }
        }
        tracked.nextUse[index] = sent;
    }
    tracked.lookedAt = packets;
    // Cleared after the run's first slice. takeCarried reads the flag too, which is why it has to
    // run before collect() in the same slice.
    tracked.fresh = false;
    // Packets held from earlier slices form a stretch of their own. What this call pushed lies
    // after untilNs, so it is not popped here.
    dueStretches_.push_back(due_.size());
    while (!tracked.pending.empty() && tracked.pending.earliest().atNs <= untilNs) {
        const Waiting waiting = tracked.pending.pop();
        const Pending& entry = waiting.entry;
        // The line has now passed the switch time. If it queued the packet, the entry is dropped
        // here, as takeCarried supplies the packet when it is carried; keeping both would hand it
        // out twice.
        if (!entry.settled &&
            !flowedTo(tracked.groups[TemplateAndUse(run, entry.packet).first][entry.group], entry.switchNs)) {
            continue;
        }
        due_.push_back(
            Due{waiting.atNs, tracked.order, entry.packet, entry.direction, entry.group, entry.switchNs, &tracked});
    }
}

void ArrivalFeed::deliver(const std::vector<std::shared_ptr<const StreamRun>>& current, long long nowNs,
                          const SliceDone& sliceDone, const OthersDue& othersDue)
{
    const auto done = [&sliceDone](long long untilNs) {
        if (sliceDone) {
            sliceDone(untilNs);
        }
    };
    if (idle()) {
        // No packet is anyone's business; others' frames still go in slices.
        for (const auto& [key, tracked] : tracked_) {
            // The lines have to be told before clear(), which discards the lists that name them.
            untrack(tracked);
        }
        tracked_.clear();
    }
    if (nowNs <= deliveredNs_) {
        done(nowNs);
        return;
    }
    for (const auto& run : current) {
        track(run);
    }
    // Gathered from all followed runs, including retired ones no longer in current, whose last
    // packets still need their lines advanced.
    std::vector<ReceiveLine*> lines;
    for (const auto& [key, tracked] : tracked_) {
        for (ReceiveLine* line : tracked.lines) {
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
                lines.push_back(line);
            }
        }
    }
    while (deliveredNs_ < nowNs) {
        const long long untilNs = sliceEnd(nowNs, othersDue);
        // The lines decide what reached the switch by then before their
        // packets are looked at.
        for (ReceiveLine* line : lines) {
            line->advance(untilNs);
        }
        for (ReceiveLine* line : lines) {
            takeCarried(*line, untilNs);
        }
        for (auto& [key, tracked] : tracked_) {
            collect(tracked, untilNs);
        }
        // Set before the handlers run, so deliveredNs() already gives this slice's end to them and
        // to sliceDone.
        deliveredNs_ = untilNs;
        // Passing the delivery's final time, the same for all its slices, keeps the slice
        // boundaries from affecting which receivers hear a packet.
        handOut(nowNs);
        done(untilNs);
    }
    // A retired run is followed until its last packet has arrived (or its
    // line dropped it).
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        const Tracked& tracked = it->second;
        // An empty pending queue is not enough when lines are involved, since they may still hold
        // frames. Retired at 5000 with a drain of 300, the run is let go once delivery reaches
        // 5300.
        if (tracked.retiredNs && tracked.pending.empty() &&
            (tracked.lines.empty() || Wide(*tracked.retiredNs) + tracked.drainNs <= deliveredNs_)) {
            untrack(it->second);
            it = tracked_.erase(it);
        } else {
            ++it;
        }
    }
}

void ArrivalFeed::untrack(const Tracked& tracked)
{
    for (ReceiveLine* line : tracked.lines) {
        line->unwatch(tracked.run.get());
    }
}

void ArrivalFeed::handOut(long long asOfNs)
{
    // Time first; at one instant, in the order the runs were first followed,
    // then by packet, a packet's departure before its arrival.
    SortStretches(due_, dueStretches_);
    dueStretches_.clear();
    // One arrival per run in the slice: what a run's packets share is set
    // once, however they interleave with another run's (taking a template's
    // share of it costs two atomic operations).
    struct RunArrival {
        const Tracked* tracked = nullptr;
        Arrival arrival;
    };
    std::deque<RunArrival> arrivals; // an arrival stays where it is made
    RunArrival* current = nullptr;
    // The position is a member so that inHand() gives the right number when called from a handler;
    // the entry being handed out still counts.
    for (handedOut_ = 0; handedOut_ < due_.size(); ++handedOut_) {
        const auto& [atNs, order, packet, direction, group, switchNs, tracked] = due_[handedOut_];
        const StreamRun& run = *tracked->run;
        if (current == nullptr || current->tracked != tracked) {
            const Tracked* const ofRun = tracked; // a lambda captures no structured binding under clang
            const auto known = std::find_if(arrivals.begin(), arrivals.end(),
                                            [ofRun](const RunArrival& each) { return each.tracked == ofRun; });
            current = known == arrivals.end() ? nullptr : &*known;
            if (current == nullptr) {
                current = &arrivals.emplace_back();
                current->tracked = tracked;
                Arrival& fresh = current->arrival;
                if (arrivals.size() == 1) {
                    // Only the first run's arrival can take the stored buffer; arrivals for
                    // further runs allocate their own when bytes are needed.
                    fresh.writing_.bytes = std::move(bytes_);
                }
                fresh.sender = run.port;
                fresh.stream = run.stream;
                fresh.run = tracked->order;
                fresh.runStartNs = run.startNs;
            }
        }
        Arrival& arrival = current->arrival;
        const auto [index, use] = TemplateAndUse(run, packet);
        const auto& planned = run.frames[index];
        const PlannedFrame& frame = *planned;
        // Its bytes are written when a subscriber asks for them.
        arrival.writing_.source = &run;
        arrival.writing_.packet = packet;
        arrival.writing_.departureNs = Clamp(Wide(run.startNs) + Offset(run, packet));
        // Marks the buffer as stale for this packet. The source, packet and departure time above
        // must be set first, because bytes() just below may write at once.
        arrival.writing_.written = false;
        // A run with a finish step has its size measured from the written bytes; otherwise the
        // template gives it and nothing is written yet.
        if (run.finish) {
            arrival.size = static_cast<long long>(arrival.bytes().size());
        } else {
            arrival.size = SizeOf(frame, use);
        }
        // Comparing first avoids copying the shared pointer, and its atomic counting, while the
        // template stays the same.
        if (arrival.planned != planned) {
            arrival.planned = planned;
            arrival.frame = frame.id;
        }
        arrival.direction = direction;
        arrival.packet = packet;
        arrival.arrivalNs = atNs;
        if (direction == FrameDirection::Sent) {
            arrival.port = run.port;
            const auto [first, last] = departureSubscribers_.equal_range(run.port);
            for (auto it = first; it != last; ++it) {
                it->second.second(arrival);
            }
            continue;
        }
        const Group& receivers = tracked->groups[index][group];
        // A new group holds version 0 and the feed counts from 1, so the first packet fills the
        // ranges.
        if (receivers.rangesOf != subscriptionsVersion_) {
            receivers.ranges.clear();
            for (const RemoteId& receiver : receivers.receivers) {
                receivers.ranges.push_back(subscribers_.equal_range(receiver));
            }
            receivers.rangesOf = subscriptionsVersion_;
        }
        for (std::size_t place = 0; place < receivers.receivers.size(); ++place) {
            const auto [first, last] = receivers.ranges[place];
            const RemoteId& receiver = receivers.receivers[place];
            // Whether it listens is as when the packet reached the switch.
            if (first == last || !HearsAt(frame, receiver, switchNs, asOfNs)) {
                continue;
            }
            arrival.port = receiver;
            // The same arrival goes to all receivers with just its port changed, so a handler that
            // needs it later has to copy it.
            for (auto it = first; it != last; ++it) {
                it->second.second(arrival);
            }
        }
    }
    due_.clear();
    handedOut_ = 0;
    if (!arrivals.empty()) {
        // Gives the storage back for the next slice. If a subscriber still holds it, write() sees
        // the shared count and allocates anew.
        bytes_ = std::move(arrivals.front().arrival.writing_.bytes);
    }
}

std::size_t ArrivalFeed::inHand() const
{
    std::size_t held = due_.size() - handedOut_;
    for (const auto& [key, tracked] : tracked_) {
        held += tracked.pending.size();
    }
    return held;
}

void ArrivalFeed::retire(const std::shared_ptr<const StreamRun>& run, long long nowNs)
{
    if (idle()) {
        return;
    }
    // Follows the run now if no delivery has yet: once it drops out of the current runs, nothing
    // else would pick up its packets on the wire.
    if (Tracked* tracked = track(run)) {
        tracked->retiredNs = nowNs;
    }
}

} // namespace sim::traffic
