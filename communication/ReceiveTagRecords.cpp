/*
 * Packs a received tag format by the plain TagFormat rules, but reads it as a pair of integers,
 * type first, so that the type can be checked before it becomes a TagType.
 */
#include "communication/ReceiveTagRecords.h"

#include <stdexcept>
#include <string>
#include <tuple>

#include "rpc/CompositePacking.h"

namespace packet {

Korbalux::RPC::RecursiveAttribute Pack(ReceivedTagFormat received) { return Pack(received.format); }

void Unpack(const Korbalux::RPC::RecursiveAttribute& in, ReceivedTagFormat& out)
{
    // Read into locals first: out is assigned only after the last step that can throw.
    std::tuple<int, int> read(0, 0);
    Korbalux::RPC::Unpack(in, read);
    const int type = std::get<0>(read);
    if (type != TimeStamp && type != SequenceNumber) {
        throw std::invalid_argument("Unknown tag type " + std::to_string(type));
    }
    out.format.type = static_cast<TagType>(type);
    out.format.format = std::get<1>(read);
}

} // namespace packet
