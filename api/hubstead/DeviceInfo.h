#pragma once

// The device of one Roamling: model, operating system and version, battery
// level and the name its user gave it, each asked on every call (one request,
// no cache); and its network information and network-information monitors,
// which it owns. Made with its Roamling and destroyed with it.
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

    // The device model as the device reports it.
    std::string TypeGet() const;
    // InvalidEnumException of the wire enumeration for a code the table lacks.
    DeviceOsType OsTypeGet() const;
    std::string OsVersionGet() const;
    // As the device reports it (per cent on the simulated devices).
    long long BatteryLevelGet() const;
    // The name the device's user gave it.
    std::string GivenNameGet() const;

    // The same object on every call; no request.
    NetworkInfo* NetworkInfoGet() const;
    // A new monitor, made on the server ("MobileDevice.NetworkInfoMonitorCreate").
    NetworkInfoMonitor* NetworkInfoMonitorAdd();
    // In creation order.
    std::vector<NetworkInfoMonitor*> NetworkInfoMonitorGet();
    // Destroys the monitor (on the server too); one not listed is ignored.
    void NetworkInfoMonitorRemove(NetworkInfoMonitor& monitor);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
