/*
 * Answers questions about one Roamling's device by sending a command with the Roamling's id and
 * handing back the reply, without keeping it. The network information is made in the constructor
 * and monitors are made on demand; Impl holds both through owning handles, while callers get plain
 * pointers that last only as long as the object they name. The getters go through Impl, which
 * Finalize gives up, so they belong before it.
 */
#include "api/hubstead/DeviceInfo.h"

#include <algorithm>
#include <stdexcept>

#include "api/core/ChildObject.h"
#include "api/hubstead/NetworkInfo.h"
#include "api/hubstead/NetworkInfoMonitor.h"
#include "api/hubstead/Roamling.h"
#include "communication/commands/MobileDevice.h"
#include "rpc/Client.h"

namespace API {

namespace Mobile = Korbalux::Communication::MobileDevice;

struct DeviceInfo::Impl {
    Roamling& roamling;
    ChildObject<NetworkInfo> networkInfo;
    std::vector<ChildObject<NetworkInfoMonitor>> monitors;

    // The handles are emptied one by one because a vector leaves open in which order it destroys
    // its elements: monitors added as A, B go as A, B, and the network information after both.
    ~Impl()
    {
        for (ChildObject<NetworkInfoMonitor>& monitor : monitors) {
            monitor = ChildObject<NetworkInfoMonitor>();
        }
        monitors.clear();
        networkInfo = ChildObject<NetworkInfo>();
    }

    template <typename Cmd>
    typename Cmd::result_type ask() const
    {
        return roamling.getClient().send<Cmd>(roamling.getRemoteId());
    }
};

DeviceInfo::DeviceInfo(Roamling& roamling) : AbstractObject(roamling, "DeviceInfo"), fImpl(new Impl{roamling, {}, {}})
{
    // Made in the body, when fImpl already owns Impl: if this throws, Impl is freed with the
    // members built so far.
    fImpl->networkInfo = MakeChildObject<NetworkInfo>(roamling, *this);
}

DeviceInfo::~DeviceInfo() = default;

bool DeviceInfo::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& DeviceInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<DeviceInfo>({
        {"DeviceBatteryLevel", &DeviceInfo::BatteryLevelGet},
        {"DeviceOsType", &DeviceInfo::OsTypeGet},
        {"DeviceOsVersion", &DeviceInfo::OsVersionGet},
        {"DeviceType", &DeviceInfo::TypeGet},
        {"DeviceGivenName", &DeviceInfo::GivenNameGet},
    });
    return table;
}

bool DeviceInfo::Finalize()
{
    // Taking Impl out leaves fImpl null, so a second call resets an empty pointer. The children
    // are gone before the base class finalizes.
    std::unique_ptr<Impl> impl = std::move(fImpl);
    impl.reset();
    return AbstractObject::Finalize();
}

std::string DeviceInfo::TypeGet() const { return fImpl->ask<Mobile::DeviceTypeGet>(); }

DeviceOsType DeviceInfo::OsTypeGet() const { return Detail::OsTypeFromWire(fImpl->ask<Mobile::DeviceOsTypeGet>()); }

std::string DeviceInfo::OsVersionGet() const { return fImpl->ask<Mobile::DeviceOsVersionGet>(); }

long long DeviceInfo::BatteryLevelGet() const { return fImpl->ask<Mobile::DeviceBatteryLevelGet>(); }

std::string DeviceInfo::GivenNameGet() const { return fImpl->ask<Mobile::DeviceGivenNameGet>(); }

NetworkInfo* DeviceInfo::NetworkInfoGet() const { return fImpl->networkInfo.Get(); }

NetworkInfoMonitor* DeviceInfo::NetworkInfoMonitorAdd()
{
    fImpl->monitors.push_back(MakeChildObject<NetworkInfoMonitor>(fImpl->roamling, *this));
    return fImpl->monitors.back().Get();
}

std::vector<NetworkInfoMonitor*> DeviceInfo::NetworkInfoMonitorGet()
{
    std::vector<NetworkInfoMonitor*> monitors;
    monitors.reserve(fImpl->monitors.size());
    for (const ChildObject<NetworkInfoMonitor>& handle : fImpl->monitors) {
        monitors.push_back(handle.Get());
    }
    return monitors;
}

void DeviceInfo::NetworkInfoMonitorRemove(NetworkInfoMonitor& monitor)
{
    auto& monitors = fImpl->monitors;
    const auto found = std::find_if(monitors.begin(), monitors.end(),
                                    [&monitor](const auto& handle) { return handle.Get() == &monitor; });
    if (found == monitors.end()) {
        return;
    }
    // The handle outlives its entry: the list is closed up first ([A, B, C] becomes [A, C]), and B
    // is destroyed when the function returns, so its destruction never meets a half-erased list.
    ChildObject<NetworkInfoMonitor> handle = std::move(*found);
    monitors.erase(found);
}

} // namespace API
