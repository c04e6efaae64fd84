#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace API {

/// An amount of data, as the result counters report it.
///
/// A plain value: copyable, compared by its byte count. The count is signed
/// because it is often a difference of two counters.
class DataSize {
public:
    explicit DataSize(long long bytes) : mBytes(bytes) {}

    long long BytesGet() const { return mBytes; }
    double KibiBytesGet() const;
    double MebiBytesGet() const;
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
