// Peer bytes as a frame: header check, then the body and its decompression.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "rpc/Compression.h"
#include "rpc/MessageFraming.h"

using Korbalux::RPC::MessageProtocol::kHeaderBytes;
using Korbalux::RPC::MessageProtocol::kMaxReceivedFrameBytes;
using Korbalux::RPC::MessageProtocol::Message;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    try {
        Korbalux::RPC::Uncompress(bytes, bytes + size);
    } catch (const std::runtime_error&) {
    }
    if (size < kHeaderBytes) {
        return 0;
    }
    Message frame;
    frame.data.assign(bytes, kHeaderBytes);
    // Lengths the input cannot fill would only make each run allocate up to 100 MiB.
    if (frame.totalLength() > size && frame.totalLength() <= kMaxReceivedFrameBytes) {
        return 0;
    }
    if (frame.decode_header()) {
        frame.data.replace(kHeaderBytes, frame.data.size() - kHeaderBytes, bytes + kHeaderBytes,
                           frame.data.size() - kHeaderBytes);
        try {
            frame.decode_payload();
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
