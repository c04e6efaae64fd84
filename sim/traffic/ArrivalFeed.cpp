#include "sim/traffic/ArrivalFeed.h"

#include <algorithm>

#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/PacketBytes.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

std::uint64_t ArrivalFeed::subscribe(const RemoteId& port, ArrivalHandler handler)
{
    const std::uint64_t id = ++nextSubscription_;
    subscribers_.emplace(port, std::make_pair(id, std::move(handler)));
    return id;
}

std::uint64_t ArrivalFeed::subscribeDepartures(const RemoteId& port, ArrivalHandler handler)
{
    const std::uint64_t id = ++nextSubscription_;
    departureSubscribers_.emplace(port, std::make_pair(id, std::move(handler)));
    return id;
}

void ArrivalFeed::unsubscribe(std::uint64_t subscription)
{
    const auto isIt = [subscription](const auto& entry) { return entry.second.first == subscription; };
    std::erase_if(subscribers_, isIt);
    std::erase_if(departureSubscribers_, isIt);
}

void ArrivalFeed::portGone(const RemoteId& port)
{
    subscribers_.erase(port);
    departureSubscribers_.erase(port);
}

bool ArrivalFeed::reachesSubscriber(const StreamRun& run) const
{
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
    tracked.fresh = run->startNs >= deliveredNs_;
    // Uses that surely arrived by the last delivery are no one's business now.
    const Wide surely = Wide(deliveredNs_) - run->startNs - BaseDelay(run->link) - MaxExtraDelay(*run);
    const long long packets = tracked.fresh ? 0 : SentBy(*run, surely);
    for (std::size_t index = 0; index < run->frames.size(); ++index) {
        tracked.nextUse.push_back(UsesOf(packets, index, run->frames.size()));
    }
    tracked.lookedAt = packets;
    return &tracked_.emplace(run.get(), std::move(tracked)).first->second;
}

long long ArrivalFeed::departedBy(const Tracked& tracked, long long atNs)
{
    const StreamRun& run = *tracked.run;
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
    while (high - low > 1) {
        const long long middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

void ArrivalFeed::collect(Tracked& tracked, long long untilNs)
{
    const StreamRun& run = *tracked.run;
    const long long packets = departedBy(tracked, untilNs);
    const std::size_t frames = run.frames.size();
    const bool departuresWatched = departureSubscribers_.contains(run.port);
    for (std::size_t index = 0; index < frames; ++index) {
        const long long sent = UsesOf(packets, index, frames);
        for (long long use = tracked.nextUse[index]; use < sent; ++use) {
            const long long packet = static_cast<long long>(index) + use * static_cast<long long>(frames);
            if (run.withheld && run.withheld(packet)) {
                continue;
            }
            if (departuresWatched) {
                const long long departureNs = Clamp(Wide(run.startNs) + Offset(run, packet));
                if (tracked.fresh || departureNs > deliveredNs_) {
                    tracked.pending.emplace(departureNs, std::make_pair(packet, FrameDirection::Sent));
                }
            }
            if (Lost(run, index, use)) {
                continue;
            }
            const long long arrivalNs =
                Clamp(Wide(run.startNs) + Offset(run, packet) + BaseDelay(run.link) + ExtraDelay(run, index, use));
            if (tracked.fresh || arrivalNs > deliveredNs_) {
                tracked.pending.emplace(arrivalNs, std::make_pair(packet, FrameDirection::Received));
            }
        }
        tracked.nextUse[index] = sent;
    }
    tracked.lookedAt = packets;
    tracked.fresh = false;
    const auto last = tracked.pending.upper_bound(untilNs);
    for (auto it = tracked.pending.begin(); it != last; ++it) {
        due_.emplace_back(it->first, tracked.order, it->second.first, it->second.second, &tracked);
    }
    tracked.pending.erase(tracked.pending.begin(), last);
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
        tracked_.clear();
    }
    if (nowNs <= deliveredNs_) {
        done(nowNs);
        return;
    }
    for (const auto& run : current) {
        track(run);
    }
    while (deliveredNs_ < nowNs) {
        const long long untilNs = sliceEnd(nowNs, othersDue);
        for (auto& [key, tracked] : tracked_) {
            collect(tracked, untilNs);
        }
        deliveredNs_ = untilNs;
        handOut(nowNs);
        done(untilNs);
    }
    // A retired run is followed until its last packet has arrived.
    std::erase_if(tracked_, [](const auto& entry) { return entry.second.retiredNs && entry.second.pending.empty(); });
}

void ArrivalFeed::handOut(long long asOfNs)
{
    // Time first; at one instant, in the order the runs were first followed,
    // then by packet, a packet's departure before its arrival.
    std::sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a), std::get<3>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b));
    });
    for (handedOut_ = 0; handedOut_ < due_.size(); ++handedOut_) {
        const auto& [atNs, order, packet, direction, tracked] = due_[handedOut_];
        const StreamRun& run = *tracked->run;
        const auto& planned = run.frames[static_cast<std::size_t>(packet % static_cast<long long>(run.frames.size()))];
        const PlannedFrame& frame = *planned;
        if (!bytes_ || bytes_.use_count() > 1) {
            bytes_ = std::make_shared<std::vector<std::uint8_t>>();
        }
        WritePacketBytes(run, packet, Clamp(Wide(run.startNs) + Offset(run, packet)), *bytes_);
        Arrival arrival;
        arrival.planned = planned;
        arrival.direction = direction;
        arrival.sender = run.port;
        arrival.stream = run.stream;
        arrival.frame = frame.id;
        arrival.packet = packet;
        arrival.bytes = bytes_;
        arrival.arrivalNs = atNs;
        if (direction == FrameDirection::Sent) {
            arrival.port = run.port;
            const auto [first, last] = departureSubscribers_.equal_range(run.port);
            for (auto it = first; it != last; ++it) {
                it->second.second(arrival);
            }
            continue;
        }
        for (const RemoteId& receiver : frame.receivers) {
            if (!HearsAt(frame, receiver, atNs, asOfNs)) {
                continue;
            }
            const auto [first, last] = subscribers_.equal_range(receiver);
            arrival.port = receiver;
            for (auto it = first; it != last; ++it) {
                it->second.second(arrival);
            }
        }
    }
    due_.clear();
    handedOut_ = 0;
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
    if (Tracked* tracked = track(run)) {
        tracked->retiredNs = nowNs;
    }
}

} // namespace sim::traffic
