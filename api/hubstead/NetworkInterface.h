#pragma once

// One network interface of a Roamling's device as last reported, as
// NetworkInfo.InterfaceGet returns it: its kind, names, MAC address, addresses
// and, for WiFi, the connection's SSID, BSSID, signal strength, rates and
// channel.
//
// It has no server object and sends nothing: its owner (the network
// information, or one sampled interval of a monitor) fills it from the wire
// records and updates it in place.
//
// Missing values: RSSI -127, the rates and the channel -1, BSSID
// "00:00:00:00:00:00". Texts are kept as the device sent them.
//
// Threads: the API thread only.

#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/hubstead/RoamlingEnums.h"
#include "communication/commands/MobileDeviceRecords.h"

namespace API {

class NetworkInterface : public AbstractObject, public proxy::Proxiable<NetworkInterface> {
public:
    // From a plain record: type Unknown, WiFi values missing.
    NetworkInterface(AbstractObject& parent, std::string name, std::string displayName, std::string mac,
                     std::vector<std::string> ipv4, std::vector<std::string> ipv6LinkLocal,
                     std::vector<std::string> ipv6Global);
    // From an extended record. Throws std::out_of_range "map::at" when its SSID
    // or BSSID text is missing.
    NetworkInterface(AbstractObject& parent, const Korbalux::Communication::MobileDevice::InterfaceExt& record);
    ~NetworkInterface() override;

    // The six plain fields; type and WiFi values stay.
    void Update(std::string name, std::string displayName, std::string mac, std::vector<std::string> ipv4,
                std::vector<std::string> ipv6LinkLocal, std::vector<std::string> ipv6Global);
    // Every field, as the extended constructor takes them.
    void Update(const Korbalux::Communication::MobileDevice::InterfaceExt& record);

    bool Initialize() override;
    // "Type", "Name", "Displayname", "Mac", "IPv4", "IPv6 LinkLocal",
    // "IPv6 Global", "WiFi SSID", "WiFi BSSID", "WiFi Rssi",
    // "WiFi Transmit speed", "WiFi Receive speed", "WiFi Channel", "Speed".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops what the object holds; sends nothing.
    bool Finalize() override;

    // The interface's kind: Loopback, Ethernet, WiFi, or Unknown for any other, as
    // last reported; sends nothing.
    NetworkInterfaceType TypeGet() const;
    // The interface's system name, which identifies it within its device, as last
    // reported; sends nothing.
    std::string NameGet() const;
    // The name the device shows its user, as last reported; sends nothing.
    std::string DisplayNameGet() const;
    // The MAC address as the device reports it, as last reported; sends nothing.
    std::string MacGet() const;
    // The interface's IPv4 addresses as texts, in the device's order, as last
    // reported; sends nothing.
    std::vector<std::string> IPv4Get() const;
    // The interface's IPv6 link-local addresses as texts, in the device's order,
    // as last reported; sends nothing.
    std::vector<std::string> IPv6LinkLocalGet() const;
    // The interface's global IPv6 addresses as texts, in the device's order, as
    // last reported; sends nothing.
    std::vector<std::string> IPv6GlobalGet() const;
    // The SSID of the WiFi network the interface is connected to (empty without
    // one), as last reported; sends nothing.
    std::string WiFiSsidGet() const;
    // The BSSID (the access point's MAC address) of the WiFi connection
    // ("00:00:00:00:00:00" without one), as last reported; sends nothing.
    std::string WiFiBssidGet() const;
    // The WiFi signal strength, in dBm; -127 when not reported. As last reported;
    // sends nothing.
    long long WiFiRssiGet() const;
    // The WiFi connection's announced transmit rate, in bits per second; -1 when
    // not reported. As last reported; sends nothing.
    long long WiFiTxRateGet() const;
    // The WiFi connection's announced receive rate, in bits per second; -1 when
    // not reported. As last reported; sends nothing.
    long long WiFiRxRateGet() const;
    // The WiFi channel number; -1 when not reported. As last reported; sends
    // nothing.
    long long WiFiChannelGet() const;
    // The link speed, in bits per second: the transmit rate (a WiFi interface's
    // announced one), as last reported; sends nothing.
    long long SpeedGet() const;

private:
    NetworkInterfaceType type_ = NetworkInterfaceType::Unknown;
    std::string name_;
    std::string displayName_;
    std::string mac_;
    std::vector<std::string> ipv4_;
    std::vector<std::string> ipv6LinkLocal_;
    std::vector<std::string> ipv6Global_;
    std::string ssid_;
    std::string bssid_ = "00:00:00:00:00:00";
    long long rssi_ = -127;
    long long txRate_ = -1;
    long long rxRate_ = -1;
    long long channel_ = -1;
};

} // namespace API
