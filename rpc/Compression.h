#pragma once

// zlib compression of frame payloads (the format of compress2, RFC 1950).
// No state: safe to call from any thread.

#include <string>

namespace Korbalux::RPC {

// The default-level compression of `input`; an empty input gives an empty text.
// Throws std::runtime_error for a zlib failure, std::bad_alloc.
std::string Compress(const std::string& input);

// The decompressed bytes of one complete zlib stream; an empty range gives an
// empty text. Throws std::runtime_error for bytes that are not a zlib stream
// ("Data error occurred during decompression."), for a result larger than
// kMaxUncompressedBytes (rpc/WireLimits.h), and for other zlib failures.
std::string Uncompress(const char* begin, const char* end);
std::string Uncompress(const std::string& input);

}  // namespace Korbalux::RPC
