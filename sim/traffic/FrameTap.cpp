/*
 * Gathers stream packets from the feed's hooks and frames posted by other code, and hands them to
 * watchers in flush(). Both kinds wait as sightings, one per port that sees the frame, and
 * sightings of one frame share a number. handOut() looks up the port's watchers and uses that
 * number, the directions and the sender to skip repeats. Feed subscriptions are counted per port,
 * so watchers of the same port share them.
 */
#include "sim/traffic/FrameTap.h"

#include <algorithm>
#include <utility>

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

std::uint64_t FrameTap::watch(const std::vector<RemoteId>& ports, Directions directions, TapHandler handler)
{
    const std::uint64_t id = ++nextWatcher_;
    Watcher& watcher = watchers_[id];
    watcher.ports.insert(ports.begin(), ports.end());
    watcher.directions = directions;
    watcher.handler = std::move(handler);
    // Goes through the set, not the argument: a port listed twice must be entered and counted
    // once, or handOut() would find the watcher twice.
    for (const RemoteId& port : watcher.ports) {
        byPort_.emplace(port, id);
        hook(port, directions, +1);
    }
    return id;
}

void FrameTap::unwatch(std::uint64_t watcher)
{
    const auto found = watchers_.find(watcher);
    if (found == watchers_.end()) {
        return;
    }
    // Releases the hooks while the watcher's ports and directions still exist. Ports removed by
    // portGone() are no longer in the set, so their counts are not taken below zero.
    for (const RemoteId& port : found->second.ports) {
        hook(port, found->second.directions, -1);
    }
    std::erase_if(byPort_, [watcher](const auto& entry) { return entry.second == watcher; });
    watchers_.erase(found);
}

// Sightings already waiting for the port stay queued, but handOut() then finds no watcher for
// them. A watcher left without ports still exists, and idle() stays false until unwatch().
void FrameTap::portGone(const RemoteId& port)
{
    for (auto& [id, watcher] : watchers_) {
        watcher.ports.erase(port);
    }
    byPort_.erase(port);
    // The feed ends its subscriptions to the port itself.
    hooks_.erase(port);
}

// Adds `change` to the count of each direction wanted, subscribes when a count leaves zero and
// unsubscribes when it returns there. With two receiving watchers on a port there is one
// subscription, which survives the first unwatch and ends with the second.
void FrameTap::hook(const RemoteId& port, Directions directions, int change)
{
    Hooks& hooks = hooks_[port];
    hooks.receiving += directions.received ? change : 0;
    hooks.sending += directions.sent ? change : 0;
    if (hooks.receiving > 0 && !hooks.arrivals) {
        hooks.arrivals = feed_.subscribe(port, [this](const Arrival& arrival) { streamPacket(arrival); });
    } else if (hooks.receiving == 0 && hooks.arrivals) {
        feed_.unsubscribe(*hooks.arrivals);
        hooks.arrivals.reset();
    }
    if (hooks.sending > 0 && !hooks.departures) {
        hooks.departures = feed_.subscribeDepartures(port, [this](const Arrival& arrival) { streamPacket(arrival); });
    } else if (hooks.sending == 0 && hooks.departures) {
        feed_.unsubscribe(*hooks.departures);
        hooks.departures.reset();
    }
    // Must come last, as it destroys the entry `hooks` refers to.
    if (hooks.receiving == 0 && hooks.sending == 0) {
        hooks_.erase(port);
    }
}

bool FrameTap::watchesPort(const RemoteId& port, FrameDirection direction) const
{
    const auto [first, last] = byPort_.equal_range(port);
    for (auto it = first; it != last; ++it) {
        const Directions& directions = watchers_.at(it->second).directions;
        if (direction == FrameDirection::Sent ? directions.sent : directions.received) {
            return true;
        }
    }
    return false;
}

bool FrameTap::watches(const FrameRoute& route) const
{
    if (route.sender && watchesPort(*route.sender, FrameDirection::Sent)) {
        return true;
    }
    return std::any_of(route.receivers.begin(), route.receivers.end(),
                       [this](const RemoteId& port) { return watchesPort(port, FrameDirection::Received); });
}

void FrameTap::streamPacket(const Arrival& arrival)
{
    Sighting sighting;
    sighting.seen.port = arrival.port;
    sighting.seen.direction = arrival.direction;
    sighting.seen.sender = arrival.sender;
    sighting.seen.atNs = arrival.arrivalNs;
    // The receive hook hands one packet to each of its receivers in turn: they
    // are one frame. Its bytes are the hook's own, kept until the slice of the
    // delivery is handed out.
    const StreamPacket packet{arrival.planned.get(), arrival.packet, arrival.direction};
    // The empty test comes first because flush() clears `streamed_`, leaving no back() to take a
    // number from. Direction is part of the comparison, so a packet's departure and its arrival
    // get different numbers; handOut() matches those by sender instead.
    sighting.frame = !streamed_.empty() && packet == lastStreamPacket_ ? streamed_.back().frame : ++nextFrame_;
    sighting.seen.bytes = arrival.sharedBytes();
    lastStreamPacket_ = packet;
    streamed_.push_back(std::move(sighting));
}

void FrameTap::post(const FrameRoute& route, const FrameBuild& build)
{
    if (idle()) {
        return;
    }
    // A time beyond the last flush keeps the frame even if nobody watches its route now, as a
    // watcher may join before then. After a flush at 1000, a frame sent at 900 and arriving at
    // 1500 is kept whole.
    const bool later = route.sentNs > flushedNs_ || (!route.receivers.empty() && route.arrivalNs > flushedNs_);
    if (!later && !watches(route)) {
        return;
    }
    // One Lazy for all sightings of the frame: the first watcher to take any of them triggers the
    // build, and the rest reuse its bytes.
    auto lazy = std::make_shared<Lazy>();
    lazy->build = build;
    const std::uint64_t frame = ++nextFrame_;
    const auto sighting = [&](const RemoteId& port, FrameDirection direction, long long atNs) {
        Sighting seen;
        seen.seen.port = port;
        seen.seen.direction = direction;
        seen.seen.sender = route.sender;
        seen.seen.atNs = atNs;
        seen.frame = frame;
        seen.lazy = lazy;
        posted_.emplace(atNs, std::move(seen));
    };
    if (route.sender) {
        sighting(*route.sender, FrameDirection::Sent, route.sentNs);
    }
    for (const RemoteId& receiver : route.receivers) {
        sighting(receiver, FrameDirection::Received, route.arrivalNs);
    }
}

void FrameTap::handOut(const Sighting& sighting)
{
    const TappedFrame& seen = sighting.seen;
    const auto [first, last] = byPort_.equal_range(seen.port);
    for (auto it = first; it != last; ++it) {
        Watcher& watcher = watchers_.at(it->second);
        if (seen.direction == FrameDirection::Sent ? !watcher.directions.sent : !watcher.directions.received) {
            continue;
        }
        // Seen as it left: not again as it arrives.
        if (seen.direction == FrameDirection::Received && watcher.directions.sent && seen.sender &&
            watcher.ports.contains(*seen.sender)) {
            continue;
        }
        // Frame numbers start at 1, so a new watcher's 0 matches no frame.
        if (watcher.lastFrame == sighting.frame) {
            continue;
        }
        watcher.lastFrame = sighting.frame;
        // Must be tested before `lazy` is touched, since only posted sightings have one.
        if (seen.bytes) {
            watcher.handler(seen);
            continue;
        }
        if (!sighting.lazy->bytes) {
            sighting.lazy->bytes = std::make_shared<const std::vector<std::uint8_t>>(sighting.lazy->build());
        }
        TappedFrame built = seen;
        built.bytes = sighting.lazy->bytes;
        watcher.handler(built);
    }
}

void FrameTap::flush(long long nowNs)
{
    // Advances even when nothing waits, because post() compares against it, and never moves back.
    flushedNs_ = std::max(flushedNs_, nowNs);
    if (streamed_.empty() && posted_.empty()) {
        return;
    }
    const auto due = posted_.upper_bound(nowNs);
    auto posted = posted_.begin();
    for (const Sighting& streamed : streamed_) {
        // The strict comparison puts a stream packet ahead of a posted frame of the same instant.
        // With stream packets at 10 and 20 and posted frames at 10 and 15, the order is stream 10,
        // posted 10, posted 15, stream 20.
        for (; posted != due && posted->first < streamed.seen.atNs; ++posted) {
            handOut(posted->second);
        }
        handOut(streamed);
    }
    for (; posted != due; ++posted) {
        handOut(posted->second);
    }
    streamed_.clear();
    posted_.erase(posted_.begin(), due);
}

} // namespace sim::traffic
