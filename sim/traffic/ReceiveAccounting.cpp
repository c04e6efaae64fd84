/*
 * Maps ports to slots on shared receive lines and leaves the counting to those lines. Ports of one
 * interface share one line, made with the first port's place on it. A starting run is split into
 * one view per line it reaches, and those lines are remembered so that the run can later be ended
 * on them. Reads go through the port's place and then take off what its latest reset recorded,
 * because the lines' own totals run on across resets.
 */
#include "sim/traffic/ReceiveAccounting.h"

#include <algorithm>

#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/FrameSizes.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

// A known port is answered from `places_` without asking the object table again, so its place
// holds until `portGone`. The pointer stays valid while other ports join, since map entries don't
// move.
const ReceiveAccounting::Place* ReceiveAccounting::placeOf(const RemoteId& port) const
{
    if (const auto found = places_.find(port); found != places_.end()) {
        return &found->second;
    }
    const PortObject* object = objects_.find<PortObject>(port);
    if (object == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ReceiveLine>& line = lines_[object->interface];
    if (!line) {
        const InterfaceObject* interface = objects_.find<InterfaceObject>(object->interface);
        // The speed is read once, when the line is made; without an interface object it is 1 bps.
        line = std::make_unique<ReceiveLine>(interface != nullptr ? interface->speedBps : 1, queueBytes_, reach_);
    }
    return &places_.emplace(port, Place{line.get(), line->join(port)}).first->second;
}

ReceiveLine* ReceiveAccounting::lineOf(const RemoteId& port) const
{
    const Place* place = placeOf(port);
    return place != nullptr ? place->line : nullptr;
}

void ReceiveAccounting::addRun(const std::shared_ptr<const StreamRun>& run, bool counted, long long nowNs)
{
    if (!Sends(*run)) {
        return;
    }
    // One view of the run per line it reaches, in the order its receivers are first met.
    std::vector<ReceiveLine*> lines;
    std::vector<std::shared_ptr<LineRun>> perLine;
    for (std::size_t index = 0; index < run->frames.size(); ++index) {
        const PlannedFrame& frame = *run->frames[index];
        for (const RemoteId& receiver : frame.receivers) {
            const Place* place = placeOf(receiver);
            if (place == nullptr) {
                continue;
            }
            const auto at = std::find(lines.begin(), lines.end(), place->line);
            // Taken before the push, so for a new line it is already the index that line gets:
            // with two lines known, a third gives n = 2, matching `perLine[2]`.
            std::size_t n = static_cast<std::size_t>(at - lines.begin());
            if (at == lines.end()) {
                lines.push_back(place->line);
                auto made = std::make_shared<LineRun>();
                made->run = run;
                made->counted = counted;
                made->slots.resize(run->frames.size());
                made->smallestBytes = LLONG_MAX;
                perLine.push_back(std::move(made));
            }
            LineRun& view = *perLine[n];
            std::vector<Slot>& slots = view.slots[index];
            // A slot listed twice for one frame would have that frame counted twice.
            if (std::find(slots.begin(), slots.end(), place->slot) == slots.end()) {
                slots.push_back(place->slot);
            }
            view.largestBytes = std::max(view.largestBytes, LargestSize(frame));
            view.smallestBytes = std::min(view.smallestBytes, SmallestSize(frame));
        }
    }
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Spacing depends on the largest frame reaching this line, known only after the loop over
        // all templates; the line reads the finished view as it takes it in.
        perLine[n]->spaced = Spaced(*run, perLine[n]->largestBytes, lines[n]->speedBps());
        lines[n]->addRun(perLine[n], nowNs);
    }
    if (!lines.empty()) {
        runLines_[run.get()] = std::move(lines);
    }
}

void ReceiveAccounting::endRun(const StreamRun& run, long long nowNs)
{
    const auto found = runLines_.find(&run);
    if (found == runLines_.end()) {
        return;
    }
    for (ReceiveLine* line : found->second) {
        line->endRun(&run, nowNs);
    }
    runLines_.erase(found);
}

std::vector<RemoteId> ReceiveAccounting::interfacesOf(const StreamRun& run) const
{
    std::vector<RemoteId> interfaces;
    const auto found = runLines_.find(&run);
    if (found == runLines_.end()) {
        return interfaces;
    }
    // Walks the lines by interface, as the run's list holds only line pointers; the result is thus
    // in interface order, each named once.
    for (const auto& [interface, line] : lines_) {
        if (std::find(found->second.begin(), found->second.end(), line.get()) != found->second.end()) {
            interfaces.push_back(interface);
        }
    }
    return interfaces;
}

RxCounters ReceiveAccounting::counters(const RemoteId& port, long long atNs) const
{
    const auto reset = resets_.find(port);
    // Before the reset, the total could be smaller than the one taken off below.
    if (reset != resets_.end() && atNs < reset->second.atNs) {
        return {};
    }
    const Place* place = placeOf(port);
    if (place == nullptr) {
        return {};
    }
    RxCounters counters = place->line->delivered(place->slot, atNs);
    if (reset != resets_.end()) {
        // With 100 packets received by the reset and 130 by `atNs`, 30 remain.
        counters -= reset->second.received;
    }
    return counters;
}

RxExtremes ReceiveAccounting::extremes(const RemoteId& port, long long afterNs, long long byNs) const
{
    const Place* place = placeOf(port);
    const auto reset = resets_.find(port);
    // The interval excludes its start: after a reset at 500 that found nothing arriving then,
    // asking from 200 to 900 covers 499 < t <= 900.
    const long long after = reset == resets_.end() ? afterNs : std::max(afterNs, reset->second.countsAfterNs);
    if (place == nullptr || after >= byNs) {
        return {};
    }
    return place->line->extremes(place->slot, after, byNs);
}

long long ReceiveAccounting::lastResetNs(const RemoteId& port) const
{
    const auto found = resets_.find(port);
    return found == resets_.end() ? -1 : found->second.atNs;
}

void ReceiveAccounting::reset(const RemoteId& port, long long nowNs)
{
    const Place* place = placeOf(port);
    if (place == nullptr) {
        return;
    }
    // The line takes one frame at a moment: one that arrived at the reset's
    // moment before it is left out, any other arriving then (of a run started
    // after the reset) counts.
    const RxExtremes atReset = place->line->extremes(place->slot, nowNs - 1, nowNs);
    const bool arrivedBefore = atReset.unicast.lastNs == nowNs || atReset.broadcast.lastNs == nowNs;
    const long long countsAfterNs = arrivedBefore ? nowNs : nowNs - 1;
    // Only times and sizes restart on the line; its packet and byte totals go on, so this total
    // becomes the baseline for `counters`.
    resets_[port] = ReceiveReset{nowNs, countsAfterNs, place->line->delivered(place->slot, nowNs)};
    place->line->restart(place->slot, countsAfterNs);
}

void ReceiveAccounting::portGone(const RemoteId& port, long long nowNs)
{
    // Looks in `places_` directly, since `placeOf` could join a port just to have it leave.
    if (const auto found = places_.find(port); found != places_.end()) {
        found->second.line->leave(found->second.slot, nowNs);
        places_.erase(found);
    }
    // Should the id join again, it gets a fresh slot counting from zero, from which an old
    // baseline must not be taken off.
    resets_.erase(port);
}

} // namespace sim::traffic
