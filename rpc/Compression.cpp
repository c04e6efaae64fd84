#include "rpc/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "rpc/WireLimits.h"

static_assert(Korbalux::RPC::kDefaultCompressionLevel == Z_DEFAULT_COMPRESSION);
static_assert(Korbalux::RPC::kFastestCompressionLevel == Z_BEST_SPEED);

namespace Korbalux::RPC {

namespace {

thread_local int threadCompressionLevel = kDefaultCompressionLevel;

} // namespace

CompressionLevelScope::CompressionLevelScope(int level) : previous_(threadCompressionLevel)
{
    threadCompressionLevel = level;
}

CompressionLevelScope::~CompressionLevelScope() { threadCompressionLevel = previous_; }

std::string Compress(const std::string& input) { return Compress(input, threadCompressionLevel); }

std::string Compress(const std::string& input, int level)
{
    if (input.empty()) {
        return {};
    }
    // compressBound is enough for any input, and the buffer is left
    // uninitialised: a reply of megabytes compresses to a small fraction of
    // them, and filling (and faulting in) pages deflate never writes cost more
    // than the compression of highly repetitive records itself.
    uLongf length = compressBound(static_cast<uLong>(input.size()));
    const std::unique_ptr<Bytef[]> output = std::make_unique_for_overwrite<Bytef[]>(length);
    const int result =
        compress2(output.get(), &length, reinterpret_cast<const Bytef*>(input.data()), input.size(), level);
    switch (result) {
    case Z_OK:
        return std::string(reinterpret_cast<const char*>(output.get()), length);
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

    std::string output(std::min(2 * inputLength, kMaxUncompressedBytes), '\0');
    std::size_t produced = 0;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        result = inflate(&stream, Z_NO_FLUSH);
        produced = output.size() - stream.avail_out;
        if (result == Z_STREAM_END) {
            output.resize(produced);
            return output;
        }
        if (result == Z_OK || result == Z_BUF_ERROR) {
            if (stream.avail_out != 0) {
                // All input consumed and the stream has not ended: truncated.
                throw std::runtime_error("Data error occurred during decompression.");
            }
            if (output.size() >= kMaxUncompressedBytes) {
                throw std::runtime_error("Decompressed data exceeds the limit of " +
                                         std::to_string(kMaxUncompressedBytes) + " bytes.");
            }
            output.resize(std::min(2 * output.size(), kMaxUncompressedBytes));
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
