#include "sim/traffic/FrameFates.h"

#include <algorithm>

namespace sim::traffic {

const FrameFates::Run* FrameFates::find(const StreamRun* run) const
{
    if (last_ < runs_.size() && runs_[last_].run == run) {
        return runs_[last_].watched ? &runs_[last_] : nullptr;
    }
    for (std::size_t index = 0; index < runs_.size(); ++index) {
        if (runs_[index].run == run) {
            last_ = index;
            return runs_[index].watched ? &runs_[index] : nullptr;
        }
    }
    return nullptr;
}

FrameFates::Run* FrameFates::find(const StreamRun* run)
{
    return const_cast<Run*>(static_cast<const FrameFates*>(this)->find(run));
}

bool FrameFates::watch(const StreamRun* run)
{
    for (Run& kept : runs_) {
        if (kept.run == run) {
            if (kept.watched) {
                return false;
            }
            // What it kept before is of frames delivered since, or queued
            // still, which the line hands over again: a window left from
            // then could lie far behind the packets to come.
            kept.watched = true;
            kept.byPacket.clear();
            return true;
        }
    }
    runs_.push_back(Run{run, true, 0, {}});
    return true;
}

void FrameFates::unwatch(const StreamRun* run)
{
    // What it kept stays until forgotten by time, as the hook may still ask.
    for (Run& kept : runs_) {
        if (kept.run == run) {
            kept.watched = false;
        }
    }
}

void FrameFates::keep(const StreamRun* run, long long packet, long long switchNs,
                      const std::optional<long long>& portNs)
{
    Run* kept = find(run);
    if (kept == nullptr) {
        return;
    }
    auto& fates = kept->byPacket;
    if (fates.empty()) {
        kept->firstPacket = packet;
    }
    // A packet behind those kept (it came late, after the ones before it
    // were forgotten) opens the window backwards.
    while (packet < kept->firstPacket) {
        fates.pushFrontSlot() = Fate{};
        --kept->firstPacket;
    }
    const auto offset = static_cast<std::size_t>(packet - kept->firstPacket);
    // Usually the packet after the last kept; those passed over between are
    // undecided.
    while (fates.size() <= offset) {
        fates.pushSlot() = Fate{};
    }
    Fate& fate = fates.at(offset);
    if (fate.portNs == kUndecided) {
        fate = Fate{switchNs, portNs ? *portNs : kDropped};
    }
}

const FrameFates::Run* FrameFates::findAny(const StreamRun* run) const
{
    for (std::size_t index = 0; index < runs_.size(); ++index) {
        if (runs_[index].run == run) {
            last_ = index;
            return &runs_[index];
        }
    }
    return nullptr;
}

void FrameFates::forgetThrough(long long switchNs)
{
    for (Run& kept : runs_) {
        auto& fates = kept.byPacket;
        while (!fates.empty() && fates.front().switchNs <= switchNs) {
            fates.popFront();
            ++kept.firstPacket;
        }
    }
    std::erase_if(runs_, [](const Run& kept) { return !kept.watched && kept.byPacket.empty(); });
    last_ = 0;
}

std::size_t FrameFates::held() const
{
    std::size_t held = 0;
    for (const Run& kept : runs_) {
        held += kept.byPacket.size();
    }
    return held;
}

} // namespace sim::traffic
