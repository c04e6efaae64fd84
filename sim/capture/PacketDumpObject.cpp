#include "sim/capture/PacketDumpObject.h"

#include <algorithm>

namespace sim {

PacketDumpObject::~PacketDumpObject() { stop(); }

void PacketDumpObject::start(const std::vector<Korbalux::RPC::RemoteId>& ports)
{
    stop();
    stream_.restart(static_cast<std::uint32_t>(snapshotLengthBytes));
    for (const Korbalux::RPC::RemoteId& port : ports) {
        subscriptions_.push_back(traffic_.subscribeArrivals(
            port, [this](const Arrival& arrival) { stream_.append(arrival.arrivalNs, arrival.bytes); }));
    }
}

void PacketDumpObject::stop()
{
    // A port that went took its subscription with it; ending it again is harmless.
    for (std::uint64_t subscription : subscriptions_) {
        traffic_.unsubscribeArrivals(subscription);
    }
    subscriptions_.clear();
}

std::string PacketDumpObject::part(long long offset, int maxLengthBytes) const
{
    const std::string& bytes = stream_.bytes();
    if (offset >= static_cast<long long>(bytes.size())) {
        return {};
    }
    const auto start = static_cast<std::size_t>(offset);
    return bytes.substr(start, std::min<std::size_t>(static_cast<std::size_t>(maxLengthBytes), bytes.size() - start));
}

} // namespace sim
