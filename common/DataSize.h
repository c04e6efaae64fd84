#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace API {

// An amount of data, as result counters report it: a script reads it in bytes
// or in the unit it wants (BytesGet, KibiBytesGet, MebiBytesGet, GibiBytesGet).
//
// A plain value: copyable, compared by its byte count. The count is signed
// because it is often a difference of two counters.
class DataSize {
public:
    /// A size of `bytes` bytes.
    explicit DataSize(long long bytes) : mBytes(bytes) {}

    /// The count of bytes, signed (a difference of two counters may be
    /// negative).
    long long BytesGet() const { return mBytes; }
    /// The size in kibibytes (units of 1024 bytes).
    double KibiBytesGet() const;
    /// The size in mebibytes (units of 1048576 bytes).
    double MebiBytesGet() const;
    /// The size in gibibytes (units of 1073741824 bytes).
    double GibiBytesGet() const;

    /// The count with a binary unit chosen by magnitude, two decimals
    /// ("1.50 KiB"); below 1024 bytes the plain count ("1023 B").
    std::string toString() const;

    bool operator<(const DataSize& other) const { return mBytes < other.mBytes; }
    bool operator==(const DataSize& other) const { return mBytes == other.mBytes; }

private:
    long long mBytes;
};

std::ostream& operator<<(std::ostream& out, const DataSize& size);

namespace Detail {

/// Sizes and rates share their units: the amount is scaled by the largest of
/// GiB, MiB and KiB it reaches and printed with two decimals, the unit and
/// `suffix` ("1.50 MiB/s"). Empty below 1024, where sizes and rates differ.
std::optional<std::string> FormatBinaryUnits(double bytes, std::string_view suffix);

} // namespace Detail

} // namespace API
