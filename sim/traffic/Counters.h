#pragma once

// What the traffic engine counts: packets a stream or frame sent, packets a
// port received.

#include <optional>

namespace sim {

// Transmit counters over a range of packets. Timestamps and sizes are absent
// while nothing was sent.
struct TxCounters {
    long long packets = 0;
    long long bytes = 0;
    std::optional<long long> firstNs;
    std::optional<long long> lastNs;
    std::optional<long long> minimumSize;
    std::optional<long long> maximumSize;
    friend bool operator==(const TxCounters&, const TxCounters&) = default;
};

// The first and last arrival (server clock, ns) and the smallest and largest
// frame (bytes without CRC) of what a port received over some time; absent
// while nothing arrived then.
struct ReceiveExtremes {
    std::optional<long long> firstNs;
    std::optional<long long> lastNs;
    std::optional<long long> minimumSize;
    std::optional<long long> maximumSize;
    // Takes in what `other` saw: the earlier first, the later last, the wider sizes.
    void merge(const ReceiveExtremes& other);
    friend bool operator==(const ReceiveExtremes&, const ReceiveExtremes&) = default;
};

// What one port received: unicast, and broadcast or multicast (group bit set).
struct RxCounters {
    long long unicastPackets = 0;
    long long unicastBytes = 0;
    long long broadcastPackets = 0;
    long long broadcastBytes = 0;
    RxCounters& operator+=(const RxCounters& other);
    RxCounters& operator-=(const RxCounters& other);
    friend bool operator==(const RxCounters&, const RxCounters&) = default;
};

// The times and sizes of what one port received over some time, unicast and
// broadcast or multicast apart, as RxCounters counts them.
struct RxExtremes {
    ReceiveExtremes unicast;
    ReceiveExtremes broadcast;
    friend bool operator==(const RxExtremes&, const RxExtremes&) = default;
};

} // namespace sim
