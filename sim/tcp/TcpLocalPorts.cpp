#include "sim/tcp/TcpLocalPorts.h"

#include <string>

#include "communication/Exceptions.h"
#include "sim/Refusal.h"

namespace sim {

std::int32_t EphemeralPorts::take(const std::unordered_set<std::int32_t>& held)
{
    constexpr std::int32_t kCount = kLast - kFirst + 1;
    for (std::int32_t tried = 0; tried < kCount; ++tried) {
        const std::int32_t port = next_;
        next_ = port == kLast ? kFirst : port + 1;
        if (!held.contains(port)) {
            return port;
        }
    }
    throw Refusal<Korbalux::Communication::PortNumberAlreadyUsed>(
        "every local TCP port from " + std::to_string(kFirst) + " to " + std::to_string(kLast));
}

std::int32_t TcpLocalPorts::take(const ObjectTable& objects, const SimObject& host)
{
    std::unordered_set<std::int32_t> held;
    for (const Korbalux::RPC::RemoteId& child : host.children()) {
        if (const auto* user = objects.find<TcpLocalPort>(child)) {
            held.insert(user->localPort);
        }
    }
    return hosts_[ObjectKey::Of(host.id())].take(held);
}

void TcpLocalPorts::forget(const Korbalux::RPC::RemoteId& host)
{
    if (!hosts_.empty()) {
        hosts_.erase(ObjectKey::Of(host));
    }
}

} // namespace sim
