// A device's network-information monitors: each samples the device's network
// per interval on the simulator's clock, its sampling kept on the shared
// sampler store. A history read lists to each connection every closed interval
// once, the newest kBufferLength at most.

#include <algorithm>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/hubstead/HubsteadCommands.h"
#include "sim/hubstead/HubsteadObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;
namespace Mobile = Korbalux::Communication::MobileDevice;

// Starts the sampler on first use, with the clock's current time. Every access goes through here,
// so no caller meets a sampler that has not been started.
NetworkMonitorSampler& SamplerOf(SimState& state, const NetworkMonitorObject& monitor)
{
    NetworkMonitorSampler& sampler = state.samplers().of<NetworkMonitorSampler>(monitor.id());
    if (!sampler.started) {
        sampler.restart(state.clock().nowNs());
    }
    return sampler;
}

Mobile::NetworkInfoMonitorResultHistory History(CommandContext& context, const RemoteId& id)
{
    const NetworkMonitorObject& monitor = context.state.objects().get<NetworkMonitorObject>(id);
    NetworkMonitorSampler& sampler = SamplerOf(context.state, monitor);
    const long long nowNs = context.state.clock().nowNs();
    const DeviceConfig& device = *context.state.family<HubsteadState>().device(monitor.identifier).config;

    Mobile::NetworkInfoMonitorResultHistory history;
    history.timestamp = nowNs;
    // Counts only intervals that have fully passed. Interval k ends at originNs + k * intervalNs:
    // with origin 1000, length 100 and now 1350, closed is 3 and the ends are 1100, 1200 and 1300.
    const long long closed = (nowNs - sampler.originNs) / sampler.intervalNs;
    // A reference, so the assignment at the end moves this connection's mark and no other's.
    long long& listed = sampler.listedThrough[context.connection.id()];
    // Begins after the last interval listed, but no further back than the newest kBufferLength and
    // not before interval 1. Older intervals skipped this way are not listed later, as the mark
    // moves on to closed.
    const long long first = std::max({listed + 1, closed - NetworkMonitorSampler::kBufferLength + 1, 1LL});
    if (first <= closed) {
        // Built once and copied into each interval, since it comes from the device's configuration
        // alone.
        const Mobile::NetworkInfoExt info = HubsteadState::ExtendedInfo(device);
        for (long long k = first; k <= closed; ++k) {
            history.intervals.push_back({sampler.originNs + k * sampler.intervalNs, sampler.intervalNs, info});
        }
    }
    listed = std::max(listed, closed);
    return history;
}

} // namespace

void RegisterNetworkMonitorCommands(CommandTable& table)
{
    table.addOn<Mobile::NetworkInfoMonitorCreate, DeviceObject>([](CommandContext& context, DeviceObject& device) {
        NetworkMonitorObject& monitor = context.state.objects().createChild<NetworkMonitorObject>(
            device, context.connection.id(), device.identifier);
        // Called for its effect: sampling starts at creation, not at the first history read.
        SamplerOf(context.state, monitor);
        return monitor.id();
    });
    table.addOn<Mobile::NetworkInfoMonitorDestroy, NetworkMonitorObject>(
        [](CommandContext& context, NetworkMonitorObject& monitor) {
            const RemoteId id = monitor.id();
            context.state.objects().destroy(id);
        });
    table.addBatched<Mobile::NetworkInfoMonitorHistoryGet>(
        [](CommandContext& context, const RemoteId& id) { return History(context, id); });
    table.addOn<Mobile::NetworkInfoMonitorIntervalDurationSet, NetworkMonitorObject>(
        [](CommandContext& context, NetworkMonitorObject& monitor, long long intervalNs) {
            // History divides by this length, so it must be at least 1.
            if (intervalNs < 1) {
                throw Wire::InvalidConfig(intervalNs);
            }
            NetworkMonitorSampler& sampler = SamplerOf(context.state, monitor);
            // Time already passed must not be divided by the new length: 1000 ns make 10 intervals
            // of 100 but 20 of 50, so the numbering would jump.
            sampler.restart(context.state.clock().nowNs());
            sampler.intervalNs = intervalNs;
        });
    table.addOn<Mobile::NetworkInfoMonitorIntervalDurationGet, NetworkMonitorObject>(
        [](CommandContext& context, NetworkMonitorObject& monitor) {
            return SamplerOf(context.state, monitor).intervalNs;
        });
}

} // namespace sim
