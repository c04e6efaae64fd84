#include "sim/tcp/TcpLocalPorts.h"

#include <optional>
#include <string>

#include "communication/Exceptions.h"
#include "sim/Refusal.h"
#include "sim/tcp/TcpListener.h"

namespace sim {

namespace {

// Whether the port a stopped listener is set to counts as held.
enum class StoppedListeners { Count, Skip };

// The port `child` holds on its host: a connection user's local port, a
// running listener's (a stopped one's as `stopped` says); none for any other
// child.
std::optional<std::int32_t> HeldBy(const SimObject& child, StoppedListeners stopped)
{
    if (const auto* user = dynamic_cast<const TcpLocalPort*>(&child)) {
        return user->localPort;
    }
    if (const auto* listener = dynamic_cast<const TcpListener*>(&child);
        listener != nullptr && (listener->running || stopped == StoppedListeners::Count)) {
        return listener->listenPort;
    }
    return std::nullopt;
}

} // namespace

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
    for (const Korbalux::RPC::RemoteId& id : host.children()) {
        if (const SimObject* child = objects.find<SimObject>(id)) {
            // A stopped server's port stays free for when it starts.
            if (const std::optional<std::int32_t> port = HeldBy(*child, StoppedListeners::Count)) {
                held.insert(*port);
            }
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

void RequireFreeTcpPort(const ObjectTable& objects, const SimObject& user, std::int32_t port)
{
    for (const Korbalux::RPC::RemoteId& id : objects.get<SimObject>(*user.parent()).children()) {
        const SimObject* other = objects.find<SimObject>(id);
        if (other != nullptr && other != &user && HeldBy(*other, StoppedListeners::Skip) == port) {
            throw Refusal<Korbalux::Communication::PortNumberAlreadyUsed>(port);
        }
    }
}

} // namespace sim
