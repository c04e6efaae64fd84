#include "api/hubstead/NetworkInterfaceList.h"

namespace API::Detail {

NetworkInterface* NetworkInterfaceList::Find(const std::string& name) const
{
    for (const ChildObject<NetworkInterface>& handle : interfaces_) {
        if (handle.Get()->NameGet() == name) {
            return handle.Get();
        }
    }
    return nullptr;
}

void NetworkInterfaceList::Merge(AbstractObject& owner,
                                 const Korbalux::Communication::MobileDevice::InterfaceExt& record)
{
    if (NetworkInterface* known = Find(record.name)) {
        known->Update(record);
        return;
    }
    interfaces_.push_back(MakeChildObject<NetworkInterface>(owner, record));
}

void NetworkInterfaceList::Merge(AbstractObject& owner, const Korbalux::Communication::MobileDevice::Interface& record)
{
    if (NetworkInterface* known = Find(record.name)) {
        known->Update(record.name, record.displayName, record.mac, record.ipv4, record.ipv6LinkLocal,
                      record.ipv6Global);
        return;
    }
    interfaces_.push_back(MakeChildObject<NetworkInterface>(owner, record.name, record.displayName, record.mac,
                                                            record.ipv4, record.ipv6LinkLocal, record.ipv6Global));
}

std::vector<NetworkInterface*> NetworkInterfaceList::Objects() const
{
    std::vector<NetworkInterface*> objects;
    objects.reserve(interfaces_.size());
    for (const ChildObject<NetworkInterface>& handle : interfaces_) {
        objects.push_back(handle.Get());
    }
    return objects;
}

void NetworkInterfaceList::Clear()
{
    for (ChildObject<NetworkInterface>& handle : interfaces_) {
        handle = ChildObject<NetworkInterface>();
    }
    interfaces_.clear();
}

} // namespace API::Detail
