#pragma once

// What every counted result offers, whichever family made it (stream, frame,
// size modifier, trigger, ...): a caller reads packets, bytes, times and frame
// sizes without knowing where they came from. The interfaces hold no data and
// never contact a server: implementations answer from their last record.
//
// Units: times in nanoseconds on the server's clock, sizes and byte counts in
// bytes. The two frame sizes are the low 32 bits of the server's 64-bit counter.
// A counter the last record lacked throws PrivateExceptions::CounterUnavailable.

#include <cstddef>
#include <vector>

namespace API {

class Result {
public:
    virtual ~Result() = default;
    // When the server took this set of counters, in nanoseconds on its clock,
    // as of the last refresh; sends nothing.
    virtual long long TimestampGet() const = 0;
    // When the first and the last counted packet was sent or received, in
    // nanoseconds on the server's clock, as of the last refresh; sends nothing.
    virtual long long TimestampFirstGet() const = 0;
    virtual long long TimestampLastGet() const = 0;
};

class ResultCounters : public Result {
public:
    // The packets counted (sent by a transmit object, received by a receive
    // object), as of the last refresh; sends nothing.
    virtual long long PacketCountGet() const = 0;
    // The bytes of the packets counted, as of the last refresh; sends nothing.
    virtual long long ByteCountGet() const = 0;
    // The largest and the smallest frame counted, in bytes, as of the last
    // refresh; sends nothing.
    virtual int FramesizeMaximumGet() const = 0;
    virtual int FramesizeMinimumGet() const = 0;
};

// Received counters that tell damaged packets from sound ones.
class ResultValidated : public ResultCounters {
public:
    // The sound packets received: PacketCountGet() less
    // PacketCountInvalidGet(), unclamped, as of the last refresh; sends
    // nothing.
    virtual long long PacketCountValidGet() const = 0;
    // Received packets that were invalid or corrupted, as of the last
    // refresh; sends nothing.
    virtual long long PacketCountInvalidGet() const = 0;
};

// What a sequence-number check counts besides.
class ResultOutOfSequence : public ResultValidated {
public:
    // Received packets whose sequence number came out of order, as of the
    // last refresh; sends nothing.
    virtual long long PacketCountOutOfSequenceGet() const = 0;
};

// What a latency measurement offers besides. Latencies and jitter in
// nanoseconds; the jitter is the standard deviation of the measured latency.
class ResultLatency : public ResultValidated {
public:
    // The least, the greatest and the average latency of the tagged packets
    // received, in nanoseconds, as of the last refresh; sends nothing.
    virtual long long LatencyMinimumGet() const = 0;
    virtual long long LatencyMaximumGet() const = 0;
    virtual long long LatencyAverageGet() const = 0;
    // The standard deviation of the measured latency, in nanoseconds, as of
    // the last refresh; sends nothing.
    virtual long long JitterGet() const = 0;
};

// A latency histogram besides: the configured range cut into buckets of equal
// width, the packets per bucket and those whose latency fell outside.
class ResultLatencyDistribution : public ResultLatency {
public:
    // The range the histogram covers, as the server counted it: its minimum
    // (included) and maximum (excluded) latency, in nanoseconds, as of the
    // last refresh; sends nothing.
    virtual long long RangeMinimumGet() const = 0;
    virtual long long RangeMaximumGet() const = 0;
    // The width of one bucket, in nanoseconds, as of the last refresh; sends
    // nothing.
    virtual long long BucketWidthGet() const = 0;
    // How many buckets the range is cut into, as of the last refresh; sends
    // nothing.
    virtual long long BucketCountGet() const = 0;
    // Received packets whose latency was below the range's minimum, as of the
    // last refresh; sends nothing.
    virtual long long PacketCountBelowMinimumGet() const = 0;
    // Received packets whose latency was at or above the range's maximum, as
    // of the last refresh; sends nothing.
    virtual long long PacketCountAboveMaximumGet() const = 0;
    // Packets per bucket as the server sent them, lowest latency first; the
    // length is not checked against BucketCountGet(). Sends nothing.
    virtual std::vector<long long> PacketCountBucketsGet() const = 0;
};

class ResultCountersSizeDistribution : public ResultCounters {
public:
    using ResultCounters::PacketCountGet;
    // Packets of exactly `size` bytes, as of the last refresh; sends nothing.
    virtual long long PacketCountGet(int size) const = 0;
    // Packets smaller than the distribution's smallest size, as of the last
    // refresh; sends nothing.
    virtual long long PacketCountBelowMinimumGet() const = 0;
    // Packets larger than the distribution's largest size, as of the last
    // refresh; sends nothing.
    virtual long long PacketCountAboveMaximumGet() const = 0;
};

// What a result that lacks its interval duration asks of its owner's history:
// the sampling interval in nanoseconds (asked of the server until it gives a
// value, then cached).
class SampledHistory {
public:
    virtual long long SamplingIntervalDurationGet() const = 0;

protected:
    ~SampledHistory() = default;
};

// The sampled history of one object. Data is the family's sample class; the
// returned pointers stay owned by the history (valid until its Clear, a change
// of the sampling interval, or its destruction). Lookups that find nothing
// throw PrivateExceptions::OutOfRange.
template <typename Data>
class ResultHistory : public SampledHistory {
public:
    virtual ~ResultHistory() = default;

    // How often the server takes a sample, in nanoseconds; asked of the server
    // until it gives a value, then cached.
    long long SamplingIntervalDurationGet() const override = 0;
    // Sends the sampling interval duration (nanoseconds); on success the local
    // samples are dropped.
    virtual void SamplingIntervalDurationSet(long long durationNs) = 0;
    // How many samples the server keeps (the running one included).
    virtual long long SamplingBufferLengthGet() const = 0;
    // Sends how many samples the server keeps.
    virtual void SamplingBufferLengthSet(long long length) = 0;

    // The cumulative samples held, oldest first; sends nothing.
    virtual std::vector<Data*> CumulativeGet() const = 0;
    // The cumulative sample at that position from the oldest (0); sends
    // nothing.
    virtual Data* CumulativeGetByIndex(unsigned int index) const = 0;
    // The cumulative sample taken at that server time (nanoseconds); sends
    // nothing.
    virtual Data* CumulativeGetByTime(long long timestampNs) const = 0;
    // The newest cumulative sample held; sends nothing.
    virtual Data* CumulativeLatestGet() const = 0;
    // The number of cumulative samples held; sends nothing.
    virtual std::size_t CumulativeLengthGet() const = 0;

    // The interval samples held, oldest first; sends nothing.
    virtual std::vector<Data*> IntervalGet() const = 0;
    // The interval sample at that position from the oldest (0); sends
    // nothing.
    virtual Data* IntervalGetByIndex(unsigned int index) const = 0;
    // The interval sample taken at that server time (nanoseconds); sends
    // nothing.
    virtual Data* IntervalGetByTime(long long timestampNs) const = 0;
    // The newest closed interval: the one before the running (last) one, or
    // the only one; sends nothing.
    virtual Data* IntervalLatestGet() const = 0;
    // The number of interval samples held; sends nothing.
    virtual std::size_t IntervalLengthGet() const = 0;

    // The server's time of the last record merged, in nanoseconds; sends
    // nothing.
    virtual long long RefreshTimestampGet() const = 0;
};

} // namespace API
