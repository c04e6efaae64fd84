#pragma once

// The network of one Roamling's device, as DeviceInfo.NetworkInfoGet returns
// it: the SSID and BSSID of its WiFi connection, its IPv4 address and its
// network interfaces (InterfaceGet), as of the last Refresh.
//
// No server object of its own: it asks about the Roamling, with the newest of
// "MobileDevice.NetworkInfoExtendGet", "MobileDevice.NetworkInfoGet" and
// "MobileDevice.DeviceIPv4Get" the server lists, once when it is made and again
// on every Refresh (and so on every DescriptionGet).
//
// Owned by the Roamling's DeviceInfo. Threads: the API thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class DeviceInfo;
class NetworkInterface;
class Roamling;

class NetworkInfo : public AbstractObject, public proxy::Proxiable<NetworkInfo> {
public:
    // Queries the device at once; its error (the translated server error)
    // leaves the constructor.
    NetworkInfo(Roamling& roamling, DeviceInfo& parent);
    ~NetworkInfo() override;

    bool Initialize() override;
    // "SSID", "BSSID".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops what the object holds; sends nothing.
    bool Finalize() override;
    // Queries the device again: interfaces reported again are updated in place,
    // new ones appended; SSID and BSSID follow the first WiFi interface with an
    // SSID (with the extended query; they stay when there is none).
    void RefreshImpl() override;

    // The SSID of the WiFi network of the first WiFi interface that reports
    // one, as the last query (creation or Refresh) left it; no request.
    std::string SSIDGet() const;
    // The BSSID (the access point's MAC address) of that WiFi connection, as
    // the last query (creation or Refresh) left it; no request.
    std::string BSSIDGet() const;
    // The device's IPv4 address; one "MobileDevice.DeviceIPv4Get" per call.
    std::string IPv4Get() const;
    // The global IPv6 addresses of every interface, interface by interface,
    // as the last query left them; no request.
    std::vector<std::string> IPv6GlobalGet() const;
    // The IPv6 link-local addresses of every interface, interface by
    // interface, as the last query left them; no request.
    std::vector<std::string> IPv6LinkLocalGet() const;
    // The device's network interfaces in order of first report, as the last
    // query left them; valid while this object lives. No request.
    std::vector<NetworkInterface*> InterfaceGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
