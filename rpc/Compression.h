#pragma once

// zlib compression of frame payloads (the format of compress2, RFC 1950).
// Safe to call from any thread: the only state is each thread's own working
// buffer, kept between its calls (up to a few megabytes) so that large
// payloads do not fault in fresh pages every time.

#include <string>

namespace Korbalux::RPC {

// zlib's levels: its default (level 6) and its fastest. Any level's stream
// decompresses to the same bytes; they differ in speed and size.
inline constexpr int kDefaultCompressionLevel = -1;
inline constexpr int kFastestCompressionLevel = 1;
// No compression, for payloads of bytes relayed as they are (which mostly do
// not compress, and cost zlib's slowest work to find out): Compress gives the
// input back unchanged, not shorter, so that a frame keeps it uncompressed
// without running zlib. A scope inside one at this level keeps it: the choice
// is about the bytes, made by whoever knows them.
inline constexpr int kUncompressedLevel = -2;

// The compression of `input` at the calling thread's level (the default, unless
// a CompressionLevelScope says otherwise); an empty input gives an empty text.
// Throws std::runtime_error for a zlib failure, std::bad_alloc.
std::string Compress(const std::string& input);
// The same at `level`: kDefaultCompressionLevel or 0 (stored) to 9, or
// kUncompressedLevel (the input itself).
std::string Compress(const std::string& input, int level);

// The calling thread's level now: what Compress(input) uses.
int CurrentCompressionLevel();

// While it lives, Compress(input) on the thread that made it uses `level`, so
// that a server can choose how its own replies are compressed where it builds
// them (frames are compressed as they are made), and a client how its requests
// are (the client builds a request's frame at the level of the thread that
// sent it). Scopes nest: each restores the level that was in force before it;
// inside a kUncompressedLevel scope the level stays kUncompressedLevel. Lives
// and dies on one thread.
class CompressionLevelScope {
public:
    explicit CompressionLevelScope(int level);
    ~CompressionLevelScope();
    CompressionLevelScope(const CompressionLevelScope&) = delete;
    CompressionLevelScope& operator=(const CompressionLevelScope&) = delete;

private:
    int previous_;
};

// The decompressed bytes of one complete zlib stream; an empty range gives an
// empty text. Throws std::runtime_error for bytes that are not a zlib stream
// ("Data error occurred during decompression."), for a result larger than
// kMaxUncompressedBytes (rpc/WireLimits.h), and for other zlib failures.
std::string Uncompress(const char* begin, const char* end);
std::string Uncompress(const std::string& input);

} // namespace Korbalux::RPC
