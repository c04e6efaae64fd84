/*
 * Records the frames of a set of ports into a pcap stream and hands it out in parts, dropping what
 * the client has moved past. Stopping ends the subscription but keeps the stream; starting
 * replaces it.
 */
#include "sim/capture/PacketDumpObject.h"

#include <algorithm>
#include <sstream>

#include "communication/Exceptions.h"

namespace sim {

PacketDumpObject::~PacketDumpObject() { stop(); }

void PacketDumpObject::start(const std::vector<Korbalux::RPC::RemoteId>& ports)
{
    // Must come first: the new subscription overwrites watcher_, and the old callback would go on
    // appending to the new stream.
    stop();
    stream_.restart(static_cast<std::uint32_t>(snapshotLengthBytes));
    handedOutUpTo_ = 0;
    watcher_ = traffic_.watchFrames(ports, {.received = true, .sent = true},
                                    [this](const TappedFrame& frame) { stream_.append(frame.atNs, *frame.bytes); });
}

void PacketDumpObject::stop()
{
    if (watcher_) {
        traffic_.unwatchFrames(*watcher_);
        watcher_.reset();
    }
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
    // Afterwards the held bytes begin exactly at the offset. The view is taken after this, as
    // dropping may move the buffer.
    stream_.dropBefore(offset);
    const std::string_view rest = stream_.bytes();
    std::string part(rest.substr(0, std::min<std::size_t>(static_cast<std::size_t>(maxLengthBytes), rest.size())));
    // Asking again for 100 bytes at 600 after 1000 were handed out must leave 1000, or a request
    // at 1000 would come back empty.
    handedOutUpTo_ = std::max(handedOutUpTo_, offset + static_cast<long long>(part.size()));
    return part;
}

} // namespace sim
