#include "api/port/IPv6Configuration.h"

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/dhcp/DHCPv6Protocol.h"
#include "api/icmp/ICMPv6Protocol.h"
#include "api/mld/MLDProtocol.h"
#include "api/port/BurstmillPort.h"
#include "common/IPv6Address.h"
#include "common/RegexHelper.h"
#include "communication/commands/DHCPv6.h"
#include "communication/commands/IPv6.h"
#include "rpc/Client.h"
#include "rpc/Future.h"

namespace API {

namespace Commands = Korbalux::Communication::IPv6;

namespace {

// What a manual address without a prefix suffix gets: the usual length of an
// IPv6 subnet.
constexpr int kDefaultIPv6PrefixLength = 64;
// The longest prefix an IPv6 address can have: a /128 names one host and is
// split like any other prefix.
constexpr int kMaxIPv6PrefixLength = 128;

// The address part may end in a dotted IPv4 tail (::ffff:10.0.0.1), so dots
// belong to it; the prefix is read as up to three digits and range-checked
// afterwards. Flags 3: extended syntax, case-insensitive.
const RegexHelper sIPv6WithNetMaskRegex("^([0-9a-fA-F:.]*)/([0-9]{1,3})$", 3);

// How the server writes the unspecified address when no gateway is set.
const char* const kNoGateway = "0000:0000:0000:0000:0000:0000:0000:0000";

Korbalux::RPC::RemoteId AddProtocolOnServer(const BurstmillPort& port)
{
    return port.getClient().send<Commands::AddIPv6Protocol>(port.getRemoteId());
}

} // namespace

class IPv6Configuration::Impl {
public:
    Impl(BurstmillPort& port, IPv6Configuration& configuration) : port(port), configuration(configuration) {}

    BurstmillPort& port;
    IPv6Configuration& configuration;
    // The protocol children (ICMPv6, DHCPv6, MLD) belong here, before the
    // pending reply: members go in reverse order, so the reply is dropped first
    // and the children follow in the order MLD, DHCPv6, ICMPv6.
    LazyChild<ICMPv6Protocol> icmpProtocol;
    LazyChild<DHCPv6Protocol> dhcpProtocol;
    LazyChild<MLDProtocol> mldProtocol;

    // The reply of an autoconfiguration sent without waiting, until a waiting
    // StatelessAutoconfiguration() takes it; empty otherwise.
    Korbalux::RPC::Future<void> pendingAutoconfiguration;
};

IPv6Configuration::IPv6Configuration(BurstmillPort& port)
    : Layer3Configuration(port, "IPv6Configuration"),
      Korbalux::RPC::ClientObject<IPv6Configuration>(port.getClient(), AddProtocolOnServer(port)),
      fImpl(std::make_unique<Impl>(port, *this))
{
}

IPv6Configuration::~IPv6Configuration() = default;

bool IPv6Configuration::Initialize() { return Layer3Configuration::Initialize(); }

const AttributeTable& IPv6Configuration::DescriptionAttributes() const
{
    static const AttributeTable table = Layer3Configuration::DescriptionAttributes().With<IPv6Configuration>({
        {"LinkLocalIP", [](const IPv6Configuration& self) { return self.IpLinkLocalGet(); }},
        {"ManualIP", [](const IPv6Configuration& self) { return self.IpManualGet(); }},
        {"StatelessIP", [](const IPv6Configuration& self) { return self.IpStatelessGet(); }},
        {"DHCPIP", [](const IPv6Configuration& self) { return self.IpDhcpGet(); }},
        {"ManualGateway", [](const IPv6Configuration& self) { return self.GatewayGet(); }},
        {"AdvertisedGateways", [](const IPv6Configuration& self) { return self.GatewayAdvertisedGet(); }},
    });
    return table;
}

bool IPv6Configuration::Finalize()
{
    fImpl.reset();
    return Layer3Configuration::Finalize();
}

void IPv6Configuration::IpManualAdd(const std::string& address)
{
    int prefixLength = kDefaultIPv6PrefixLength;
    const std::string addressPart = GetIPv6AddressWithoutNetmask(address, prefixLength);
    getClient().send<Commands::AddManualIP>(getRemoteId(), addressPart, prefixLength);
}

void IPv6Configuration::IpManualRemove(const std::string& address)
{
    getClient().send<Commands::RemoveManualIP>(getRemoteId(), address);
}

void IPv6Configuration::IpManualClear() { getClient().send<Commands::ClearManualIPs>(getRemoteId()); }

std::vector<std::string> IPv6Configuration::IpManualGet() const { return RemoteGet<Commands::GetManualIPs>(*this); }

std::vector<std::string> IPv6Configuration::IpStatelessGet() const
{
    return RemoteGet<Commands::GetStatelessIPs>(*this);
}

std::vector<std::string> IPv6Configuration::IpDhcpGet() const { return RemoteGet<Commands::GetDHCPIPs>(*this); }

std::string IPv6Configuration::IpLinkLocalGet() const { return RemoteGet<Commands::GetLinkLocalIP>(*this); }

void IPv6Configuration::GatewaySet(const std::string& address)
{
    if (!Korbalux::IPv6Address::IsValidAddress(address)) {
        throw PrivateExceptions::BadIPAddress(address);
    }
    RemoteSet<Commands::SetGateway>(*this, address);
}

std::string IPv6Configuration::GatewayGet() const
{
    std::string gateway = RemoteGet<Commands::GetGateway>(*this);
    return gateway.empty() ? std::string(kNoGateway) : gateway;
}

std::vector<std::string> IPv6Configuration::GatewayAdvertisedGet() const
{
    return RemoteGet<Commands::GetRouters>(*this);
}

bool IPv6Configuration::IsValidLayer3Address(const std::string& text)
{
    return Korbalux::IPv6Address::IsValidAddress(text);
}

std::string IPv6Configuration::GetIPv6AddressWithoutNetmask(const std::string& text, int& prefixLength) const
{
    prefixLength = kDefaultIPv6PrefixLength;
    const std::vector<std::string> groups = sIPv6WithNetMaskRegex.getMatches(text, 3);
    if (groups.size() != 3) {
        return text;
    }
    // At most three digits, so the value cannot overflow.
    const int parsed = std::atoi(groups[2].c_str());
    if (parsed > kMaxIPv6PrefixLength) {
        return text;
    }
    prefixLength = parsed;
    return groups[1];
}

std::string IPv6Configuration::NeighborDiscovery(const std::string& address)
{
    return getClient().send<Commands::NeighborDiscovery>(getRemoteId(), address);
}

std::string IPv6Configuration::Resolve(const std::string& address)
{
    return getClient().send<Commands::Resolve>(getRemoteId(), address);
}

std::string IPv6Configuration::SelectSourceAddressFor(const std::string& destination)
{
    return getClient().send<Commands::SelectSourceAddress>(getRemoteId(), destination);
}

void IPv6Configuration::StatelessAutoconfiguration()
{
    if (fImpl->pendingAutoconfiguration.valid()) {
        // get() empties the slot whatever the outcome, so an error is raised once
        // and the next call sends a request of its own.
        fImpl->pendingAutoconfiguration.get();
        return;
    }
    getClient().send<Commands::StatelessAutoconfiguration>(getRemoteId());
}

void IPv6Configuration::StatelessAutoconfigurationAsync()
{
    if (fImpl->pendingAutoconfiguration.valid()) {
        return;
    }
    fImpl->pendingAutoconfiguration =
        getClient().do_send_async<Commands::StatelessAutoconfiguration>(std::make_tuple(getRemoteId()));
}

ICMPv6Protocol* IPv6Configuration::ProtocolIcmpGet()
{
    return fImpl->icmpProtocol.Get([this] { return MakeChildObject<ICMPv6Protocol>(*this); });
}

DHCPv6Protocol* IPv6Configuration::ProtocolDhcpGet()
{
    return fImpl->dhcpProtocol.Get([this] {
        const Korbalux::RPC::RemoteId id = getClient().send<Korbalux::Communication::DHCPv6::Create>(getRemoteId());
        return MakeChildObject<DHCPv6Protocol>(*this, id);
    });
}

MLDProtocol* IPv6Configuration::ProtocolMldGet()
{
    return fImpl->mldProtocol.Get([this] { return MakeChildObject<MLDProtocol>(*this); });
}

} // namespace API
