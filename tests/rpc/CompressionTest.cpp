/*
 * Sends byte strings through Compress and Uncompress, and compares Compress's output with streams
 * made by calling zlib directly, so that the level in effect shows in the bytes. The level comes
 * from an argument or from a CompressionLevelScope, which sets it for its own thread and puts the
 * earlier one back when it ends. The other tests pin the edges: empty input, data that is no
 * complete stream, and the size limit on output.
 */
#include "rpc/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rpc/WireLimits.h"

namespace Korbalux::RPC {
namespace {

std::string randomBytes(std::size_t size)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated; the cast
    // keeps the low byte of each generated number.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

// Returns the exception's text, or "no error" when the input was accepted, so that a comparison in
// the caller shows either outcome. Exceptions other than std::runtime_error pass through and fail
// the test.
std::string errorText(const std::string& input)
{
    try {
        Uncompress(input);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(CompressionTest, UncompressReturnsTheCompressedBytes)
{
    struct Row {
        const char* name;
        std::string input;
    };
    // A zlib stream carries a 2-byte header and a 4-byte checksum, so even "x" grows to more than
    // twice its size. The explicit length 4 keeps the zero bytes, at which a plain literal would
    // end.
    const Row rows[] = {
        {"one byte, whose stream is longer than twice the input", "x"},
        {"bytes including zeros", std::string("\0a\0b", 4)},
        {"highly compressible, output many times the input", std::string(1 << 20, '\0')},
        {"incompressible", randomBytes(50000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Uncompress(Compress(row.input)), row.input);
    }
}

// One thread's calls share a working buffer: a large result, one beyond what
// the thread keeps between calls, then small ones again, each comes back whole
// and alone, with nothing of an earlier call's bytes in it.
TEST(CompressionTest, CallsOneAfterAnotherOnOneThreadGiveEachItsOwnBytes)
{
    std::string large(6 << 20, 'a');
    for (std::size_t n = 0; n < large.size(); n += 4096) {
        // Puts a letter at the start of each 4096-byte block, cycling through 20 of them: offset
        // 4096 gets 'c', and offset 81920 gets 'b' again. Blocks lost or swapped would mostly show
        // up.
        large[n] = static_cast<char>('b' + n / 4096 % 20);
    }
    const std::string inputs[] = {
        "short",        randomBytes(300000), std::string(1 << 20, 'z'), large, "tiny", std::string(70000, 'q'),
        randomBytes(20)};
    // Everything is compressed before anything is checked, so each result must outlive the later
    // calls that reuse the buffer. The loop below then alternates both directions.
    std::vector<std::string> compressed;
    for (const std::string& input : inputs) {
        compressed.push_back(Compress(input, kFastestCompressionLevel));
    }
    for (std::size_t n = 0; n < compressed.size(); ++n) {
        SCOPED_TRACE("input " + std::to_string(n));
        EXPECT_EQ(Uncompress(compressed[n]), inputs[n]);
        EXPECT_EQ(Uncompress(Compress(inputs[n])), inputs[n]);
    }
}

TEST(CompressionTest, EveryLevelGivesBackTheSameBytes)
{
    const std::string inputs[] = {"x", std::string(1 << 20, '\0'), randomBytes(50000)};
    // In zlib, 0 stores the data without compressing it and 9 compresses hardest; the reader needs
    // no level, since every one yields a valid stream.
    for (const int level : {kDefaultCompressionLevel, kFastestCompressionLevel, 0, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        for (const std::string& input : inputs) {
            EXPECT_EQ(Uncompress(Compress(input, level)), input);
        }
    }
}

// Counter-like text that zlib's levels compress differently.
std::string recordLikeText()
{
    std::string text;
    for (int n = 0; n < 20000; ++n) {
        // For n = 13 this appends "counter 13=2944;", as 13 * 7919 = 102947 and the remainder by
        // 100003 is 2944. The largest product, about 158 million, fits an int.
        text += "counter " + std::to_string(n % 97) + "=" + std::to_string(n * 7919 % 100003) + ";";
    }
    return text;
}

std::string zlibStream(const std::string& input, int level)
{
    std::string stream(compressBound(input.size()), '\0');
    // Goes in as the room available, the worst case from compressBound, and comes out as the bytes
    // written, to which the string is then cut.
    uLongf length = stream.size();
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(input.data()),
                        input.size(), level),
              Z_OK);
    stream.resize(length);
    return stream;
}

TEST(CompressionTest, ALevelScopeChangesItsOwnThreadsLevelUntilItEnds)
{
    const std::string text = recordLikeText();
    const std::string byDefault = zlibStream(text, Z_DEFAULT_COMPRESSION);
    const std::string fastest = zlibStream(text, Z_BEST_SPEED);
    // If both levels gave equal bytes, the comparisons below could not tell which one was used, so
    // the test stops here.
    ASSERT_NE(byDefault, fastest) << "the text tells the levels apart";

    EXPECT_EQ(Compress(text), byDefault) << "zlib's default level unless a scope says otherwise";
    {
        const CompressionLevelScope outer(kFastestCompressionLevel);
        EXPECT_EQ(Compress(text), fastest);
        std::string onAnotherThread;
        // join() comes before the string is read, so there is no race on it. The scope of the
        // first thread is still open at that moment, yet the new thread compresses at the default
        // level.
        std::thread([&] { onAnotherThread = Compress(text); }).join();
        EXPECT_EQ(onAnotherThread, byDefault);
        {
            const CompressionLevelScope inner(9);
            EXPECT_EQ(Compress(text), zlibStream(text, 9));
        }
        EXPECT_EQ(Compress(text), fastest) << "the inner scope restored the outer one's level";
    }
    EXPECT_EQ(Compress(text), byDefault);
}

// Bytes relayed as they are: the input comes back as it is, never shorter,
// so a frame keeps it uncompressed; scopes inside keep that choice.
TEST(CompressionTest, TheUncompressedLevelGivesTheInputBackAndOutlastsScopesInside)
{
    const std::string text = recordLikeText();
    EXPECT_EQ(Compress(text, kUncompressedLevel), text);
    {
        const CompressionLevelScope uncompressed(kUncompressedLevel);
        EXPECT_EQ(CurrentCompressionLevel(), kUncompressedLevel);
        EXPECT_EQ(Compress(text), text);
        {
            // An inner scope normally replaces the outer level, but not when the outer one is
            // kUncompressedLevel: the text still comes back unchanged.
            const CompressionLevelScope fastest(kFastestCompressionLevel);
            EXPECT_EQ(Compress(text), text);
        }
        EXPECT_EQ(Compress(text), text);
    }
    EXPECT_EQ(CurrentCompressionLevel(), kDefaultCompressionLevel);
    EXPECT_EQ(Compress(text), zlibStream(text, Z_DEFAULT_COMPRESSION));
}

TEST(CompressionTest, EmptyInputIsNeitherCompressedNorUncompressed)
{
    // zlib's own stream for empty input is not empty, and an empty string is no complete stream,
    // so both directions handle this case apart from the rest.
    EXPECT_EQ(Compress(""), "");
    EXPECT_EQ(Uncompress(""), "");
}

TEST(CompressionTest, BytesThatAreNoCompleteStreamAreADataError)
{
    const std::string stream = Compress(std::string(5000, 'a'));
    EXPECT_EQ(errorText("not a zlib stream"), "Data error occurred during decompression.");
    // The first half of a valid stream starts correctly and simply ends too soon; it must give the
    // same error as plain garbage, not a shortened result.
    EXPECT_EQ(errorText(stream.substr(0, stream.size() / 2)), "Data error occurred during decompression.");
}

// A valid stream that decompresses to `size` bytes, made quickly: the fastest
// level over a repeated block (long back-references copy faster than runs of one byte).
std::string streamOfSize(std::size_t size)
{
    const std::string block = randomBytes(4096);
    std::string input;
    input.reserve(size);
    while (input.size() < size) {
        // The last block is cut to fit: a size of 10000 is made of 4096 + 4096 + 1808 bytes.
        input.append(block, 0, std::min(block.size(), size - input.size()));
    }
    std::string stream(compressBound(size), '\0');
    uLongf length = stream.size();
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(input.data()),
                        size, Z_BEST_SPEED),
              Z_OK);
    stream.resize(length);
    return stream;
}

TEST(CompressionTest, UncompressStopsAtTheUncompressedLimit)
{
    // The limit itself is still allowed, and one byte more is refused.
    EXPECT_EQ(Uncompress(streamOfSize(kMaxUncompressedBytes)).size(), kMaxUncompressedBytes);
    EXPECT_THROW(Uncompress(streamOfSize(kMaxUncompressedBytes + 1)), std::runtime_error);
}

} // namespace
} // namespace Korbalux::RPC
