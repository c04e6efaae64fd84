#pragma once

// The traffic commands only a Hubstead serves, for the traffic objects that run
// on a device: the UDP and IP fields of a device's stream, a device frame's
// payload, and the filter parts and duration of a device's receive analysers.
// They travel under the traffic areas ports use ("Stream.SetRemotePort",
// "Trigger.SetDuration"); the commands both servers serve stay in their area
// headers. Each command is addressed by the object's id.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/RangedValue.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication {

// A UDP port as a device takes it: at least 1, refused (InvalidConfig) before
// anything is sent. The library refuses a reply below 1 the same way.
using DevicePort = RangedValue<int, 1, 2147483647>;
// A duration in nanoseconds, at least 1.
using DeviceDuration = RangedValue<long long, 1, 9223372036854775807LL>;

// What a device's receive analyser is told instead of a filter text: the
// sender's address, the UDP ports, and how long it watches (nanoseconds). An
// area instantiates it once, as TagSettingsCommands.
template <typename Area>
struct DeviceFilterCommands {
    using SetFilterSourceAddress = AreaCommand<Area, "SetFilterSourceAddress", Command<void, RemoteId, std::string>>;
    using GetFilterSourceAddress = AreaCommand<Area, "GetFilterSourceAddress", Command<std::string, RemoteId>>;
    using SetFilterSourceUdpPort = AreaCommand<Area, "SetFilterSourceUdpPort", Command<void, RemoteId, DevicePort>>;
    using GetFilterSourceUdpPort = AreaCommand<Area, "GetFilterSourceUdpPort", Command<std::int32_t, RemoteId>>;
    using SetFilterDestinationUdpPort =
        AreaCommand<Area, "SetFilterDestinationUdpPort", Command<void, RemoteId, DevicePort>>;
    using GetFilterDestinationUdpPort =
        AreaCommand<Area, "GetFilterDestinationUdpPort", Command<std::int32_t, RemoteId>>;
    using SetDuration = AreaCommand<Area, "SetDuration", Command<void, RemoteId, DeviceDuration>>;
    using GetDuration = AreaCommand<Area, "GetDuration", Command<long long, RemoteId>>;

    using Commands =
        CommandList<SetFilterSourceAddress, GetFilterSourceAddress, SetFilterSourceUdpPort, GetFilterSourceUdpPort,
                    SetFilterDestinationUdpPort, GetFilterDestinationUdpPort, SetDuration, GetDuration>;
};

namespace Stream {
// The IP type-of-service byte of every frame.
struct SetTypeOfService : Command<void, RemoteId, std::int32_t> {};
// UDP source ("local") and destination ("remote") ports, and the destination
// address as text (IPv4 or IPv6).
struct SetLocalPort : Command<void, RemoteId, DevicePort> {};
struct GetLocalPort : Command<std::int32_t, RemoteId> {};
struct SetRemotePort : Command<void, RemoteId, DevicePort> {};
struct GetRemotePort : Command<std::int32_t, RemoteId> {};
struct SetRemoteAddress : Command<void, RemoteId, std::string> {};
struct GetRemoteAddress : Command<std::string, RemoteId> {};

using DeviceCommands = CommandList<SetTypeOfService, SetLocalPort, GetLocalPort, SetRemotePort, GetRemotePort,
                                   SetRemoteAddress, GetRemoteAddress>;
} // namespace Stream

namespace Frame {
// The UDP payload as raw bytes (one string value); the device builds the headers.
struct SetPayload : Command<void, RemoteId, std::vector<unsigned char>> {};

using DeviceCommands = CommandList<SetPayload>;
} // namespace Frame

namespace Trigger {
struct DeviceFilter : DeviceFilterCommands<DeviceFilter> {};
} // namespace Trigger

namespace Latency::Basic {
struct DeviceFilter : DeviceFilterCommands<DeviceFilter> {};
} // namespace Latency::Basic

namespace Latency::Tracker {
struct DeviceFilter : DeviceFilterCommands<DeviceFilter> {};
} // namespace Latency::Tracker

namespace HTTP::Client {
// A device's HTTP client: its request is always by duration and runs when the
// device's scenario runs; these are the settings only a device's client takes.
// A port is a DevicePort here too (at least 1, refused before sending).
struct Device {
    using SetRemotePort = AreaCommand<Device, "SetRemotePort", Command<void, RemoteId, DevicePort>>;
    using SetLocalPort = AreaCommand<Device, "SetLocalPort", Command<void, RemoteId, DevicePort>>;
    // Nanoseconds before the request starts, counted from the scenario's start.
    using SetRequestInitialTimeToWait =
        AreaCommand<Device, "SetRequestInitialTimeToWait", Command<void, RemoteId, long long>>;
    // 0 or 1.
    using SetLatencyEnabled = AreaCommand<Device, "SetLatencyEnabled", Command<void, RemoteId, std::int32_t>>;
    // Whether the device connects again after it lost the connection.
    using EnableTcpRestart = AreaCommand<Device, "EnableTcpRestart", Command<void, RemoteId, bool>>;
    using Commands =
        CommandList<SetRemotePort, SetLocalPort, SetRequestInitialTimeToWait, SetLatencyEnabled, EnableTcpRestart>;
};
} // namespace HTTP::Client

} // namespace Korbalux::Communication
