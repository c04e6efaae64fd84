#pragma once

#include <ostream>
#include <string>

#include "common/DataSize.h"
#include "common/Duration.h"

namespace API {

// An amount of data over the time in which it was carried, as throughput
// results report it (their speed getters): a script reads it as a rate in the
// unit it wants (KbpsGet, MbpsGet, GbpsGet, ByteRateGet, ...).
//
// Both parts are stored unchanged; nothing is divided until a rate is asked
// for, so 0 bytes over 0 ns is a valid value.
class DataRate {
public:
    /// `size` carried over `duration`, both kept as they are.
    DataRate(DataSize size, Duration duration) : mSize(size), mDuration(duration) {}

    /// Bytes per second. Over a span of exactly 0 s the byte count itself is
    /// returned (callers read "no duration" as "all at once").
    double ByteRateGet() const;
    /// Bits per second, with the same rule for a span of 0 s.
    double BitRateGet() const;
    /// `BitRateGet()` in kilobits per second (thousands of bits).
    double KbpsGet() const;
    /// `BitRateGet()` in megabits per second (millions of bits).
    double MbpsGet() const;
    /// `BitRateGet()` in gigabits per second (billions of bits).
    double GbpsGet() const;

    /// The same as `BitRateGet()`: bits per second.
    double bitrate() const { return BitRateGet(); }
    /// The same as `ByteRateGet()`: bytes per second.
    double byterate() const { return ByteRateGet(); }

    /// Bytes per second with a binary unit and two decimals ("1.00 KiB/s",
    /// "100.00 B/s"); "(unknown)" when the span is not positive.
    std::string toString() const;

private:
    DataSize mSize;
    Duration mDuration;
};

std::ostream& operator<<(std::ostream& out, const DataRate& rate);

} // namespace API
