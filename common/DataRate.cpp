/*
 * Derives rates on demand from a stored size and duration. Bit rates are the byte rate times 8 and
 * scale by powers of 1000, while the text form counts bytes in binary units: 1536 bytes over 1 s
 * is 12.288 kbit/s but prints "1.50 KiB/s".
 */
#include "common/DataRate.h"

#include "common/Utils.h"

namespace API {

double DataRate::ByteRateGet() const
{
    const double bytes = static_cast<double>(mSize.BytesGet());
    const double seconds = mDuration.SecondsGet();
    return seconds == 0.0 ? bytes : bytes / seconds;
}

double DataRate::BitRateGet() const { return 8.0 * ByteRateGet(); }
double DataRate::KbpsGet() const { return BitRateGet() / 1e3; }
double DataRate::MbpsGet() const { return BitRateGet() / 1e6; }
double DataRate::GbpsGet() const { return BitRateGet() / 1e9; }

std::string DataRate::toString() const
{
    // Divides here instead of calling ByteRateGet, whose result for a zero span is a byte count
    // and not a rate.
    const double seconds = mDuration.SecondsGet();
    if (seconds <= 0.0) {
        return "(unknown)";
    }
    const double bytesPerSecond = static_cast<double>(mSize.BytesGet()) / seconds;
    if (auto text = Detail::FormatBinaryUnits(bytesPerSecond, "/s")) {
        return *text;
    }
    return FormatTwoDecimals(bytesPerSecond) + " B/s";
}

std::ostream& operator<<(std::ostream& out, const DataRate& rate) { return out << rate.toString(); }

} // namespace API
