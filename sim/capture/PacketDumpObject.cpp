#include "sim/capture/PacketDumpObject.h"

#include <algorithm>
#include <sstream>

#include "communication/Exceptions.h"

namespace sim {

PacketDumpObject::~PacketDumpObject() { stop(); }

void PacketDumpObject::start(const std::vector<Korbalux::RPC::RemoteId>& ports)
{
    stop();
    stream_.restart(static_cast<std::uint32_t>(snapshotLengthBytes));
    handedOutUpTo_ = 0;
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

std::string PacketDumpObject::part(long long offset, int maxLengthBytes)
{
    if (offset < stream_.keptFromOffset()) {
        std::ostringstream text;
        text << "PacketDump: offset " << offset << " was downloaded already; the recording holds its bytes from offset "
             << stream_.keptFromOffset() << " on";
        throw Korbalux::Communication::InvalidConfig(text.str());
    }
    if (offset > handedOutUpTo_) {
        // Asked ahead of a part that came back short: the client asks again
        // from that part's end, whose bytes must still be here.
        return {};
    }
    stream_.dropBefore(offset);
    const std::string_view rest = stream_.bytes();
    std::string part(rest.substr(0, std::min<std::size_t>(static_cast<std::size_t>(maxLengthBytes), rest.size())));
    handedOutUpTo_ = std::max(handedOutUpTo_, offset + static_cast<long long>(part.size()));
    return part;
}

} // namespace sim
