#pragma once

// The frame of one message on a connection: a 12-byte header followed by the
// payload, in one contiguous byte string.
//
// Header (multi-byte fields big-endian, unsigned):
//   offset 0  version       1
//   offset 1  flags         bit 0: payload is zlib-compressed; other bits ignored
//   offset 2  options (2)   0
//   offset 4  message id (4)
//   offset 8  total length (4), header included
//
// The framing layer treats the payload as opaque bytes; the connections alone do
// socket input and output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Korbalux::RPC::MessageProtocol {

inline constexpr std::size_t kHeaderBytes = 12;
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::uint8_t kFlagCompressed = 0x01;

// Payloads up to this size are framed as they are: zlib would gain little and
// cost a pass over every small request.
inline constexpr std::size_t kLargestUncompressedPayloadBytes = 9999;

// A writer refuses longer payloads (measured after compression) so that the
// frame stays within what a reader accepts.
inline constexpr std::size_t kMaxSentPayloadBytes = 104857588; // 100 MiB - header

// A reader refuses a frame whose total length exceeds this.
inline constexpr std::uint32_t kMaxReceivedFrameBytes = 104857600; // 100 MiB

// The connections never size a frame's buffer after the length its header claims:
// a header costs a peer 12 bytes and could otherwise pin kMaxReceivedFrameBytes
// per connection. The buffer grows as the body arrives instead, first by this
// step, then doubling, so a large frame still takes few reads and reallocations.
inline constexpr std::size_t kFrameBufferGrowthBytes = 64 * 1024;

// The size to give a frame buffer that holds the first `filled` bytes of a frame
// of `total` bytes, before reading more of it: at most twice what arrived (or
// filled + kFrameBufferGrowthBytes when that is more), never beyond `total`.
std::size_t NextFrameBufferBytes(std::size_t filled, std::size_t total);

// One frame. Plain value type; copies are independent.
class Message {
public:
    // Receiving side: a 12-byte buffer for the header, to be filled by the reader.
    // Draws no message id.
    Message();

    // Sending side: a complete frame for the uncompressed payload. A payload longer
    // than kLargestUncompressedPayloadBytes is compressed when that makes it
    // strictly shorter. Draws a message id (get_unique_id) after the length check.
    // Throws std::runtime_error "Message is too long: <n>" when the payload
    // exceeds kMaxSentPayloadBytes, and whatever Compress throws.
    explicit Message(std::string payload);

    // Validates the 12 header bytes already in `data` (version, options, total
    // length between kHeaderBytes and kMaxReceivedFrameBytes). On success resizes
    // `data` to the total length, keeping the header, so that the caller reads the
    // rest of the frame into data after offset 12; returns true. On failure logs
    // at ERROR and returns false without changing `data`.
    bool decode_header();

    // The same checks and logging as decode_header, leaving `data` as it is: for
    // readers that grow the buffer as the body arrives (NextFrameBufferBytes).
    bool check_header() const;

    // After the whole frame was read: replaces a compressed payload by its
    // decompression and clears the flag; the total-length field stays as received.
    // Throws what Uncompress throws; the frame is unchanged then.
    void decode_payload();

    // The next id of the one process-wide counter (atomic; wraps to 0).
    static std::uint32_t get_unique_id();

    std::uint32_t id() const;
    // The server answers with the id of the request.
    void setId(std::uint32_t id);
    std::uint8_t flags() const;
    bool isCompressed() const;
    std::uint32_t totalLength() const;
    // The bytes after the header; valid until `data` changes.
    std::string_view payload() const;

    // Header and payload, header first.
    std::string data;
};

} // namespace Korbalux::RPC::MessageProtocol
