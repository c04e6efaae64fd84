#pragma once

// What the simulated Hubstead side is started with: its identity texts and the
// devices registered with it, each with its interfaces and capabilities. Set
// by the configuration file's "device", "device-interface" and
// "device-capability" lines (sim/README.md), tests fill it directly.

#include <string>
#include <vector>

#include "communication/Capabilities.h"
#include "communication/commands/MobileDeviceRecords.h"
#include "sim/SimConfig.h"

namespace sim {

// One network interface of a simulated device. `kind` is the wire type code
// (100 loopback, 200 Ethernet, 300 WiFi, anything else another kind).
struct DeviceInterfaceConfig {
    std::string name;
    std::string displayName;
    int kind = Korbalux::Communication::MobileDevice::kInterfaceEthernet;
    std::string mac;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6LinkLocal;
    std::vector<std::string> ipv6Global;
    // WiFi: the connection's SSID (empty: not connected) and BSSID, signal in
    // dBm, channel. Rates in bit/s; for an interface that is not WiFi txRate is
    // its link speed. A value below 0 is not reported.
    std::string ssid;
    std::string bssid;
    long long rssi = -1000;
    long long txRate = -1;
    long long rxRate = -1;
    long long channel = -1;
};

struct DeviceConfig {
    std::string identifier;
    Korbalux::Communication::MobileDevice::OsType osType = Korbalux::Communication::MobileDevice::OsType::Android;
    // Texts as the device reports them, byte for byte (not necessarily UTF-8).
    std::string givenName;
    std::string model = "Simulated Device";
    std::string osVersion = "14";
    std::string appVersion = "2.21.0";
    long long batteryLevel = 100;
    std::vector<DeviceInterfaceConfig> interfaces;
    // What "MobileDevice.CapabilitiesGet" lists for the device.
    Korbalux::Communication::CapabilityList capabilities;
    // Its own link to the simulated switch (its access network): every frame
    // it sends or receives crosses it after or before the switch's link, so
    // that its latency, jitter and loss show in what the device and the ports
    // measure. None unless set.
    LinkImpairment link;
};

struct HubsteadIdentity {
    std::string type = "Hubstead";
    std::string series = "3000";
    std::string version = "2.21.0";
    std::string machineId = "SIM-HUB-0001";
    std::string serviceId = "Hubstead:SIM-HUB-0001";
    std::vector<std::string> managementAddresses{"127.0.0.1"};
};

struct HubsteadSettings {
    HubsteadIdentity identity;
    std::vector<DeviceConfig> devices = DefaultDevices();
    // Set by the first "device" line of a configuration file, which replaces
    // the default devices.
    bool devicesConfigured = false;

    // A phone on WiFi (with a loopback and a cellular interface) and a laptop
    // on Ethernet whose WiFi is not connected, each behind the link of its
    // network: the phone's WiFi 2 ms with 1 ms of jitter, the laptop's
    // Ethernet 100 us with 20 us of jitter.
    static std::vector<DeviceConfig> DefaultDevices();
};

} // namespace sim
