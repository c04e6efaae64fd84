/*
 * Keeps a local picture of a device's network and refills it through Impl::query, which both the
 * constructor and RefreshImpl run. The query picks the richest command the server lists and merges
 * each reported interface into one list, whichever command answered. The SSID, BSSID, IPv6 and
 * interface getters then read that picture without a request, while IPv4Get asks the server each
 * time. Impl must exist before the query, and nothing may be read after Finalize has dropped it.
 */
#include "api/hubstead/NetworkInfo.h"

#include <stdexcept>

#include "api/core/ValueChecks.h"
#include "api/hubstead/DeviceInfo.h"
#include "api/hubstead/NetworkInterfaceList.h"
#include "api/hubstead/Roamling.h"
#include "communication/commands/MobileDevice.h"
#include "rpc/Client.h"

namespace API {

namespace Mobile = Korbalux::Communication::MobileDevice;

struct NetworkInfo::Impl {
    Roamling& roamling;
    // Passed to Merge as the owner of the interface objects.
    NetworkInfo& owner;
    std::string ssid;
    std::string bssid;
    Detail::NetworkInterfaceList interfaces;

    // A report that no device sends (Detail::ReportProblem) is refused whole,
    // before any interface takes a value from it.
    void query()
    {
        const Korbalux::RPC::Client& client = roamling.getClient();
        // Ordered from richest to plainest reply; the first listed command answers alone, and
        // results of different commands are not mixed within one query.
        if (client.hasCommandImpl(Korbalux::Communication::GetTypeName<Mobile::NetworkInfoExtendGet>())) {
            const Mobile::NetworkInfoExt info = client.send<Mobile::NetworkInfoExtendGet>(roamling.getRemoteId());
            Checks::RefuseIf<Mobile::NetworkInfoExtendGet>(client, Detail::ReportProblem(info.interfaces));
            for (const Mobile::InterfaceExt& record : info.interfaces) {
                interfaces.Merge(owner, record);
            }
            // The extended reply has no SSID of its own, so it is taken from the interfaces. The
            // first WiFi record with a non-empty SSID wins: with a WiFi record lacking one, then
            // "home", then "guest", the result is "home".
            for (const Mobile::InterfaceExt& record : info.interfaces) {
                const auto ssidText = record.stringValues.find(Mobile::InterfaceExt::StringTypes::Ssid);
                if (record.type == Mobile::kInterfaceWiFi && ssidText != record.stringValues.end() &&
                    !ssidText->second.empty()) {
                    ssid = ssidText->second;
                    bssid = record.stringValues.at(Mobile::InterfaceExt::StringTypes::Bssid);
                    break;
                }
            }
            return;
        }
        if (client.hasCommandImpl(Korbalux::Communication::GetTypeName<Mobile::NetworkInfoGet>())) {
            const Mobile::NetworkInfo info = client.send<Mobile::NetworkInfoGet>(roamling.getRemoteId());
            Checks::RefuseIf<Mobile::NetworkInfoGet>(client, Detail::ReportProblem(info.interfaces));
            // Unlike the extended branch, this one overwrites both values on every query, so an
            // empty SSID in the reply replaces an earlier one.
            ssid = info.ssid;
            bssid = info.bssid;
            for (const Mobile::Interface& record : info.interfaces) {
                interfaces.Merge(owner, record);
            }
            return;
        }
        const std::string address = client.send<Mobile::DeviceIPv4Get>(roamling.getRemoteId());
        // With only an address to go on, a single record is made up whose other fields are empty,
        // so InterfaceGet still has an interface to return. SSID and BSSID are left as they were.
        interfaces.Merge(owner, Mobile::Interface{{}, {}, {}, {address}, {}, {}});
    }
};

NetworkInfo::NetworkInfo(Roamling& roamling, DeviceInfo& parent)
    : AbstractObject(parent, "NetworkInfo"), fImpl(new Impl{roamling, *this, {}, {}, {}})
{
    // If this throws, the already built fImpl member is destroyed with everything merged so far,
    // and no object results.
    fImpl->query();
}

NetworkInfo::~NetworkInfo() = default;

bool NetworkInfo::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& NetworkInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<NetworkInfo>({
        {"SSID", &NetworkInfo::SSIDGet},
        {"BSSID", &NetworkInfo::BSSIDGet},
    });
    return table;
}

bool NetworkInfo::Finalize()
{
    // Ends the interface list while the base is still intact; pointers handed out by InterfaceGet
    // must not be used afterwards.
    fImpl.reset();
    return AbstractObject::Finalize();
}

void NetworkInfo::RefreshImpl() { fImpl->query(); }

std::string NetworkInfo::SSIDGet() const { return fImpl->ssid; }

std::string NetworkInfo::BSSIDGet() const { return fImpl->bssid; }

std::string NetworkInfo::IPv4Get() const
{
    // May be newer than the interfaces, which date from the last query.
    return fImpl->roamling.getClient().send<Mobile::DeviceIPv4Get>(fImpl->roamling.getRemoteId());
}

std::vector<std::string> NetworkInfo::IPv6GlobalGet() const
{
    std::vector<std::string> addresses;
    // Addresses are joined in list order without removing duplicates: interfaces with 2, 0 and 1
    // addresses give 3 entries.
    for (const NetworkInterface* interface : fImpl->interfaces.Objects()) {
        for (const std::string& address : interface->IPv6GlobalGet()) {
            addresses.push_back(address);
        }
    }
    return addresses;
}

std::vector<std::string> NetworkInfo::IPv6LinkLocalGet() const
{
    std::vector<std::string> addresses;
    for (const NetworkInterface* interface : fImpl->interfaces.Objects()) {
        for (const std::string& address : interface->IPv6LinkLocalGet()) {
            addresses.push_back(address);
        }
    }
    return addresses;
}

std::vector<NetworkInterface*> NetworkInfo::InterfaceGet() const { return fImpl->interfaces.Objects(); }

} // namespace API
