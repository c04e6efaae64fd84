/*
 * Turns frames into a pcap file: the constructor writes the 24-byte file header, each write adds a
 * 16-byte record header and the frame's bytes, and close ends the file. The precision given at
 * construction decides both the header's magic number and the unit of every record's fraction, so
 * the two agree throughout a file.
 */
#include "api/capture/PCAPWriter.h"

#include <algorithm>
#include <array>

namespace API::Detail {

namespace {

constexpr std::uint32_t MicrosecondMagic = 0xA1B2C3D4;
constexpr std::uint32_t NanosecondMagic = 0xA1B23C4D;
constexpr std::uint32_t LinkTypeEthernet = 1;
constexpr std::int64_t NanosecondsPerSecond = 1000000000;

// pcap files are read in the writer's byte order; this one always writes
// little-endian so that the same frames give the same file on every host.
template <std::size_t N>
void PutLittleEndian(std::array<std::uint8_t, N>& out, std::size_t offset, std::uint32_t value, int widthBytes)
{
    // Lowest byte first: 0x0102 with a width of 2 is stored as 02 01.
    for (int i = 0; i < widthBytes; ++i) {
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

PCAPWriter::PCAPWriter(const std::string& fileName, PCAPPrecision precision) : precision_(precision), file_(fileName)
{
    std::array<std::uint8_t, 24> header{};
    PutLittleEndian(header, 0, precision_ == PCAPPrecision::Nanoseconds ? NanosecondMagic : MicrosecondMagic, 4);
    PutLittleEndian(header, 4, 2, 2);                 // major version
    PutLittleEndian(header, 6, 4, 2);                 // minor version
    PutLittleEndian(header, 8, 0, 4);                 // time-zone correction
    PutLittleEndian(header, 12, 0, 4);                // time-stamp accuracy
    PutLittleEndian(header, 16, MaxCapturedBytes, 4); // snapshot length
    PutLittleEndian(header, 20, LinkTypeEthernet, 4);
    file_.write(header.data(), header.size());
}

void PCAPWriter::write(std::int64_t timestampNs, const std::uint8_t* data, std::uint32_t lengthBytes)
{
    // For example, 1500000123 ns is second 1 with remainder 500000123, stored whole for
    // nanoseconds or as 500000 for microseconds, the rest being dropped, not rounded.
    const std::int64_t remainderNs = timestampNs % NanosecondsPerSecond;
    const std::int64_t fraction = precision_ == PCAPPrecision::Nanoseconds ? remainderNs : remainderNs / 1000;
    // A longer frame is cut to the snapshot length in the file header; the record holds both
    // lengths, so readers can tell.
    const std::uint32_t capturedBytes = std::min(lengthBytes, MaxCapturedBytes);

    std::array<std::uint8_t, 16> record{};
    PutLittleEndian(record, 0, static_cast<std::uint32_t>(timestampNs / NanosecondsPerSecond), 4);
    PutLittleEndian(record, 4, static_cast<std::uint32_t>(fraction), 4);
    PutLittleEndian(record, 8, capturedBytes, 4);
    PutLittleEndian(record, 12, lengthBytes, 4);
    file_.write(record.data(), record.size());
    file_.write(data, capturedBytes);
}

void PCAPWriter::close() { file_.close(); }

} // namespace API::Detail
