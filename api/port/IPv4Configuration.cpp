#include "api/port/IPv4Configuration.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/dhcp/DHCPv4Protocol.h"
#include "api/icmp/ICMPProtocol.h"
#include "api/igmp/IGMPProtocol.h"
#include "api/port/BurstmillPort.h"
#include "common/IPv4Address.h"
#include "communication/commands/DHCPv4.h"
#include "communication/commands/IPv4.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::IPv4;

const RegexHelper sIPv4WithNetMaskRegex(
    "^([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\.([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\."
    "([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\.([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])/"
    "([0-9]|[0-1][0-9]|2[0-9]|3[0-2])$",
    3);

namespace {

// The whole match and the five groups.
constexpr std::size_t kSlashFormMatchCount = 6;
// Room for the sub-matches asked of the regex; more than the pattern can fill.
constexpr unsigned kSubMatchSlots = 16;

void RequireIPv4Address(const std::string& text)
{
    if (!Korbalux::IPv4Address::IsValidAddress(text)) {
        throw PrivateExceptions::BadIPAddress(text);
    }
}

// The netmask of a prefix length from 0 to 32, as dotted-decimal text.
std::string NetmaskText(unsigned prefixLength)
{
    // Shifting a 32-bit value by 32 is undefined, so a zero prefix is its own case.
    const std::uint32_t mask = prefixLength == 0 ? 0u : ~std::uint32_t{0} << (32 - prefixLength);
    return Korbalux::IPv4Address(mask).toString();
}

using ResolutionKey = std::pair<std::string, bool>;

} // namespace

class IPv4Configuration::Impl {
public:
    Impl(BurstmillPort& port, IPv4Configuration& configuration) : port(port), configuration(configuration) {}

    // The common body of Resolve (useCache true) and ProtocolArp (false).
    std::string arp(const std::string& ipAddress, bool useCache)
    {
        RequireIPv4Address(ipAddress);
        const auto pending = pendingResolutions.find(ResolutionKey(ipAddress, useCache));
        if (pending != pendingResolutions.end()) {
            // Out of the map before the wait: a failed reply must not stay behind
            // to answer the next call again.
            Korbalux::RPC::Future<std::string> reply = std::move(pending->second);
            pendingResolutions.erase(pending);
            return reply.get();
        }
        return configuration.getClient().send<Wire::ResolveIP>(configuration.getRemoteId(), ipAddress,
                                                               useCache ? 1 : 0);
    }

    void arpAsync(const std::string& ipAddress, bool useCache)
    {
        RequireIPv4Address(ipAddress);
        ResolutionKey key(ipAddress, useCache);
        if (pendingResolutions.contains(key)) {
            return;
        }
        pendingResolutions.emplace(std::move(key), configuration.getClient().do_send_async<Wire::ResolveIP>(
                                                       {configuration.getRemoteId(), ipAddress, useCache ? 1 : 0}));
    }

    BurstmillPort& port;
    IPv4Configuration& configuration;
    // The protocol children (ICMP, DHCPv4, IGMP) join here as LazyChild slots,
    // declared ICMP, DHCPv4, IGMP so that they go in the reverse order.
    LazyChild<ICMPProtocol> icmpProtocol;
    LazyChild<DHCPv4Protocol> dhcpProtocol;
    LazyChild<IGMPProtocol> igmpProtocol;

    // Replies of the non-blocking forms nobody has collected yet, by the address
    // text as given and the cache flag. Declared last: released first, unread.
    std::map<ResolutionKey, Korbalux::RPC::Future<std::string>> pendingResolutions;
};

IPv4Configuration::IPv4Configuration(BurstmillPort& port)
    : Layer3Configuration(port, "IPv4Configuration"),
      Korbalux::RPC::ClientObject<IPv4Configuration>(port.getClient(),
                                                     port.getClient().send<Wire::AddIPv4Protocol>(port.getRemoteId())),
      fImpl(std::make_unique<Impl>(port, *this))
{
}

IPv4Configuration::~IPv4Configuration() = default;

bool IPv4Configuration::Initialize() { return Layer3Configuration::Initialize(); }

const AttributeTable& IPv4Configuration::DescriptionAttributes() const
{
    static const AttributeTable table = Layer3Configuration::DescriptionAttributes().With<IPv4Configuration>({
        {"IP", [](const IPv4Configuration& self) { return self.IpGet(); }},
        {"Gateway", [](const IPv4Configuration& self) { return self.GatewayGet(); }},
        {"Netmask", [](const IPv4Configuration& self) { return self.NetmaskGet(); }},
    });
    return table;
}

bool IPv4Configuration::Finalize()
{
    std::unique_ptr<Impl> released = std::move(fImpl);
    released.reset();
    return Layer3Configuration::Finalize();
}

void IPv4Configuration::IpSet(const std::string& ipAddress)
{
    const std::vector<std::string> groups = sIPv4WithNetMaskRegex.getMatches(ipAddress, kSubMatchSlots);
    if (groups.size() != kSlashFormMatchCount) {
        RequireIPv4Address(ipAddress);
        RemoteSet<Wire::SetIP>(*this, ipAddress);
        return;
    }
    const std::string address = groups[1] + "." + groups[2] + "." + groups[3] + "." + groups[4];
    // The pattern admits only 0 to 32 here, possibly with one leading zero.
    const unsigned prefixLength = static_cast<unsigned>(std::stoul(groups[5]));
    RemoteSet<Wire::SetIP>(*this, address);
    RemoteSet<Wire::SetNetmask>(*this, NetmaskText(prefixLength));
}

std::string IPv4Configuration::IpGet() const { return RemoteGet<Wire::GetIP>(*this); }

void IPv4Configuration::NetmaskSet(const std::string& netmask) { RemoteSet<Wire::SetNetmask>(*this, netmask); }

std::string IPv4Configuration::NetmaskGet() const { return RemoteGet<Wire::GetNetmask>(*this); }

void IPv4Configuration::GatewaySet(const std::string& gateway)
{
    RequireIPv4Address(gateway);
    RemoteSet<Wire::SetGateway>(*this, gateway);
}

std::string IPv4Configuration::GatewayGet() const { return RemoteGet<Wire::GetGateway>(*this); }

std::string IPv4Configuration::Resolve(const std::string& ipAddress) { return fImpl->arp(ipAddress, true); }

std::string IPv4Configuration::ProtocolArp(const std::string& ipAddress) { return fImpl->arp(ipAddress, false); }

void IPv4Configuration::ResolveAsync(const std::string& ipAddress) { fImpl->arpAsync(ipAddress, true); }

void IPv4Configuration::ProtocolArpAsync(const std::string& ipAddress) { fImpl->arpAsync(ipAddress, false); }

void IPv4Configuration::ProtocolGratuitousArpRequest()
{
    getClient().send<Wire::SendGratuitousARPRequest>(getRemoteId());
}

void IPv4Configuration::ProtocolGratuitousArpReply() { getClient().send<Wire::SendGratuitousARPReply>(getRemoteId()); }

bool IPv4Configuration::IsValidLayer3Address(const std::string& text)
{
    return Korbalux::IPv4Address::IsValidAddress(text);
}

DHCPv4Protocol* IPv4Configuration::ProtocolDhcpGet()
{
    return fImpl->dhcpProtocol.Get([this] {
        const Korbalux::RPC::RemoteId id = getClient().send<Korbalux::Communication::DHCPv4::Create>(getRemoteId());
        return MakeChildObject<DHCPv4Protocol>(*this, id);
    });
}

ICMPProtocol* IPv4Configuration::ProtocolIcmpGet()
{
    return fImpl->icmpProtocol.Get([this] { return MakeChildObject<ICMPProtocol>(*this); });
}

IGMPProtocol* IPv4Configuration::ProtocolIgmpGet()
{
    return fImpl->igmpProtocol.Get([this] { return MakeChildObject<IGMPProtocol>(*this); });
}

BurstmillPort& IPv4Configuration::GetBurstmillPort() { return PortGet(); }

const BurstmillPort& IPv4Configuration::GetBurstmillPort() const { return PortGet(); }

BurstmillServer* IPv4Configuration::ServerGet() const { return PortGet().ServerGet(); }

} // namespace API
