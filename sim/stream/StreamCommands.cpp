// Transmit streams of a port: creation, the three schedule settings, the
// timing modifiers, start and stop, counters and runtime status. What a
// running stream sends is the traffic engine's (sim/traffic/TrafficEngine.h).

#include "communication/Exceptions.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// A running stream keeps the plan it started with; changing it meanwhile
// would not take effect, so it is refused.
void RequireIdle(CommandContext& context, const StreamObject& stream)
{
    if (context.state.traffic().isTransmitting(stream, context.state.clock().nowNs())) {
        throw Korbalux::Communication::ConfigAttemptedDuringRun();
    }
}

StreamObject& Configurable(CommandContext& context, const RemoteId& id)
{
    StreamObject& stream = context.state.objects().get<StreamObject>(id);
    RequireIdle(context, stream);
    return stream;
}

// The check of a schedule setting: InvalidConfig naming it below `least`,
// then refused while the stream transmits.
auto AtLeastWhileIdle(const char* setting, long long least)
{
    return [setting, least](CommandContext& context, const StreamObject& stream, long long value) {
        RequireAtLeast(setting, value, least);
        RequireIdle(context, stream);
    };
}

} // namespace

void RegisterStreamCommands(CommandTable& table)
{
    table.add<wire::Stream::Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        // A stream goes with its port's connection, whoever created it.
        return context.state.objects()
            .createChild<StreamObject>(port, port.owner(), context.state.traffic(), portId)
            .id();
    });
    table.add<wire::Stream::Destroy>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<StreamObject>(id);
        context.state.objects().destroy(id);
    });

    // -1 frames: until stopped.
    table.addFieldSet<wire::Stream::SetNumberOfFrames, StreamObject>(&StreamObject::numberOfFrames,
                                                                     AtLeastWhileIdle("number of frames", -1));
    table.addFieldSet<wire::Stream::SetInterFrameGap, StreamObject>(&StreamObject::interFrameGapNs,
                                                                    AtLeastWhileIdle("inter-frame gap", 1));
    table.addFieldSet<wire::Stream::SetInitialTimeToWait, StreamObject>(&StreamObject::initialTimeToWaitNs,
                                                                        AtLeastWhileIdle("initial time to wait", 0));
    table.add<wire::Stream::SetMultipleBurstModifier>(
        [](CommandContext& context, const RemoteId& id, long long interBurstGapNs, long long burstSize) {
            context.state.objects().get<StreamObject>(id);
            RequireAtLeast("inter-burst gap", interBurstGapNs, 1LL);
            RequireAtLeast("burst size", burstSize, 1LL);
            Configurable(context, id).timing = MultipleBurst{interBurstGapNs, burstSize};
        });
    table.add<wire::Stream::SetNormalDistributionModifier>(
        [](CommandContext& context, const RemoteId& id, long long variance) {
            context.state.objects().get<StreamObject>(id);
            RequireAtLeast("variance", variance, 0LL);
            Configurable(context, id).timing = NormalDistribution{variance};
        });

    table.add<wire::Stream::Start>([](CommandContext& context, const RemoteId& id) {
        context.state.traffic().startStream(context.state.objects().get<StreamObject>(id),
                                            context.state.clock().nowNs());
    });
    table.add<wire::Stream::Stop>([](CommandContext& context, const RemoteId& id) {
        context.state.traffic().stopStream(context.state.objects().get<StreamObject>(id),
                                           context.state.clock().nowNs());
    });
    table.add<wire::Stream::ClearCounters>([](CommandContext& context, const RemoteId& id) {
        const SamplerStore::DroppingSamples asked(context.state.samplers(), context.connection.id());
        context.state.traffic().clearStreamCounters(context.state.objects().get<StreamObject>(id),
                                                    context.state.clock().nowNs());
    });
    // A stop changes what its run would still have brought to the lines it
    // takes; a clear, the stream's own counters only.
    table.linesOf(Korbalux::Communication::GetTypeName<wire::Stream::Stop>(), [](SimState& state, const RemoteId& id) {
        return state.traffic().receiveInterfacesOf(state.objects().get<StreamObject>(id));
    });
    table.linesOf(Korbalux::Communication::GetTypeName<wire::Stream::ClearCounters>(),
                  [](SimState& state, const RemoteId& id) {
                      state.objects().get<StreamObject>(id);
                      return std::vector<RemoteId>{};
                  });

    table.addBatched<wire::Stream::GetRuntimeStatus>([](CommandContext& context, const RemoteId& id) {
        return context.state.traffic().runtimeStatus(context.state.objects().get<StreamObject>(id),
                                                     context.state.clock().nowNs());
    });
    table.changeNoFigure<wire::Stream::GetRuntimeStatus>();
}

} // namespace sim
