#include "communication/FrameTagRecords.h"

#include <stdexcept>
#include <tuple>

#include "rpc/CompositePacking.h"

namespace packet {

Korbalux::RPC::RecursiveAttribute Pack(TagFormat format)
{
    if (static_cast<std::uint32_t>(format.type) > SequenceNumber) {
        throw std::logic_error("Invalid tag format");
    }
    return Korbalux::RPC::Pack(std::tuple<TagType, int>(format.type, format.format));
}

Korbalux::RPC::RecursiveAttribute Pack(TagMetrics metrics)
{
    // The wire has no unsigned 32-bit kind: the bit pattern travels as INT32.
    return Korbalux::RPC::Pack(
        std::tuple<int, int>(static_cast<int>(metrics.length), static_cast<int>(metrics.alignment)));
}

void Unpack(const Korbalux::RPC::RecursiveAttribute& in, TagFormat& out)
{
    // Read as a plain number: read as a TagType, a type it does not list would
    // be refused instead of leaving the record.
    std::tuple<int, int> read(TimeStamp, 0);
    Korbalux::RPC::Unpack(in, read);
    const auto type = static_cast<TagType>(std::get<0>(read));
    if (type == TimeStamp || type == SequenceNumber) {
        out.type = type;
        out.format = std::get<1>(read);
    }
}

void Unpack(const Korbalux::RPC::RecursiveAttribute& in, TagMetrics& out)
{
    std::tuple<int, int> read(0, 0);
    Korbalux::RPC::Unpack(in, read);
    out.length = static_cast<std::uint32_t>(std::get<0>(read));
    out.alignment = static_cast<std::uint32_t>(std::get<1>(read));
}

} // namespace packet
