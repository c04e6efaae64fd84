#pragma once

// The traffic objects that run on a device of the Hubstead side, as the
// traffic side's own kinds so that the engine and the shared commands take
// them unchanged: a device's stream is a StreamObject whose sender is the
// device object (its `port`), its frame a FrameObject whose bytes the device
// builds from the stream's address and ports and its payload when the
// scenario starts, and its receive analysers are the receive engine's,
// subscribed to what arrives at the device object.
//
// A device's analysers take filter parts instead of a filter text (the sender's
// address, UDP ports, and how long they watch), compiled into one, and count
// only while the device watches: from the scenario's start for their duration,
// until the scenario stops.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "sim/http/HttpObjects.h"
#include "sim/rx/LatencyObjects.h"
#include "sim/rx/RxAnalysers.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {

// A device's UDP port when none is set: streams send from and to it, and the
// analysers count what is sent from and to it.
inline constexpr std::int32_t kDeviceDefaultUdpPort = 49152;
// How long an analyser watches when no duration is set: 60 s.
inline constexpr long long kDeviceDefaultDurationNs = 60000000000LL;

class DeviceStreamObject : public StreamObject {
public:
    static constexpr std::string_view kKind = "device-stream";
    using StreamObject::StreamObject;

    std::int32_t typeOfService = 0;
    std::int32_t localPort = kDeviceDefaultUdpPort;
    std::int32_t remotePort = kDeviceDefaultUdpPort;
    // IPv4 text; empty: none set, nothing reaches anybody.
    std::string remoteAddress;
};

class DeviceFrameObject : public FrameObject {
public:
    static constexpr std::string_view kKind = "device-frame";
    using FrameObject::FrameObject;

    // The UDP payload; the headers come from the stream.
    std::vector<std::uint8_t> payload = std::vector<std::uint8_t>(60, 0);
};

// What a device's analyser filters on, and when it watches.
struct DeviceWatch {
    std::string sourceAddress;
    std::int32_t sourcePort = kDeviceDefaultUdpPort;
    std::int32_t destinationPort = kDeviceDefaultUdpPort;
    long long durationNs = kDeviceDefaultDurationNs;
    // Arrivals in [fromNs, untilNs] count; nothing before a scenario starts.
    long long fromNs = std::numeric_limits<long long>::max();
    long long untilNs = std::numeric_limits<long long>::min();

    // The parts as a BPF text.
    std::string filterText() const;
    bool watching(long long arrivalNs) const { return arrivalNs >= fromNs && arrivalNs <= untilNs; }
};

// One device analyser of receive-engine kind Base (TriggerObject,
// LatencyBasicObject, LatencyTrackerObject).
template <typename Base>
class DeviceAnalyser : public Base {
public:
    using Base::Base;

    DeviceWatch watch;

    // Compiles the parts into the analyser's filter.
    void applyWatch() { this->setFilter(watch.filterText()); }

protected:
    void onArrival(const Arrival& arrival) override
    {
        if (watch.watching(arrival.arrivalNs)) {
            Base::onArrival(arrival);
        }
    }
};

class DeviceTriggerObject : public DeviceAnalyser<TriggerObject> {
public:
    static constexpr std::string_view kKind = "device-trigger";
    using DeviceAnalyser::DeviceAnalyser;
};

class DeviceLatencyBasicObject : public DeviceAnalyser<LatencyBasicObject> {
public:
    static constexpr std::string_view kKind = "device-latency-basic";
    using DeviceAnalyser::DeviceAnalyser;
};

class DeviceLatencyTrackerObject : public DeviceAnalyser<LatencyTrackerObject> {
public:
    static constexpr std::string_view kKind = "device-latency-tracker";
    using DeviceAnalyser::DeviceAnalyser;
};

// A device's HTTP client: the ports' single-request client, its `port` the
// device handle, its request always by duration. The scenario starts the
// request from the device's address after the initial wait; its results are
// the ports' HTTP session results.
class DeviceHttpClientObject : public HttpClientObject {
public:
    static constexpr std::string_view kKind = "device-http-client";
    using HttpClientObject::HttpClientObject;

    long long initialTimeToWaitNs = 0;
    bool restartEnabled = false;
};

class DeviceObject;
class SimState;

// The scenario of one device handle: starting builds its frames and plans its
// streams to send from `startNs` (until `stopNs` when the scenario has a
// duration) and lets its analysers watch from then; stopping ends both now.
void StartDeviceTraffic(SimState& state, const DeviceObject& handle, long long startNs, long long durationNs);
void StopDeviceTraffic(SimState& state, const DeviceObject& handle);
// The scenario's part of the device's HTTP clients (sim/hubstead/DeviceHttpClient.cpp):
// each request starts at `startNs` plus its initial wait, and ends by
// `startNs + durationNs` when the scenario has a duration; stopping ends it now,
// and so does a start while it runs or waits to leave.
void StartDeviceHttpClients(SimState& state, const DeviceObject& handle, long long startNs, long long durationNs);
void StopDeviceHttpClients(SimState& state, const DeviceObject& handle);
// The device's results cleared ("MobileDevice.ClearResult"): its streams' and
// frames' transmit counters and its analysers' counters start again from now.
void ClearDeviceResults(SimState& state, const DeviceObject& handle);

} // namespace sim
