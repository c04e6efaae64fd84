// The traffic commands of a Hubstead's devices: the objects are made under a
// device handle (or a device's stream), with the device-only settings here;
// every other command is the traffic side's own handler, served unchanged on
// the device's object of the same kind.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/CommandName.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/hubstead/DeviceTrafficObjects.h"
#include "sim/hubstead/HubsteadCommands.h"
#include "sim/hubstead/HubsteadObjects.h"

namespace sim {

// sim/hubstead/DeviceDelivery.cpp
void BuildDeviceFrame(SimState& state, DeviceFrameObject& frame);

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;
namespace Device = Korbalux::Communication::DeviceTraffic;

// The traffic side's handlers, to take over by name.
CommandTable TrafficHandlers()
{
    // A table of its own, filled with everything the traffic side offers;
    // RegisterDeviceTrafficCommands then copies over just the names on the device list.
    CommandTable traffic;
    RegisterStreamCommands(traffic);
    RegisterFrameCommands(traffic);
    RegisterStreamResultCommands(traffic);
    RegisterTriggerCommands(traffic);
    RegisterTriggerResultCommands(traffic);
    RegisterLatencyCommands(traffic);
    RegisterLatencyResultCommands(traffic);
    RegisterLatencyDistributionResultCommands(traffic);
    RegisterHttpClientCommands(traffic);
    RegisterHttpSessionInfoCommands(traffic);
    return traffic;
}

// A name already in the table is left alone, so a handler written for devices wins over the
// traffic side's. This works only if the device handlers are registered before the first call.
void TakeOver(CommandTable& table, const CommandTable& traffic, const std::string& name)
{
    if (table.find(name) != nullptr) {
        return;
    }
    const CommandTable::Entry* entry = traffic.find(name);
    // A listed command that neither side handles stops the registration here, at set-up, instead
    // of failing when a client first calls it.
    if (entry == nullptr) {
        throw std::logic_error("No traffic handler for " + name);
    }
    table.addRaw(name, entry->handler, entry->encoded, entry->availability);
}

// Throws while the stream transmits at the present simulated time, otherwise hands the stream
// back. Setters call it before they assign, so a refused change leaves the settings and the frame
// as they were.
DeviceStreamObject& ConfigurableStream(CommandContext& context, const RemoteId& id)
{
    DeviceStreamObject& stream = context.state.objects().get<DeviceStreamObject>(id);
    if (context.state.traffic().isTransmitting(stream, context.state.clock().nowNs())) {
        throw Wire::ConfigAttemptedDuringRun();
    }
    return stream;
}

// The frame of the stream, rebuilt from the stream's settings.
void Rebuild(CommandContext& context, DeviceStreamObject& stream)
{
    // A stream without a frame has nothing to rebuild; its settings are picked up when
    // Frame::Create builds the first one.
    for (const RemoteId& id : stream.frames) {
        BuildDeviceFrame(context.state, context.state.objects().get<DeviceFrameObject>(id));
    }
}

// The analyser is made as a child of the device and takes the device's owner. The watch is applied
// at once, so that it is in force before any filter command arrives.
template <typename Analyser>
Analyser& CreateAnalyser(CommandContext& context, const RemoteId& deviceId)
{
    DeviceObject& device = context.state.objects().get<DeviceObject>(deviceId);
    Analyser& analyser =
        context.state.objects().createChild<Analyser>(device, device.owner(), context.state.traffic(), deviceId);
    analyser.applyWatch();
    return analyser;
}

// The filter parts of one analyser kind, under its area's commands.
template <typename Commands, typename Analyser>
void RegisterWatch(CommandTable& table)
{
    // Commands names the area whose command types are registered and Analyser the object they act
    // on, so the three analyser kinds share this code under separate names.
    table.addOn<typename Commands::SetFilterSourceAddress, Analyser>(
        [](CommandContext&, Analyser& analyser, const std::string& address) {
            // Applying the watch can throw on the new address. The old one is then put back, so
            // the getter does not report an address that was refused.
            const std::string previous = analyser.watch.sourceAddress;
            analyser.watch.sourceAddress = address;
            try {
                analyser.applyWatch();
            } catch (...) {
                analyser.watch.sourceAddress = previous;
                throw;
            }
        });
    table.addOn<typename Commands::GetFilterSourceAddress, Analyser>(
        [](CommandContext&, Analyser& analyser) { return analyser.watch.sourceAddress; });
    // The watch is applied after the port is stored, since the filter text is made from the stored
    // values.
    table.addOn<typename Commands::SetFilterSourceUdpPort, Analyser>(
        [](CommandContext&, Analyser& analyser, Wire::DevicePort port) {
            analyser.watch.sourcePort = port.get();
            analyser.applyWatch();
        });
    table.addOn<typename Commands::GetFilterSourceUdpPort, Analyser>(
        [](CommandContext&, Analyser& analyser) { return analyser.watch.sourcePort; });
    table.addOn<typename Commands::SetFilterDestinationUdpPort, Analyser>(
        [](CommandContext&, Analyser& analyser, Wire::DevicePort port) {
            analyser.watch.destinationPort = port.get();
            analyser.applyWatch();
        });
    table.addOn<typename Commands::GetFilterDestinationUdpPort, Analyser>(
        [](CommandContext&, Analyser& analyser) { return analyser.watch.destinationPort; });
    // The duration is no part of the filter text, so nothing is applied here. StartDeviceTraffic
    // reads it when it sets the window, so a change counts from the next start.
    table.addOn<typename Commands::SetDuration, Analyser>(
        [](CommandContext&, Analyser& analyser, Wire::DeviceDuration duration) {
            analyser.watch.durationNs = duration.get();
        });
    table.addOn<typename Commands::GetDuration, Analyser>(
        [](CommandContext&, Analyser& analyser) { return analyser.watch.durationNs; });
}

} // namespace

// Order matters: the device's own handlers go in first, and the traffic side's fill the names
// still open at the end.
void RegisterDeviceTrafficCommands(CommandTable& table)
{
    table.add<Wire::Stream::Create>([](CommandContext& context, const RemoteId& deviceId) {
        DeviceObject& device = context.state.objects().get<DeviceObject>(deviceId);
        return context.state.objects()
            .createChild<DeviceStreamObject>(device, device.owner(), context.state.traffic(), deviceId)
            .id();
    });
    // Like the port and address setters below it, this checks the value, then that the stream is
    // idle, then stores it and rebuilds the frame, whose headers carry the setting.
    table.addOn<Wire::Stream::SetTypeOfService, DeviceStreamObject>(
        [](CommandContext& context, DeviceStreamObject& stream, std::int32_t tos) {
            if (tos < 0 || tos > 255) {
                throw Wire::InvalidConfig(tos);
            }
            ConfigurableStream(context, stream.id()).typeOfService = tos;
            Rebuild(context, stream);
        });
    table.addOn<Wire::Stream::SetLocalPort, DeviceStreamObject>(
        [](CommandContext& context, DeviceStreamObject& stream, Wire::DevicePort port) {
            // UDP ports have 16 bits, and Put16 would silently drop anything above them: 65536
            // would be sent as port 0.
            if (port.get() > 65535) {
                throw Wire::InvalidConfig(port.get());
            }
            ConfigurableStream(context, stream.id()).localPort = port.get();
            Rebuild(context, stream);
        });
    table.addOn<Wire::Stream::GetLocalPort, DeviceStreamObject>(
        [](CommandContext&, DeviceStreamObject& stream) { return stream.localPort; });
    table.addOn<Wire::Stream::SetRemotePort, DeviceStreamObject>(
        [](CommandContext& context, DeviceStreamObject& stream, Wire::DevicePort port) {
            if (port.get() > 65535) {
                throw Wire::InvalidConfig(port.get());
            }
            ConfigurableStream(context, stream.id()).remotePort = port.get();
            Rebuild(context, stream);
        });
    table.addOn<Wire::Stream::GetRemotePort, DeviceStreamObject>(
        [](CommandContext&, DeviceStreamObject& stream) { return stream.remotePort; });
    table.addOn<Wire::Stream::SetRemoteAddress, DeviceStreamObject>(
        [](CommandContext& context, DeviceStreamObject& stream, const std::string& address) {
            // Parsed only to test it; the result is dropped. The parser's exception is turned into
            // InvalidConfig, the error the other setters use for a bad value.
            try {
                Korbalux::IPv4Address::FromString(address);
            } catch (const std::exception&) {
                throw Wire::InvalidConfig(address);
            }
            // The text is stored as it was given, and MacOf compares that text with the devices'
            // addresses. The rebuild that follows renews the destination MAC along with the IPv4
            // address.
            ConfigurableStream(context, stream.id()).remoteAddress = address;
            Rebuild(context, stream);
        });
    table.addOn<Wire::Stream::GetRemoteAddress, DeviceStreamObject>(
        [](CommandContext&, DeviceStreamObject& stream) { return stream.remoteAddress; });

    // One frame per stream on a device.
    table.add<Wire::Frame::Create>([](CommandContext& context, const RemoteId& streamId) {
        // The idle check comes before the count, so a transmitting stream answers with the error
        // for a change during a run even when it already has its frame.
        DeviceStreamObject& stream = ConfigurableStream(context, streamId);
        if (!stream.frames.empty()) {
            throw Wire::OnlyOneFrameAllowed();
        }
        DeviceFrameObject& frame =
            context.state.objects().createChild<DeviceFrameObject>(stream, stream.owner(), streamId);
        // Start, rebuild and clearing find the frame through this list. The build after it gives
        // the new frame valid headers before any payload is set.
        stream.frames.push_back(frame.id());
        BuildDeviceFrame(context.state, frame);
        return frame.id();
    });
    table.addOn<Wire::Frame::SetPayload, DeviceFrameObject>(
        [](CommandContext& context, DeviceFrameObject& frame, const std::vector<unsigned char>& payload) {
            // Called just for its refusal while the stream transmits; the returned stream is not
            // needed.
            ConfigurableStream(context, frame.stream);
            // What one Ethernet frame carries above its IPv4 and UDP headers.
            RequireWithin("payload size", static_cast<long long>(payload.size()), 0LL, 1472LL);
            // The largest payload of 1472 bytes with 8 of UDP and 20 of IPv4 fills the 1500 bytes
            // of a standard Ethernet payload. The whole frame is then built again, as its size and
            // both length fields follow the payload.
            frame.payload.assign(payload.begin(), payload.end());
            BuildDeviceFrame(context.state, frame);
        });

    table.add<Wire::Trigger::CreateBasic>([](CommandContext& context, const RemoteId& deviceId) {
        return CreateAnalyser<DeviceTriggerObject>(context, deviceId).id();
    });
    // Latency analysers also note the moment they begin to count, which ClearDeviceResults later
    // moves forward; the trigger above is created without it.
    const auto createLatency = []<typename Analyser>(CommandContext& context, const RemoteId& deviceId) {
        Analyser& analyser = CreateAnalyser<Analyser>(context, deviceId);
        analyser.countingSinceNs = context.state.clock().nowNs();
        return analyser.id();
    };
    table.add<Wire::Latency::Basic::Create>([createLatency](CommandContext& context, const RemoteId& deviceId) {
        // The analyser type appears in no argument, so it cannot be deduced and the call operator
        // has to be named with its template argument.
        return createLatency.template operator()<DeviceLatencyBasicObject>(context, deviceId);
    });
    table.add<Wire::Latency::Tracker::Create>([createLatency](CommandContext& context, const RemoteId& deviceId) {
        return createLatency.template operator()<DeviceLatencyTrackerObject>(context, deviceId);
    });
    RegisterWatch<Wire::Trigger::DeviceFilter, DeviceTriggerObject>(table);
    RegisterWatch<Wire::Latency::Basic::DeviceFilter, DeviceLatencyBasicObject>(table);
    RegisterWatch<Wire::Latency::Tracker::DeviceFilter, DeviceLatencyTrackerObject>(table);

    // Has to stand before the take-over below, or the traffic side's handlers would claim the HTTP
    // client names that devices serve in their own way.
    RegisterDeviceHttpClientCommands(table);

    const CommandTable traffic = TrafficHandlers();
    // Walks the list of device commands at compile time and looks each one up by its type name.
    // Traffic commands that are not on the list stay out of the table.
    Wire::ForEachCommand(Device::Commands{}, [&]<typename Cmd>() {
        const std::string name = Wire::GetTypeName<Cmd>();
        TakeOver(table, traffic, name);
        // A batched command has a second entry under its name with "/Batch" added, which must be
        // taken over separately.
        if constexpr (Cmd::batched) {
            TakeOver(table, traffic, name + "/Batch");
        }
    });
}

} // namespace sim
