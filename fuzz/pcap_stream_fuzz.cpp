// A packet dump's parts as a download receives them: a pcap byte stream in
// pieces of any size, followed for where its last whole record ends. Byte 0 sets
// the piece size (1 to 256), the rest is the stream. Wherever it is cut, the
// stream must give the same ends as when it comes whole; no end lies past the
// bytes seen or past the limit asked for, ends only grow, and forgetting the
// ends a file already holds changes no answer past them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "api/capture/PcapRecordBoundary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = std::size_t{data[0]} + 1;
    const char* stream = reinterpret_cast<const char*>(data) + 1;
    const long long streamBytes = static_cast<long long>(size - 1);

    API::Detail::PcapRecordBoundary whole;
    whole.feed(stream, size - 1);

    API::Detail::PcapRecordBoundary pieces;
    long long seen = 0;
    long long confirmed = 0;
    long long wholeBytes = 0;
    while (seen < streamBytes) {
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(piece, streamBytes - seen));
        pieces.feed(stream + seen, n);
        seen += static_cast<long long>(n);
        // As a download asks after each part: the bytes that reached its file,
        // here half a piece behind.
        const long long limit = std::max<long long>(seen - static_cast<long long>(piece / 2), confirmed);
        const long long within = pieces.wholeBytesWithin(limit);
        if (pieces.wholeBytes() > seen || pieces.wholeBytes() < wholeBytes || within > limit || within < confirmed ||
            within > pieces.wholeBytes() || pieces.partialBytes() != seen - pieces.wholeBytes()) {
            std::abort();
        }
        // What reached the file is forgotten; what lies past it still counts.
        pieces.forget(limit);
        if (pieces.wholeBytesWithin(limit) != within || pieces.wholeBytesWithin(seen) != pieces.wholeBytes()) {
            std::abort();
        }
        wholeBytes = pieces.wholeBytes();
        confirmed = within;
    }
    if (pieces.wholeBytes() != whole.wholeBytes() ||
        pieces.wholeBytesWithin(streamBytes) != whole.wholeBytesWithin(streamBytes)) {
        std::abort();
    }
    return 0;
}
