#pragma once

// The Hubstead side's server objects and state. A device object is one
// client's handle on one registered device (made by "MobileDevice.Create" or
// listed by "HSDaemon.GetDevices"); a monitor samples its device's network
// information. What belongs to the device itself (its lock, log, heartbeat and
// scenario) is kept once per registered device in HubsteadState, so that two
// clients see the same lock.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "communication/commands/MobileDeviceRecords.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/SimConfig.h"
#include "sim/hubstead/HubsteadSettings.h"

namespace sim {

class SimState;

class DeviceObject : public SimObject {
public:
    static constexpr std::string_view kKind = "mobile-device";

    DeviceObject(std::string identifier, std::string identity)
        : identifier(std::move(identifier)), identity(std::move(identity))
    {
    }

    const std::string identifier;
    // The client identity ("user@host") that holds this handle; the lock is taken in its name.
    const std::string identity;
    // Where the device is on the simulated network: its interfaces' IPv4
    // addresses (loopback aside) and the MAC of the first of them; frames to
    // one of these addresses reach it, and it sends from the first.
    std::vector<std::string> addresses;
    std::string mac;
    // The device's own link to the simulated switch (DeviceConfig::link).
    LinkImpairment link;
};

class NetworkMonitorObject : public SimObject {
public:
    static constexpr std::string_view kKind = "network-monitor";

    explicit NetworkMonitorObject(std::string identifier) : identifier(std::move(identifier)) {}

    const std::string identifier;
};

// A monitor's sampling on the shared sampler store (SimState::samplers): the
// intervals run from `originNs`; each connection is listed every closed
// interval once (`listedThrough`, the newest index listed to it).
struct NetworkMonitorSampler {
    static constexpr long long kDefaultIntervalNs = 1000000000LL;
    // Closed intervals a read lists at most: the oldest go first.
    static constexpr long long kBufferLength = 60;

    bool started = false;
    long long originNs = 0;
    long long intervalNs = kDefaultIntervalNs;
    std::map<std::uint64_t, long long> listedThrough;

    void restart(long long nowNs)
    {
        started = true;
        originNs = nowNs;
        listedThrough.clear();
    }
};

// One registered device as it runs.
struct DeviceRuntime {
    const DeviceConfig* config = nullptr;
    // Identity holding the lock; empty: unlocked.
    std::string lockOwner;
    std::vector<std::string> log;
    Korbalux::Communication::MobileDevice::LogLevel logLevel = Korbalux::Communication::MobileDevice::LogLevel::Info;
    long long heartbeatIntervalNs = 1000000000LL;
    long long heartbeatMaxFailCount = 3;
    // Heartbeats are counted from here: `heartbeatBase` of them had been
    // performed at `heartbeatSinceNs`.
    long long heartbeatSinceNs = 0;
    long long heartbeatBase = 0;
    long long scenarioDurationNs = 0;
    long long scenarioHeartbeatIntervalNs = 0;
    bool prepared = false;
    // A started scenario; none while idle.
    bool started = false;
    long long startNs = 0;

    long long heartbeatCount(long long nowNs) const;
    long long heartbeatLastNs(long long nowNs) const;
    Korbalux::Communication::MobileDevice::DeviceState state(long long nowNs) const;
};

class HubsteadState {
public:
    HubsteadState(const HubsteadSettings& settings, long long nowNs);

    const HubsteadSettings& settings() const { return settings_; }
    // Throws UnknownMobileDevice for an identifier not registered.
    DeviceRuntime& device(const std::string& identifier);
    std::vector<std::string> identifiers() const;

    // The device's network as the two network-information commands answer it.
    static Korbalux::Communication::MobileDevice::NetworkInfoExt ExtendedInfo(const DeviceConfig& device);
    static Korbalux::Communication::MobileDevice::NetworkInfo PlainInfo(const DeviceConfig& device);
    // The first IPv4 address of an interface that is not a loopback; empty without one.
    static std::string DeviceAddress(const DeviceConfig& device);

private:
    HubsteadSettings settings_;
    std::map<std::string, DeviceRuntime> devices_;
};

} // namespace sim
