#pragma once

// The device behind one Roamling, as Roamling.DeviceInfoGet returns it: its
// model, operating system and version, battery level and the name its user gave
// it, each asked of the Hubstead on every call; its network information
// (NetworkInfoGet) and the network-information monitors a script adds
// (NetworkInfoMonitorAdd).
//
// It owns its network information and monitors. Made with its Roamling and
// destroyed with it.
//
// Threads: the API thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/hubstead/RoamlingEnums.h"

namespace API {

class NetworkInfo;
class NetworkInfoMonitor;
class Roamling;

class DeviceInfo : public AbstractObject, public proxy::Proxiable<DeviceInfo> {
public:
    // Makes the network information (which queries the device once).
    explicit DeviceInfo(Roamling& roamling);
    ~DeviceInfo() override;

    bool Initialize() override;
    // "DeviceBatteryLevel", "DeviceOsType", "DeviceOsVersion", "DeviceType",
    // "DeviceGivenName".
    const AttributeTable& DescriptionAttributes() const override;
    // Destroys the monitors (they are removed on the server), then the network
    // information. A second call does nothing more.
    bool Finalize() override;

    // The device model as the device reports it, asked of the server on every
    // call.
    std::string TypeGet() const;
    // The kind of operating system the device runs (Android, iOS, Windows,
    // ...), asked of the server on every call; a code no DeviceOsType has
    // raises TechnicalError.
    DeviceOsType OsTypeGet() const;
    // The version text of the device's operating system as the device reports
    // it ("14", "10.0.19045"), asked of the server on every call.
    std::string OsVersionGet() const;
    // The battery's charge as the device reports it (per cent on the simulated
    // devices), asked of the server on every call.
    long long BatteryLevelGet() const;
    // The name the device's user gave it, asked of the server on every call.
    std::string GivenNameGet() const;

    // The device's network information, made with the device information;
    // the same object on every call; no request.
    NetworkInfo* NetworkInfoGet() const;
    // A new monitor of the device's network interfaces, made on the server
    // ("MobileDevice.NetworkInfoMonitorCreate") and kept last in the list.
    NetworkInfoMonitor* NetworkInfoMonitorAdd();
    // The device's network-information monitors, in creation order; sends
    // nothing.
    std::vector<NetworkInfoMonitor*> NetworkInfoMonitorGet();
    // Destroys the monitor (on the server too); one not listed is ignored.
    void NetworkInfoMonitorRemove(NetworkInfoMonitor& monitor);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
