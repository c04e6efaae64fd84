#pragma once

// The network interfaces of one owner (the network information, or a sampled
// interval of a monitor), matched by name: an interface reported again is
// updated in place, a new one is appended, one no longer reported keeps its
// last values. Names match exactly, byte for byte.

#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/hubstead/NetworkInterface.h"

namespace API::Detail {

class NetworkInterfaceList {
public:
    // Each made with `owner` as its tree parent.
    void Merge(AbstractObject& owner, const Korbalux::Communication::MobileDevice::InterfaceExt& record);
    void Merge(AbstractObject& owner, const Korbalux::Communication::MobileDevice::Interface& record);

    // In order of first appearance; not owning.
    std::vector<NetworkInterface*> Objects() const;
    std::size_t Size() const { return interfaces_.size(); }
    // Finalises and deletes them, first to last.
    void Clear();

private:
    NetworkInterface* Find(const std::string& name) const;

    std::vector<ChildObject<NetworkInterface>> interfaces_;
};

} // namespace API::Detail
