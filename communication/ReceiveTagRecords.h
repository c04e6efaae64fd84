#pragma once

// The tag format as a receive analyser reports it ("OutOfSequence.GetTagFormat",
// "Latency.Basic.GetTagFormat", ...). Its wire form is TagFormat's
// (communication/FrameTagRecords.h), but its reader is strict: a tag type other
// than 0 or 1 means the server's reply cannot be understood, so it is refused
// (std::invalid_argument, which the client reports as a malformed reply) instead
// of reading as a time stamp of format 0.

#include "communication/FrameTagRecords.h"
#include "rpc/RecursiveAttribute.h"

namespace packet {

struct ReceivedTagFormat {
    TagFormat format;

    friend bool operator==(const ReceivedTagFormat&, const ReceivedTagFormat&) = default;
};

// Throws std::logic_error "Invalid tag format" for a type other than 0 or 1.
Korbalux::RPC::RecursiveAttribute Pack(ReceivedTagFormat received);
// std::invalid_argument naming the type for a type other than 0 or 1; the
// target is unchanged on every failure.
void Unpack(const Korbalux::RPC::RecursiveAttribute& in, ReceivedTagFormat& out);

} // namespace packet
