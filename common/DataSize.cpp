/*
 * Converts byte counts to binary units and holds the unit choice that sizes and rates share. The
 * formatter gives up below 1 KiB and leaves small amounts to its caller, because a size prints a
 * whole count there and a rate prints two decimals.
 */
#include "common/DataSize.h"

#include <array>

#include "common/Utils.h"

namespace API {

namespace {

constexpr double kKibi = 1024.0;
constexpr double kMebi = 1048576.0;
constexpr double kGibi = 1073741824.0;

struct BinaryUnit {
    double bytes;
    std::string_view name;
};

// Largest first: the first unit the amount reaches wins.
constexpr std::array<BinaryUnit, 3> kBinaryUnits{{
    {kGibi, " GiB"},
    {kMebi, " MiB"},
    {kKibi, " KiB"},
}};

} // namespace

double DataSize::KibiBytesGet() const { return static_cast<double>(mBytes) / kKibi; }
double DataSize::MebiBytesGet() const { return static_cast<double>(mBytes) / kMebi; }
double DataSize::GibiBytesGet() const { return static_cast<double>(mBytes) / kGibi; }

std::string DataSize::toString() const
{
    if (auto text = Detail::FormatBinaryUnits(static_cast<double>(mBytes), "")) {
        return *text;
    }
    // Negative counts end up here whatever their magnitude, so -2048 prints as "-2048 B".
    return std::to_string(mBytes) + " B";
}

std::ostream& operator<<(std::ostream& out, const DataSize& size) { return out << size.toString(); }

std::optional<std::string> Detail::FormatBinaryUnits(double bytes, std::string_view suffix)
{
    for (const BinaryUnit& unit : kBinaryUnits) {
        // 1536 fails the GiB and MiB tests and passes KiB, giving 1536 / 1024 = 1.5 and "1.50
        // KiB".
        if (bytes >= unit.bytes) {
            std::string text = FormatTwoDecimals(bytes / unit.bytes);
            text += unit.name;
            text += suffix;
            return text;
        }
    }
    return std::nullopt;
}

} // namespace API
