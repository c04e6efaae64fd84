// The port's layer stack: one layer 2, VLAN tags and PPPoE clients on it, at
// most one layer 3.

#include "api/port/BurstmillPort.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/port/BurstmillPortImpl.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/port/IPv6Configuration.h"
#include "api/port/VLANTag.h"
#include "api/ppp/PPPoEClient.h"

namespace API {

namespace {

// Builds a layer object held through its base class: construct (its
// constructor may talk to the server and throw: nothing is kept), own,
// Initialize. A failing Initialize drops the handle, which finalises and
// deletes the object.
template <typename Base, typename Derived>
ChildObject<Base> MakeLayer(BurstmillPort& port)
{
    ChildObject<Base> layer;
    if constexpr (std::is_base_of_v<Layer2Configuration, Derived>) {
        layer = ChildObject<Base>(new Derived(&port));
    } else {
        layer = ChildObject<Base>(new Derived(port));
    }
    layer.Get()->Initialize();
    return layer;
}

// The layer errors name the port by its traffic interface, which is what a
// script chose it by.
template <typename Error>
[[noreturn]] void ThrowLayerError(const BurstmillPort& port)
{
    throw Error(port.InterfaceNameGet());
}

template <typename Derived>
Derived* SetLayer3(BurstmillPort& port, BurstmillPort::Impl& impl)
{
    if (!impl.layer2) {
        ThrowLayerError<PrivateExceptions::Layer2NotSet>(port);
    }
    if (impl.layer3) {
        ThrowLayerError<PrivateExceptions::Layer3AlreadySet>(port);
    }
    impl.layer3 = MakeLayer<Layer3Configuration, Derived>(port);
    return static_cast<Derived*>(impl.layer3->Get());
}

// Null when the layer 3 is of the other family.
template <typename Derived>
Derived* GetLayer3(const BurstmillPort& port, const BurstmillPort::Impl& impl)
{
    if (!impl.layer3) {
        ThrowLayerError<PrivateExceptions::Layer3NotSet>(port);
    }
    return dynamic_cast<Derived*>(impl.layer3->Get());
}

} // namespace

EthernetConfiguration* BurstmillPort::Layer2EthIISet()
{
    if (fImpl->layer2) {
        ThrowLayerError<PrivateExceptions::Layer2AlreadySet>(*this);
    }
    fImpl->layer2 = MakeLayer<Layer2Configuration, EthernetConfiguration>(*this);
    return static_cast<EthernetConfiguration*>(fImpl->layer2->Get());
}

EthernetConfiguration* BurstmillPort::Layer2EthIIGet()
{
    if (!fImpl->layer2) {
        ThrowLayerError<PrivateExceptions::Layer2NotSet>(*this);
    }
    auto* ethernet = dynamic_cast<EthernetConfiguration*>(fImpl->layer2->Get());
    if (!ethernet) {
        throw PrivateExceptions::Layer2EthIINotSet();
    }
    return ethernet;
}

VLANTag* BurstmillPort::Layer25VlanAdd()
{
    if (!fImpl->layer2) {
        ThrowLayerError<PrivateExceptions::Layer2NotSet>(*this);
    }
    return fImpl->vlanTags.Add(*this);
}

std::vector<VLANTag*> BurstmillPort::Layer25VlanGet() { return fImpl->vlanTags.Get(); }

void BurstmillPort::Layer25VlanRemove(VLANTag& tag) { fImpl->vlanTags.Remove(tag); }

PPPoEClient* BurstmillPort::Layer25PPPoEAdd()
{
    if (!fImpl->layer2) {
        ThrowLayerError<PrivateExceptions::Layer2NotSet>(*this);
    }
    return fImpl->pppoeClients.Add(*this);
}

std::vector<PPPoEClient*> BurstmillPort::Layer25PPPoEGet() { return fImpl->pppoeClients.Get(); }

void BurstmillPort::Layer25PPPoERemove(PPPoEClient& client) { fImpl->pppoeClients.Remove(client); }

IPv4Configuration* BurstmillPort::Layer3IPv4Set() { return SetLayer3<IPv4Configuration>(*this, *fImpl); }

IPv4Configuration* BurstmillPort::Layer3IPv4Get() { return GetLayer3<IPv4Configuration>(*this, *fImpl); }

IPv6Configuration* BurstmillPort::Layer3IPv6Set() { return SetLayer3<IPv6Configuration>(*this, *fImpl); }

IPv6Configuration* BurstmillPort::Layer3IPv6Get() { return GetLayer3<IPv6Configuration>(*this, *fImpl); }

} // namespace API
