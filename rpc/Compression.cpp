#include "rpc/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "rpc/WireLimits.h"

static_assert(Korbalux::RPC::kDefaultCompressionLevel == Z_DEFAULT_COMPRESSION);
static_assert(Korbalux::RPC::kFastestCompressionLevel == Z_BEST_SPEED);

namespace Korbalux::RPC {

namespace {

thread_local int threadCompressionLevel = kDefaultCompressionLevel;

// Where an inflate starts when the input is short.
constexpr std::size_t kFirstInflateBytes = 64 * 1024;
// A thread keeps its scratch between calls up to this size; a larger one (a
// rare reply of tens of megabytes) is given back when the call ends.
constexpr std::size_t kKeptScratchBytes = 4 * 1024 * 1024;

// One thread's working buffer for compressing and inflating, reused by every
// call on that thread. Not reentrant: one per call, never nested.
class ScratchBuffer {
public:
    explicit ScratchBuffer(std::size_t bytes)
    {
        if (Kept().capacity < bytes) {
            Kept() = Storage{std::make_unique_for_overwrite<Bytef[]>(bytes), bytes};
        }
        size_ = bytes;
    }
    ~ScratchBuffer()
    {
        if (Kept().capacity > kKeptScratchBytes) {
            Kept() = Storage{};
        }
    }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    Bytef* data() const { return Kept().bytes.get(); }
    std::size_t size() const { return size_; }

    // Grows to `bytes`, keeping the first `used` bytes.
    void grow(std::size_t bytes, std::size_t used)
    {
        if (Kept().capacity < bytes) {
            Storage larger{std::make_unique_for_overwrite<Bytef[]>(bytes), bytes};
            std::memcpy(larger.bytes.get(), Kept().bytes.get(), used);
            Kept() = std::move(larger);
        }
        size_ = bytes;
    }

private:
    struct Storage {
        std::unique_ptr<Bytef[]> bytes;
        std::size_t capacity = 0;
    };
    static Storage& Kept()
    {
        thread_local Storage storage;
        return storage;
    }

    std::size_t size_ = 0;
};

} // namespace

CompressionLevelScope::CompressionLevelScope(int level) : previous_(threadCompressionLevel)
{
    if (threadCompressionLevel != kUncompressedLevel) {
        threadCompressionLevel = level;
    }
}

int CurrentCompressionLevel() { return threadCompressionLevel; }

CompressionLevelScope::~CompressionLevelScope() { threadCompressionLevel = previous_; }

std::string Compress(const std::string& input) { return Compress(input, threadCompressionLevel); }

std::string Compress(const std::string& input, int level)
{
    if (input.empty()) {
        return {};
    }
    if (level == kUncompressedLevel) {
        return input;
    }
    // compressBound is enough for any input. The buffer is the thread's
    // scratch, kept from one call to the next: a reply of megabytes compresses
    // to a small fraction of them, and fresh pages for every call (faulted in
    // and zeroed by the system) cost as much as compressing repetitive records.
    uLongf length = compressBound(static_cast<uLong>(input.size()));
    ScratchBuffer scratch(length);
    const int result =
        compress2(scratch.data(), &length, reinterpret_cast<const Bytef*>(input.data()), input.size(), level);
    switch (result) {
    case Z_OK:
        return std::string(reinterpret_cast<const char*>(scratch.data()), length);
    case Z_MEM_ERROR:
        throw std::runtime_error("Memory error occurred during compression.");
    case Z_STREAM_ERROR:
        throw std::runtime_error("Compression failed due to invalid level parameter.");
    default:
        throw std::runtime_error("Unknown error occurred during compression. Error code: " + std::to_string(result));
    }
}

std::string Uncompress(const char* begin, const char* end)
{
    if (begin == end) {
        return {};
    }
    const auto inputLength = static_cast<std::size_t>(end - begin);
    if (inputLength > std::numeric_limits<uInt>::max()) {
        // No stream this long decompresses to less than the cap.
        throw std::runtime_error("Decompressed data exceeds the limit of " + std::to_string(kMaxUncompressedBytes) +
                                 " bytes.");
    }

    // One streaming pass that grows the output as needed: the result of a
    // 1000:1 stream is reached without decompressing it again for every doubling,
    // and the growth stops at the cap.
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(begin));
    stream.avail_in = static_cast<uInt>(inputLength);
    int result = inflateInit(&stream);
    if (result != Z_OK) {
        throw std::runtime_error(result == Z_MEM_ERROR ? "Memory error occurred during decompression."
                                                       : "Unknown error occurred during decompression. Error code: " +
                                                             std::to_string(result));
    }
    struct End {
        z_stream& stream;
        ~End() { inflateEnd(&stream); }
    } guard{stream};

    // Inflated into the thread's scratch, grown by doubling up to the cap, and
    // copied out once: the result of a 1000:1 stream is reached without
    // zero-filling and copying every intermediate size, and without fresh
    // pages for each of them.
    ScratchBuffer scratch(std::min(std::max(4 * inputLength, kFirstInflateBytes), kMaxUncompressedBytes));
    std::size_t produced = 0;
    for (;;) {
        stream.next_out = scratch.data() + produced;
        stream.avail_out = static_cast<uInt>(scratch.size() - produced);
        result = inflate(&stream, Z_NO_FLUSH);
        produced = scratch.size() - stream.avail_out;
        if (result == Z_STREAM_END) {
            return std::string(reinterpret_cast<const char*>(scratch.data()), produced);
        }
        if (result == Z_OK || result == Z_BUF_ERROR) {
            if (stream.avail_out != 0) {
                // All input consumed and the stream has not ended: truncated.
                throw std::runtime_error("Data error occurred during decompression.");
            }
            if (scratch.size() >= kMaxUncompressedBytes) {
                throw std::runtime_error("Decompressed data exceeds the limit of " +
                                         std::to_string(kMaxUncompressedBytes) + " bytes.");
            }
            scratch.grow(std::min(2 * scratch.size(), kMaxUncompressedBytes), produced);
            continue;
        }
        switch (result) {
        case Z_MEM_ERROR:
            throw std::runtime_error("Memory error occurred during decompression.");
        case Z_DATA_ERROR:
        case Z_NEED_DICT:
            throw std::runtime_error("Data error occurred during decompression.");
        default:
            throw std::runtime_error("Unknown error occurred during decompression. Error code: " +
                                     std::to_string(result));
        }
    }
}

std::string Uncompress(const std::string& input) { return Uncompress(input.data(), input.data() + input.size()); }

} // namespace Korbalux::RPC
