#include "sim/traffic/TrafficEngine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/FrameSizes.h"

namespace sim {

using Korbalux::RPC::RemoteId;
using namespace traffic;

TrafficEngine::TrafficEngine(ObjectTable& objects, SimClock& clock, TrafficSettings settings)
    : objects_(objects),
      clock_(clock),
      settings_(std::move(settings)),
      receiving_(objects, settings_.egressQueueBytes),
      arrivals_(settings_.deliverySlicePackets)
{
    arrivals_.setLines([this](const RemoteId& port) { return receiving_.lineOf(port); });
}

void TrafficEngine::settle(const std::shared_ptr<StreamRun>& run)
{
    const long long nowNs = clock_.nowNs();
    receiving_.endRun(*run, nowNs);
    arrivals_.retire(run, nowNs);
}

bool TrafficEngine::isTransmitting(const StreamObject& stream, long long nowNs) const
{
    const StreamRun* run = stream.run.get();
    if (run == nullptr || run->stopNs || !Sends(*run)) {
        return false;
    }
    return run->count < 0 || SentAt(*run, nowNs) < run->count;
}

LineDemand TrafficEngine::interfaceDemand(const RemoteId& interface, const StreamObject* besides, long long nowNs) const
{
    LineDemand demand;
    for (const StreamObject* other : objects_.all<StreamObject>()) {
        if (other == besides || !isTransmitting(*other, nowNs)) {
            continue;
        }
        const PortObject* port = objects_.find<PortObject>(other->port);
        if (port != nullptr && port->interface == interface) {
            demand.add(static_cast<std::uint64_t>(other->run->lineBits), static_cast<std::uint64_t>(other->run->gapNs));
        }
    }
    return demand;
}

void TrafficEngine::startStream(StreamObject& stream, long long nowNs, InterfaceDemands* demands)
{
    if (isTransmitting(stream, nowNs)) {
        return;
    }
    std::shared_ptr<StreamRun> next = PlanRun(objects_, stream, settings_, nowNs);
    // The streams of an interface share its speed: one that would make them
    // ask more than it carries sends nothing, as one asking too much alone.
    const PortObject* port = objects_.find<PortObject>(stream.port);
    const InterfaceObject* interface = port != nullptr ? objects_.find<InterfaceObject>(port->interface) : nullptr;
    if (interface != nullptr && next->refusal == StreamRun::Refusal::None && Sends(*next)) {
        LineDemand* demand = nullptr;
        LineDemand alone;
        if (demands != nullptr) {
            const auto [entry, added] = demands->try_emplace(interface->id());
            if (added) {
                entry->second = interfaceDemand(interface->id(), &stream, nowNs);
            }
            demand = &entry->second;
        } else {
            alone = interfaceDemand(interface->id(), &stream, nowNs);
            demand = &alone;
        }
        const auto bits = static_cast<std::uint64_t>(next->lineBits);
        const auto gapNs = static_cast<std::uint64_t>(next->gapNs);
        if (demand->withinWith(bits, gapNs, interface->speedBps)) {
            demand->add(bits, gapNs);
        } else {
            next->refusal = StreamRun::Refusal::SchedulingConflict;
        }
    }
    if (restarting_) {
        restarting_(stream.id(), nowNs, false);
        for (const RemoteId& frame : stream.frames) {
            restarting_(frame, nowNs, false);
        }
    }
    if (stream.run) {
        settle(stream.run);
    }
    stream.run = std::move(next);
    receiving_.addRun(stream.run, true, nowNs);
}

void TrafficEngine::stopStream(StreamObject& stream, long long nowNs)
{
    if (stream.run && !stream.run->stopNs) {
        stream.run->stopNs = nowNs;
    }
}

void TrafficEngine::portStarted(const RemoteId& port, long long nowNs, InterfaceDemands* demands)
{
    InterfaceDemands own;
    for (StreamObject* stream : objects_.all<StreamObject>()) {
        if (stream->port == port) {
            startStream(*stream, nowNs, demands != nullptr ? demands : &own);
        }
    }
}

void TrafficEngine::portStopped(const RemoteId& port, long long nowNs)
{
    for (StreamObject* stream : objects_.all<StreamObject>()) {
        if (stream->port == port) {
            stopStream(*stream, nowNs);
        }
    }
}

void TrafficEngine::attachDestroyHooks()
{
    objects_.onDestroy<PortObject>([this](PortObject& port) {
        receiving_.portGone(port.id(), clock_.nowNs());
        arrivals_.portGone(port.id());
        tap_.portGone(port.id());
    });
    // What the stream delivered stays with the receivers.
    objects_.onDestroy<StreamObject>([this](StreamObject& stream) {
        if (stream.run) {
            settle(stream.run);
        }
    });
    objects_.onDestroy<FrameObject>(
        [this](FrameObject& frame) { std::erase(objects_.get<StreamObject>(frame.stream).frames, frame.id()); });
    objects_.onDestroy<FieldModifierObject>(
        [this](FieldModifierObject& modifier) { objects_.get<FrameObject>(modifier.frame).fieldModifier.reset(); });
}

long long TrafficEngine::packetsSent(const StreamObject& stream, long long nowNs) const
{
    return stream.run ? SentAt(*stream.run, nowNs) : 0;
}

TxCounters TrafficEngine::streamCounters(const StreamObject& stream, long long nowNs) const
{
    TxCounters counters;
    const StreamRun* run = stream.run.get();
    if (run == nullptr) {
        return counters;
    }
    const long long sent = SentAt(*run, nowNs);
    const long long from = std::min(run->clearedPackets, sent);
    const std::size_t frames = run->frames.size();
    for (std::size_t index = 0; index < frames; ++index) {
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
std::optional<std::size_t> PlaceInRun(const StreamRun& run, const RemoteId& frame)
{
    for (std::size_t index = 0; index < run.frames.size(); ++index) {
        if (run.frames[index]->id == frame) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace

TxCounters TrafficEngine::frameCounters(const FrameObject& frame, long long nowNs) const
{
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
        counters.firstNs = Clamp(Wide(run.startNs) + Offset(run, static_cast<long long>(*index) + from * frames));
        counters.lastNs = Clamp(Wide(run.startNs) + Offset(run, static_cast<long long>(*index) + (used - 1) * frames));
    }
    return counters;
}

std::map<long long, long long> TrafficEngine::frameSizeCounts(const FrameObject& frame, long long nowNs) const
{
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
    const long long used = UsesOf(SentAt(run, nowNs), *index, run.frames.size());
    const auto cleared = run.clearedUses.find(frame.id());
    const long long from = std::min(cleared == run.clearedUses.end() ? 0 : cleared->second, used);
    return SizeCounts(*run.frames[*index], from, used);
}

void TrafficEngine::clearStreamCounters(StreamObject& stream, long long nowNs)
{
    if (restarting_) {
        restarting_(stream.id(), nowNs, true);
    }
    if (stream.run) {
        stream.run->clearedPackets = SentAt(*stream.run, nowNs);
    }
}

void TrafficEngine::clearFrameCounters(const FrameObject& frame, long long nowNs)
{
    StreamObject* stream = objects_.find<StreamObject>(frame.stream);
    if (stream == nullptr || !stream->run) {
        return;
    }
    StreamRun& run = *stream->run;
    if (const std::optional<std::size_t> index = PlaceInRun(run, frame.id())) {
        if (restarting_) {
            restarting_(frame.id(), nowNs, true);
        }
        run.clearedUses[frame.id()] = UsesOf(SentAt(run, nowNs), *index, run.frames.size());
    }
}

RxCounters TrafficEngine::receiveCounters(const RemoteId& port, long long nowNs) const
{
    return receiving_.counters(port, nowNs);
}

RxExtremes TrafficEngine::receiveExtremes(const RemoteId& port, long long afterNs, long long byNs) const
{
    return receiving_.extremes(port, afterNs, byNs);
}

void TrafficEngine::resetReceiveCounters(const RemoteId& port, long long nowNs)
{
    if (restarting_) {
        restarting_(port, nowNs, true);
    }
    receiving_.reset(port, nowNs);
}

long long TrafficEngine::lastReceiveResetNs(const RemoteId& port) const { return receiving_.lastResetNs(port); }

std::uint64_t TrafficEngine::subscribeArrivals(const RemoteId& port, ArrivalHandler handler)
{
    deliverArrivals(clock_.nowNs());
    return arrivals_.subscribe(port, std::move(handler));
}

void TrafficEngine::unsubscribeArrivals(std::uint64_t subscription) { arrivals_.unsubscribe(subscription); }

std::vector<std::shared_ptr<const StreamRun>> TrafficEngine::currentRuns() const
{
    std::vector<std::shared_ptr<const StreamRun>> current;
    // Called before every command: without subscribers it must not walk the objects.
    if (!arrivals_.idle()) {
        for (const StreamObject* stream : objects_.all<StreamObject>()) {
            if (stream->run) {
                current.push_back(stream->run);
            }
        }
        current.insert(current.end(), senderRuns_.begin(), senderRuns_.end());
    }
    return current;
}

void TrafficEngine::deliverArrivals(long long nowNs)
{
    if (delivering_) {
        return;
    }
    delivering_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{delivering_};
    const std::vector<std::shared_ptr<const StreamRun>> current = currentRuns();
    // The scheduled senders' frames fill a slice only while someone watches
    // frames.
    ArrivalFeed::OthersDue othersDue;
    if (!tap_.idle()) {
        othersDue = [this](long long atNs) {
            long long due = 0;
            for (const ScheduledSender& sender : scheduledSenders_) {
                due += sender.framesDue ? sender.framesDue(atNs) : 0;
            }
            return due;
        };
    }
    arrivals_.deliver(
        current, nowNs, [this](long long untilNs) { handOutWatched(untilNs); }, othersDue);
}

namespace {

// What a TurnBudget unit is worth of the engine's own work, in ns of the
// loop's time, and the most of a turn one step aims at: a step that took
// less than a quarter of that is doubled, one that took more, halved.
constexpr long long kNsPerTurnUnit = 3000;
constexpr long long kStepUnits = TurnBudget::kUnitsPerTurn / 4;
// The first step of a catch-up after one that ended: short, so that traffic
// that started since meets a step it can take in a fraction of a turn.
constexpr long long kStepAfterCatchUpNs = 10'000;

long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes `work` from `doneNs` up to `untilNs` in steps of a fraction of a
// turn's work each, the step's length (`stepNs`) following what the last one
// cost: ServeLater once `turn` is spent and work is left, `doneNs` and
// `stepNs` kept for the next run. Once done, the next walk starts small
// again: the steps of an idle stretch say nothing of what traffic since costs.
template <typename Work>
void InSteps(long long& doneNs, long long untilNs, long long& stepNs, TurnBudget& turn, const Work& work)
{
    while (doneNs < untilNs) {
        const long long stepEndNs = untilNs - doneNs <= stepNs ? untilNs : doneNs + stepNs;
        const long long startedNs = SteadyNs();
        work(stepEndNs);
        const long long units = (SteadyNs() - startedNs) / kNsPerTurnUnit;
        doneNs = stepEndNs;
        turn.spent(units);
        if (units < kStepUnits / 4) {
            stepNs =
                stepNs > std::numeric_limits<long long>::max() / 2 ? std::numeric_limits<long long>::max() : stepNs * 2;
        } else if (units > kStepUnits) {
            stepNs = std::max(1LL, stepNs / 2);
        }
        if (doneNs < untilNs) {
            // Another step of what this one cost, unless the turn is spent.
            turn.prepare(std::max(1LL, std::min(units, kStepUnits)));
        }
    }
    stepNs = kStepAfterCatchUpNs;
}

} // namespace

void TrafficEngine::catchUp(long long untilNs, TurnBudget& turn)
{
    if (caughtUpNs_ >= untilNs) {
        // Work at the moment itself (a run started there) is done at once.
        deliverArrivals(untilNs);
        return;
    }
    // A line the receive hooks start to follow may not have been worked out
    // for long (nobody read it): its frames up to where the hooks stand are
    // nobody's business, and in the first step below they would be one piece
    // of any length.
    const long long handedOutNs = arrivals_.deliveredNs();
    for (traffic::ReceiveLine* line : arrivals_.linesToFollow(currentRuns())) {
        bringLineUp(*line, handedOutNs, turn);
    }
    InSteps(caughtUpNs_, untilNs, catchUpStepNs_, turn, [this](long long stepEndNs) { deliverArrivals(stepEndNs); });
}

void TrafficEngine::bringReceiveLineUp(const RemoteId& port, long long untilNs, TurnBudget& turn) const
{
    if (traffic::ReceiveLine* line = receiving_.lineOf(port)) {
        bringLineUp(*line, untilNs, turn);
    }
}

bool TrafficEngine::receiveHooksBehind(const RemoteId& port, long long untilNs) const
{
    traffic::ReceiveLine* line = receiving_.lineOf(port);
    if (line == nullptr || !line->queued() || arrivals_.deliveredNs() >= untilNs) {
        return false;
    }
    // A line the hooks are yet to follow keeps nothing for them: a reader
    // that brought it up first would take its frames from them.
    if (line->watched()) {
        return true;
    }
    const std::vector<traffic::ReceiveLine*> toFollow = arrivals_.linesToFollow(currentRuns());
    return std::find(toFollow.begin(), toFollow.end(), line) != toFollow.end();
}

void TrafficEngine::bringLineUp(traffic::ReceiveLine& line, long long untilNs, TurnBudget& turn) const
{
    std::optional<long long> doneNs = line.queuedThroughNs();
    if (!doneNs || *doneNs >= untilNs) {
        return;
    }
    InSteps(*doneNs, untilNs, lineStepNs_, turn, [&line](long long stepEndNs) { line.advance(stepEndNs); });
}

void TrafficEngine::handOutWatched(long long untilNs)
{
    // After the streams' packets: a report tells what arrived before it left.
    for (ScheduledSender& sender : scheduledSenders_) {
        if (untilNs >= sender.nextNs) {
            sender.nextNs = sender.catchUp(untilNs);
        }
    }
    tap_.flush(untilNs);
}

std::uint64_t TrafficEngine::watchFrames(const std::vector<RemoteId>& ports, FrameTap::Directions directions,
                                         TapHandler handler)
{
    // Everything before now is handed out, the scheduled senders' frames
    // included: none of the new watcher's business.
    deliverArrivals(clock_.nowNs());
    return tap_.watch(ports, directions, std::move(handler));
}

void TrafficEngine::unwatchFrames(std::uint64_t watcher) { tap_.unwatch(watcher); }

void TrafficEngine::addSenderRun(std::shared_ptr<StreamRun> run)
{
    // Delivered up to now first, so that the new run's packets count from its start.
    deliverArrivals(clock_.nowNs());
    // Its frames take the receivers' lines; the ports' counters leave them out.
    receiving_.addRun(run, false, clock_.nowNs());
    senderRuns_.push_back(std::move(run));
}

void TrafficEngine::retireSenderRun(const std::shared_ptr<StreamRun>& run, long long nowNs)
{
    deliverArrivals(nowNs);
    run->stopNs = run->stopNs ? std::min(*run->stopNs, nowNs) : nowNs;
    receiving_.endRun(*run, nowNs);
    arrivals_.retire(run, nowNs);
    std::erase(senderRuns_, run);
}

Korbalux::Communication::Stream::RuntimeStatusResult TrafficEngine::runtimeStatus(const StreamObject& stream,
                                                                                  long long nowNs) const
{
    using namespace Korbalux::Communication::Stream;
    RuntimeStatusResult result;
    result.refreshTimestamp = nowNs;
    result.setActive(isTransmitting(stream, nowNs));
    switch (stream.run ? stream.run->refusal : StreamRun::Refusal::None) {
    case StreamRun::Refusal::None:
        result.setError(TransmitErrorStatus::None, TransmitErrorSource::None);
        break;
    case StreamRun::Refusal::InterfaceSpeed:
        result.setError(TransmitErrorStatus::OutOfResources, TransmitErrorSource::InterfaceHardware);
        break;
    case StreamRun::Refusal::SchedulingConflict:
        result.setError(TransmitErrorStatus::OutOfResources, TransmitErrorSource::SchedulingConflict);
        break;
    }
    return result;
}

long long TrafficEngine::departureNs(const StreamObject& stream, long long index) const
{
    const StreamRun* run = stream.run.get();
    if (run == nullptr || !Sends(*run) || index < 0 || (run->count >= 0 && index >= run->count)) {
        throw std::out_of_range("No such packet: " + std::to_string(index));
    }
    return Clamp(Wide(run->startNs) + Offset(*run, index));
}

std::vector<std::uint8_t> TrafficEngine::packetBytes(const StreamObject& stream, long long index) const
{
    const long long departure = departureNs(stream, index);
    return PacketBytes(*stream.run, index, departure);
}

// ---- Streams -----------------------------------------------------------------------

StreamObject::StreamObject(TrafficEngine& engine, RemoteId port) : port(std::move(port)), engine_(engine) {}

void StreamObject::start(long long nowNs) { engine_.startStream(*this, nowNs); }

void StreamObject::stop() { engine_.stopStream(*this, engine_.now()); }

} // namespace sim
