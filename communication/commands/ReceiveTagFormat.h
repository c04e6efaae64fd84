#pragma once

// The tag format as a receive analyser reports it. Unlike the plain record's
// reader, which keeps a zeroed record for a tag type it does not know (a time
// stamp of format 0, indistinguishable from a real one), this reader refuses
// such a reply, so the caller gets a decode error instead of a wrong setting.
//
// Wire form: LIST[INT32 type, INT32 format], as packet::TagFormat.

#include <stdexcept>
#include <string>
#include <tuple>

#include "communication/FrameTagRecords.h"
#include "rpc/CompositePacking.h"

namespace packet {

struct ReceiveTagFormat : TagFormat {
    ReceiveTagFormat() = default;
    ReceiveTagFormat(const TagFormat& format) : TagFormat(format) {}
};

// Throws std::logic_error "Invalid tag format" for a type other than 0 or 1.
inline Korbalux::RPC::RecursiveAttribute Pack(const ReceiveTagFormat& format)
{
    return Pack(static_cast<const TagFormat&>(format));
}

// Throws std::runtime_error naming the type when it is neither 0 nor 1;
// `out` is then unchanged.
inline void Unpack(const Korbalux::RPC::RecursiveAttribute& in, ReceiveTagFormat& out)
{
    std::tuple<int, int> read(0, 0);
    Korbalux::RPC::Unpack(in, read);
    const int type = std::get<0>(read);
    if (type != TimeStamp && type != SequenceNumber) {
        throw std::runtime_error("unknown tag type " + std::to_string(type));
    }
    out.type = static_cast<TagType>(type);
    out.format = std::get<1>(read);
}

} // namespace packet
