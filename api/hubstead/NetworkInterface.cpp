/*
 * Holds the last reported state of one network interface and hands it out through getters. Data
 * comes in by two routes: a plain record of six fields, or an extended record, which also carries
 * the type and the WiFi values. The constructors forward to the matching Update, so a new object
 * and an updated one are filled by the same code. The extended Update hands its six plain fields
 * to the plain one and sets the rest itself.
 */
#include "api/hubstead/NetworkInterface.h"

#include <utility>

namespace API {

namespace {

namespace Mobile = Korbalux::Communication::MobileDevice;

// Reads one number of the extended record, or gives `missing` when the key is absent. A reported 0
// counts as a value: Rssi 0 gives 0, while no Rssi entry gives -127.
long long Optional(const Mobile::InterfaceExt& record, Mobile::InterfaceExt::IntTypes key, long long missing)
{
    const auto found = record.intValues.find(key);
    return found == record.intValues.end() ? missing : found->second;
}

} // namespace

// Only the plain fields are filled here; the type and the WiFi values keep the initial values
// given at their declarations.
NetworkInterface::NetworkInterface(AbstractObject& parent, std::string name, std::string displayName, std::string mac,
                                   std::vector<std::string> ipv4, std::vector<std::string> ipv6LinkLocal,
                                   std::vector<std::string> ipv6Global)
    : AbstractObject(parent, "NetworkInterface")
{
    Update(std::move(name), std::move(displayName), std::move(mac), std::move(ipv4), std::move(ipv6LinkLocal),
           std::move(ipv6Global));
}

NetworkInterface::NetworkInterface(AbstractObject& parent, const Mobile::InterfaceExt& record)
    : AbstractObject(parent, "NetworkInterface")
{
    Update(record);
}

NetworkInterface::~NetworkInterface() = default;

void NetworkInterface::Update(std::string name, std::string displayName, std::string mac, std::vector<std::string> ipv4,
                              std::vector<std::string> ipv6LinkLocal, std::vector<std::string> ipv6Global)
{
    name_ = std::move(name);
    displayName_ = std::move(displayName);
    mac_ = std::move(mac);
    ipv4_ = std::move(ipv4);
    ipv6LinkLocal_ = std::move(ipv6LinkLocal);
    ipv6Global_ = std::move(ipv6Global);
}

// An absent number resets its field instead of keeping the older one: after a record with channel
// 36, a record without a channel leaves -1. The two texts have no such fallback, as at() throws
// when the key is absent.
void NetworkInterface::Update(const Mobile::InterfaceExt& record)
{
    type_ = Detail::InterfaceTypeFromWire(record.type);
    Update(record.name, record.displayName, record.mac, record.ipv4, record.ipv6LinkLocal, record.ipv6Global);
    ssid_ = record.stringValues.at(Mobile::InterfaceExt::StringTypes::Ssid);
    bssid_ = record.stringValues.at(Mobile::InterfaceExt::StringTypes::Bssid);
    rssi_ = Optional(record, Mobile::InterfaceExt::IntTypes::Rssi, -127);
    txRate_ = Optional(record, Mobile::InterfaceExt::IntTypes::TxRate, -1);
    rxRate_ = Optional(record, Mobile::InterfaceExt::IntTypes::RxRate, -1);
    channel_ = Optional(record, Mobile::InterfaceExt::IntTypes::Channel, -1);
}

bool NetworkInterface::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& NetworkInterface::DescriptionAttributes() const
{
    // Built once, on the first call, and shared by all interfaces: it names getters, not values.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<NetworkInterface>({
        {"Type", &NetworkInterface::TypeGet},
        {"Name", &NetworkInterface::NameGet},
        {"Displayname", &NetworkInterface::DisplayNameGet},
        {"Mac", &NetworkInterface::MacGet},
        {"IPv4", &NetworkInterface::IPv4Get},
        {"IPv6 LinkLocal", &NetworkInterface::IPv6LinkLocalGet},
        {"IPv6 Global", &NetworkInterface::IPv6GlobalGet},
        {"WiFi SSID", &NetworkInterface::WiFiSsidGet},
        {"WiFi BSSID", &NetworkInterface::WiFiBssidGet},
        {"WiFi Rssi", &NetworkInterface::WiFiRssiGet},
        {"WiFi Transmit speed", &NetworkInterface::WiFiTxRateGet},
        {"WiFi Receive speed", &NetworkInterface::WiFiRxRateGet},
        {"WiFi Channel", &NetworkInterface::WiFiChannelGet},
        {"Speed", &NetworkInterface::SpeedGet},
    });
    return table;
}

bool NetworkInterface::Finalize() { return AbstractObject::Finalize(); }

// The text and list getters return copies, which a later Update does not change.
NetworkInterfaceType NetworkInterface::TypeGet() const { return type_; }
std::string NetworkInterface::NameGet() const { return name_; }
std::string NetworkInterface::DisplayNameGet() const { return displayName_; }
std::string NetworkInterface::MacGet() const { return mac_; }
std::vector<std::string> NetworkInterface::IPv4Get() const { return ipv4_; }
std::vector<std::string> NetworkInterface::IPv6LinkLocalGet() const { return ipv6LinkLocal_; }
std::vector<std::string> NetworkInterface::IPv6GlobalGet() const { return ipv6Global_; }
std::string NetworkInterface::WiFiSsidGet() const { return ssid_; }
std::string NetworkInterface::WiFiBssidGet() const { return bssid_; }
long long NetworkInterface::WiFiRssiGet() const { return rssi_; }
long long NetworkInterface::WiFiTxRateGet() const { return txRate_; }
long long NetworkInterface::WiFiRxRateGet() const { return rxRate_; }
long long NetworkInterface::WiFiChannelGet() const { return channel_; }
// It follows txRate_, so it is -1 until an extended record brings a transmit rate, and again after
// one without it.
long long NetworkInterface::SpeedGet() const { return txRate_; }

} // namespace API
