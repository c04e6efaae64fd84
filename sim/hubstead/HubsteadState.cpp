/*
 * Holds the simulated devices: it supplies a default set, keeps one runtime record per device
 * identifier, and turns configured interfaces into the network answers that commands return. The
 * constructor links each runtime record to its entry in settings_.devices, so that list must not
 * be changed or reallocated afterwards. Run state and heartbeats are not driven by events; they
 * are worked out from the clock time the caller passes in. Commands reach a record through
 * device(), which refuses unknown identifiers.
 */
#include <stdexcept>

#include "communication/Exceptions.h"
#include "sim/hubstead/HubsteadCommands.h"
#include "sim/hubstead/HubsteadObjects.h"

namespace sim {

namespace {

namespace Wire = Korbalux::Communication;
namespace Mobile = Korbalux::Communication::MobileDevice;

Wire::Capability<bool> Flag(Wire::CapabilityType type, bool value)
{
    return Wire::Capability<bool>(type, value, "1.0.0");
}

} // namespace

// The order of interfaces counts here: DeviceAddress reports the first usable IPv4 address, and
// PlainInfo the first connected Wi-Fi.
std::vector<DeviceConfig> HubsteadSettings::DefaultDevices()
{
    DeviceInterfaceConfig wifi;
    wifi.name = "wlan0";
    wifi.displayName = "Wi-Fi";
    wifi.kind = Mobile::kInterfaceWiFi;
    wifi.mac = "02:00:5e:10:00:21";
    wifi.ipv4 = {"192.0.2.21"};
    wifi.ipv6LinkLocal = {"fe80::21"};
    wifi.ipv6Global = {"2001:db8::21"};
    wifi.ssid = "SimLab";
    wifi.bssid = "02:00:5e:00:53:01";
    wifi.rssi = -58;
    wifi.txRate = 433300000;
    wifi.rxRate = 390000000;
    wifi.channel = 36;

    DeviceInterfaceConfig loopback;
    loopback.name = "lo";
    loopback.displayName = "Loopback";
    loopback.kind = Mobile::kInterfaceLoopback;
    loopback.ipv4 = {"127.0.0.1"};
    // The IPv6 loopback address is listed with the link-local ones, so both network answers report
    // it there.
    loopback.ipv6LinkLocal = {"::1"};

    DeviceInterfaceConfig cellular;
    cellular.name = "rmnet0";
    cellular.displayName = "Mobile data";
    cellular.kind = 400;
    cellular.ipv4 = {"198.51.100.21"};

    DeviceConfig phone;
    phone.identifier = "sim-phone-1";
    phone.osType = Mobile::OsType::Android;
    phone.givenName = "Lab phone";
    phone.model = "Simulated Phone";
    phone.osVersion = "14";
    phone.batteryLevel = 87;
    // Wi-Fi comes before cellular, so the phone's reported address is the one on wlan0.
    phone.interfaces = {wifi, loopback, cellular};
    // In nanoseconds: 2 ms of latency and 1 ms of jitter.
    phone.link.latencyNs = 2000000;
    phone.link.jitterNs = 1000000;
    phone.capabilities.flags = {Flag(Wire::CapabilityType::IPv4, true), Flag(Wire::CapabilityType::IPv6, true),
                                Flag(Wire::CapabilityType::MonitorNetworkInfo, true),
                                Flag(Wire::CapabilityType::ScenarioStop, true)};

    DeviceInterfaceConfig ethernet;
    ethernet.name = "eth0";
    ethernet.displayName = "Ethernet";
    ethernet.kind = Mobile::kInterfaceEthernet;
    ethernet.mac = "02:00:5e:10:00:31";
    ethernet.ipv4 = {"192.0.2.31"};
    ethernet.ipv6LinkLocal = {"fe80::31"};
    ethernet.txRate = 1000000000;

    // No SSID is set, so PlainInfo passes this interface over when it looks for the device's Wi-Fi
    // connection.
    DeviceInterfaceConfig idleWifi;
    idleWifi.name = "wlan0";
    idleWifi.displayName = "Wi-Fi";
    idleWifi.kind = Mobile::kInterfaceWiFi;
    idleWifi.mac = "02:00:5e:10:00:32";

    DeviceConfig laptop;
    laptop.identifier = "sim-laptop-1";
    laptop.osType = Mobile::OsType::Linux;
    laptop.givenName = "Lab laptop";
    laptop.model = "Simulated Laptop";
    laptop.osVersion = "6.1";
    laptop.batteryLevel = 54;
    laptop.interfaces = {ethernet, idleWifi};
    laptop.link.latencyNs = 100000;
    laptop.link.jitterNs = 20000;
    laptop.capabilities.flags = {Flag(Wire::CapabilityType::IPv4, true),
                                 Flag(Wire::CapabilityType::MonitorNetworkInfo, true)};

    return {phone, laptop};
}

// Adds the whole intervals since heartbeatSinceNs to the count carried over from earlier
// intervals. With base 3, since 1000, interval 400 and now 2100, 1100 / 400 gives 2, so the count
// is 5. The early return also keeps a zero interval out of the division.
long long DeviceRuntime::heartbeatCount(long long nowNs) const
{
    if (heartbeatIntervalNs <= 0 || nowNs < heartbeatSinceNs) {
        return heartbeatBase;
    }
    return heartbeatBase + (nowNs - heartbeatSinceNs) / heartbeatIntervalNs;
}

// Rounds down to the latest whole interval by dividing and multiplying back: since 1000, interval
// 400 and now 2100 give 1800. Until the first interval has passed, the answer is heartbeatSinceNs
// itself.
long long DeviceRuntime::heartbeatLastNs(long long nowNs) const
{
    if (heartbeatIntervalNs <= 0 || nowNs < heartbeatSinceNs) {
        return heartbeatSinceNs;
    }
    return heartbeatSinceNs + (nowNs - heartbeatSinceNs) / heartbeatIntervalNs * heartbeatIntervalNs;
}

// The order of the checks matters: without a lock owner the device is Available whatever the other
// fields say. With startNs 1000 and a duration of 500, a started device is Starting up to 999,
// Running from 1000 to 1499 and Reserved from 1500 on, although started stays true.
Mobile::DeviceState DeviceRuntime::state(long long nowNs) const
{
    if (lockOwner.empty()) {
        return Mobile::DeviceState::Available;
    }
    if (!started) {
        return Mobile::DeviceState::Reserved;
    }
    if (nowNs < startNs) {
        return Mobile::DeviceState::Starting;
    }
    // A duration of 0 means the run has no end of its own. Subtracting is in range, as nowNs is at
    // least startNs here, while startNs plus a huge duration could overflow.
    if (scenarioDurationNs > 0 && nowNs - startNs >= scenarioDurationNs) {
        return Mobile::DeviceState::Reserved;
    }
    return Mobile::DeviceState::Running;
}

HubsteadState::HubsteadState(const HubsteadSettings& settings, long long nowNs) : settings_(settings)
{
    // Walks the member, not the parameter, because the pointers taken below must stay valid after
    // the constructor returns. If two entries share an identifier, they share one record and the
    // later entry is its config.
    for (const DeviceConfig& config : settings_.devices) {
        DeviceRuntime& runtime = devices_[config.identifier];
        runtime.config = &config;
        runtime.heartbeatSinceNs = nowNs;
    }
}

DeviceRuntime& HubsteadState::device(const std::string& identifier)
{
    // Uses find, because operator[] would add a record without a config for an unknown identifier.
    const auto found = devices_.find(identifier);
    if (found == devices_.end()) {
        // The message is the identifier alone: the client's text for this
        // error names it ("No mobile device known by the identifier <message>").
        Refuse<Wire::UnknownMobileDevice>(identifier);
    }
    return found->second;
}

// Follows the order of the configured list, not that of devices_.
std::vector<std::string> HubsteadState::identifiers() const
{
    std::vector<std::string> identifiers;
    for (const DeviceConfig& config : settings_.devices) {
        identifiers.push_back(config.identifier);
    }
    return identifiers;
}

Mobile::NetworkInfoExt HubsteadState::ExtendedInfo(const DeviceConfig& device)
{
    Mobile::NetworkInfoExt info;
    for (const DeviceInterfaceConfig& config : device.interfaces) {
        Mobile::InterfaceExt entry;
        entry.type = config.kind;
        entry.name = config.name;
        entry.displayName = config.displayName;
        entry.mac = config.mac;
        entry.ipv4 = config.ipv4;
        entry.ipv6LinkLocal = config.ipv6LinkLocal;
        entry.ipv6Global = config.ipv6Global;
        // Both texts are always there, empty when the interface has no WiFi connection.
        entry.stringValues[Mobile::InterfaceExt::StringTypes::Ssid] = config.ssid;
        entry.stringValues[Mobile::InterfaceExt::StringTypes::Bssid] = config.bssid;
        // -1000 or less stands for no reading, so the entry is left out instead of sent as a
        // number; -58 is sent.
        if (config.rssi > -1000) {
            entry.intValues[Mobile::InterfaceExt::IntTypes::Rssi] = config.rssi;
        }
        // For the rates and the channel a negative value means not known. Zero counts as a reading
        // and is sent.
        if (config.txRate >= 0) {
            entry.intValues[Mobile::InterfaceExt::IntTypes::TxRate] = config.txRate;
        }
        if (config.rxRate >= 0) {
            entry.intValues[Mobile::InterfaceExt::IntTypes::RxRate] = config.rxRate;
        }
        if (config.channel >= 0) {
            entry.intValues[Mobile::InterfaceExt::IntTypes::Channel] = config.channel;
        }
        info.interfaces.push_back(entry);
    }
    return info;
}

Mobile::NetworkInfo HubsteadState::PlainInfo(const DeviceConfig& device)
{
    Mobile::NetworkInfo info;
    for (const DeviceInterfaceConfig& config : device.interfaces) {
        // The plain answer has room for one SSID and BSSID per device, so the first Wi-Fi
        // interface with an SSID wins and later ones no longer match.
        if (info.ssid.empty() && config.kind == Mobile::kInterfaceWiFi && !config.ssid.empty()) {
            info.ssid = config.ssid;
            info.bssid = config.bssid;
        }
        info.interfaces.push_back(Mobile::Interface{config.name, config.displayName, config.mac, config.ipv4,
                                                    config.ipv6LinkLocal, config.ipv6Global});
    }
    return info;
}

// Takes the first IPv4 address of the first interface that has one and is not loopback, or gives
// an empty string when there is none.
std::string HubsteadState::DeviceAddress(const DeviceConfig& device)
{
    for (const DeviceInterfaceConfig& config : device.interfaces) {
        if (config.kind != Mobile::kInterfaceLoopback && !config.ipv4.empty()) {
            return config.ipv4.front();
        }
    }
    return {};
}

} // namespace sim
