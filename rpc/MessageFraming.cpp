/*
 * Builds and checks frames held in one string: a 12-byte header, then the payload. A sender gets a
 * finished frame from the payload constructor. A receiver fills the header bytes, has them
 * checked, brings in the rest of the frame and then calls decode_payload. The accessors read
 * straight from the header bytes, so they work only while the header is still in data.
 */
#include "rpc/MessageFraming.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "common/Logger.h"
#include "rpc/Compression.h"

namespace Korbalux::RPC::MessageProtocol {

namespace {

constexpr std::size_t kFlagsOffset = 1;
constexpr std::size_t kOptionsOffset = 2;
constexpr std::size_t kIdOffset = 4;
constexpr std::size_t kLengthOffset = 8;

// Each byte goes through unsigned char because plain char may be signed: 0x80 would otherwise
// widen to 0xFFFFFF80 and spill into the higher bytes. The bytes 00 00 01 0C give 268.
std::uint32_t readBigEndian32(const std::string& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 3]));
}

// Overwrites four bytes in place without growing the string, which must already reach offset + 4.
void writeBigEndian32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = static_cast<char>(value >> 24);
    bytes[offset + 1] = static_cast<char>(value >> 16);
    bytes[offset + 2] = static_cast<char>(value >> 8);
    bytes[offset + 3] = static_cast<char>(value);
}

void logError(const std::string& text)
{
    if (Logging::Detail::IsAllowed(Logging::ERROR)) {
        Logging::Detail::LogHelper helper(Logging::ERROR);
        helper.ss() << text;
    }
}

} // namespace

Message::Message() : data(kHeaderBytes, '\0') {}

Message::Message(std::string payload)
{
    std::uint8_t flags = 0;
    if (payload.size() > kLargestUncompressedPayloadBytes) {
        std::string compressed = Compress(payload);
        // Incompressible data stays as it is: one attempt, no growth on the wire.
        if (compressed.size() < payload.size()) {
            payload = std::move(compressed);
            flags = kFlagCompressed;
        }
    }
    if (payload.size() > kMaxSentPayloadBytes) {
        throw std::runtime_error("Message is too long: " + std::to_string(payload.size()));
    }

    data.reserve(kHeaderBytes + payload.size());
    // The zero fill also sets the two option bytes, which check_header requires to be zero.
    data.assign(kHeaderBytes, '\0');
    data.append(payload);
    data[0] = static_cast<char>(kVersion);
    data[kFlagsOffset] = static_cast<char>(flags);
    writeBigEndian32(data, kIdOffset, get_unique_id());
    // The cast loses nothing: the check above caps the frame at 104857588 + 12 = 104857600 bytes.
    writeBigEndian32(data, kLengthOffset, static_cast<std::uint32_t>(data.size()));
}

// The fixed step wins below 64 KiB, doubling above it. With a total of 1000000, 20000 filled bytes
// give 85536, 100000 give 200000, and 600000 give 1000000 because 1200000 is cut to the total.
std::size_t NextFrameBufferBytes(std::size_t filled, std::size_t total)
{
    return std::min(std::max(filled * 2, filled + kFrameBufferGrowthBytes), total);
}

bool Message::decode_header()
{
    if (!check_header()) {
        return false;
    }
    data.resize(totalLength());
    return true;
}

bool Message::check_header() const
{
    // Has to come first, because the checks below index up to byte 11.
    if (data.size() < kHeaderBytes) {
        logError("RPC Error: incomplete message header of " + std::to_string(data.size()) + " bytes");
        return false;
    }
    const auto version = static_cast<unsigned char>(data[0]);
    if (version != kVersion) {
        logError("RPC Error: unsupported version: " + std::to_string(version));
        return false;
    }
    if (data[kOptionsOffset] != 0 || data[kOptionsOffset + 1] != 0) {
        logError("RPC Error: Unsupported Message options detected.");
        return false;
    }
    const std::uint32_t total = totalLength();
    if (total > kMaxReceivedFrameBytes) {
        logError("RPC Error: Message exceeds maximum allowed length " + std::to_string(total) + "/" +
                 std::to_string(kMaxSentPayloadBytes));
        return false;
    }
    // A length that does not even cover the header would make the body length
    // negative; refuse it like the other header faults.
    if (total < kHeaderBytes) {
        logError("RPC Error: Message length " + std::to_string(total) + " is shorter than its header");
        return false;
    }
    return true;
}

void Message::decode_payload()
{
    if (!isCompressed()) {
        return;
    }
    // Goes into a separate string, so data is still whole if Uncompress throws.
    std::string payload = Uncompress(data.data() + kHeaderBytes, data.data() + data.size());
    data.resize(kHeaderBytes);
    data.append(payload);
    // Clears bit 0 alone: 0x81 becomes 0x80. A second call then returns early instead of
    // decompressing plain bytes.
    data[kFlagsOffset] = static_cast<char>(flags() & ~kFlagCompressed);
}

std::uint32_t Message::get_unique_id()
{
    static std::atomic<std::uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t Message::id() const { return readBigEndian32(data, kIdOffset); }

void Message::setId(std::uint32_t id) { writeBigEndian32(data, kIdOffset, id); }

std::uint8_t Message::flags() const { return static_cast<std::uint8_t>(data[kFlagsOffset]); }

bool Message::isCompressed() const { return (flags() & kFlagCompressed) != 0; }

std::uint32_t Message::totalLength() const { return readBigEndian32(data, kLengthOffset); }

// substr throws std::out_of_range when data is shorter than the header.
std::string_view Message::payload() const { return std::string_view(data).substr(kHeaderBytes); }

} // namespace Korbalux::RPC::MessageProtocol
