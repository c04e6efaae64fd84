#pragma once

// Result records the servers answer with: a refresh timestamp and counter maps keyed by the
// ids of CounterIds.h, and for histories two lists of such samples.
//
// A record travels as a LIST of its fields in the order they are declared here, each in the
// wire form of its type (CompositePacking.h). All values are signed 64-bit; every timestamp is
// in nanoseconds. A record's leading refreshTimestamp is the moment the server took the
// snapshot, not one of the counters.
//
// Records are plain values. Reading one from a tree (Unpack) throws what the composite
// readers throw; in particular a counter map with more ids or values than its capacity throws
// std::out_of_range "StaticVector::assign: given range exceeds capacity." and a map whose id
// and value lists differ in length throws std::runtime_error RPC::kMapLengthMismatch. Fields
// read before a failure keep their new values and list readers append, so read into a fresh
// record. Looking a counter up (counters.find(id)) never reads past either list; an absent id
// gives nullptr.

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "common/FastMap.h"
#include "common/StaticMap.h"
#include "communication/CounterIds.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"

namespace Korbalux::Communication {

// One snapshot of a counter family.
template <typename CounterMap>
struct CounterResult {
    CounterResult() = default;
    CounterResult(long long refreshTimestamp, const CounterMap& counters)
        : refreshTimestamp(refreshTimestamp), counters(counters)
    {
    }

    long long refreshTimestamp = 0;
    CounterMap counters;

    friend bool operator==(const CounterResult&, const CounterResult&) = default;
};

// The samples a server keeps for one object. The interval samples come first on the wire and
// the cumulative ones second; each list is in time order, oldest first.
template <typename Sample>
struct CounterHistory {
    CounterHistory() = default;
    CounterHistory(long long refreshTimestamp, std::vector<Sample> interval, std::vector<Sample> cumulative)
        : refreshTimestamp(refreshTimestamp), interval(std::move(interval)), cumulative(std::move(cumulative))
    {
    }

    long long refreshTimestamp = 0;
    std::vector<Sample> interval;
    std::vector<Sample> cumulative;

    friend bool operator==(const CounterHistory&, const CounterHistory&) = default;
};

// WireFields(record) names a record's members in wire order for both readers: the tree's
// (Unpack) and the one that reads replies straight from their bytes (rpc/RecordDecoding.h).

template <typename CounterMap>
auto WireFields(CounterResult<CounterMap>& record)
{
    return std::tie(record.refreshTimestamp, record.counters);
}
template <typename CounterMap>
RPC::RecursiveAttribute Pack(const CounterResult<CounterMap>& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.counters));
}
template <typename CounterMap>
void Unpack(const RPC::RecursiveAttribute& in, CounterResult<CounterMap>& record)
{
    RPC::UnpackStruct(in, WireFields(record));
}

template <typename Sample>
auto WireFields(CounterHistory<Sample>& record)
{
    return std::tie(record.refreshTimestamp, record.interval, record.cumulative);
}
template <typename Sample>
RPC::RecursiveAttribute Pack(const CounterHistory<Sample>& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.interval, record.cumulative));
}
template <typename Sample>
void Unpack(const RPC::RecursiveAttribute& in, CounterHistory<Sample>& record)
{
    RPC::UnpackStruct(in, WireFields(record));
}

// Counter-map capacities leave room for 8 ids beyond those each family knows today, so a
// newer server's extra counters still fit.

namespace Frame {
using Counters = StaticMap<CounterId, long long, 16>;
using Result = CounterResult<Counters>;
using History = CounterHistory<Counters>;

struct FrameSizeModifierResult {
    long long refreshTimestamp = 0;
    Counters counters;
    // Frame size in bytes to the number of packets sent with that size.
    std::map<int, long long> packetsPerFrameSize;

    friend bool operator==(const FrameSizeModifierResult&, const FrameSizeModifierResult&) = default;
};
RPC::RecursiveAttribute Pack(const FrameSizeModifierResult& record);
void Unpack(const RPC::RecursiveAttribute& in, FrameSizeModifierResult& record);
inline auto WireFields(FrameSizeModifierResult& record)
{
    return std::tie(record.refreshTimestamp, record.counters, record.packetsPerFrameSize);
}
} // namespace Frame

namespace Stream {
using Counters = StaticMap<CounterId, long long, 16>;
using StreamResult = CounterResult<Counters>;
using History = CounterHistory<Counters>;

// Keys of a stream's runtime status.
enum class RuntimeStatusId : std::int32_t {
    TransmitStatus = 1, // 1 not active, 2 active
    TransmitErrorStatus = 100,
    TransmitErrorSource = 101,
};
enum class TransmitErrorStatus : std::int32_t { None = 0, OutOfResources = 1 };
enum class TransmitErrorSource : std::int32_t {
    None = 0,
    InterfaceHardware = 1,
    SchedulingConflict = 2,
    TxUser = 3,
};

struct RuntimeStatusResult {
    // Stamped with the current system time and preset to "not active, no error", so that a
    // reply that leaves an entry out reads as that default for it.
    RuntimeStatusResult();

    // TransmitStatus becomes 2 when active, else 1.
    void setActive(bool active);
    void setError(TransmitErrorStatus status, TransmitErrorSource source);

    long long refreshTimestamp = 0;
    // Values pass through as the server sent them; keys not listed above stay unread.
    std::map<RuntimeStatusId, int> status;

    friend bool operator==(const RuntimeStatusResult&, const RuntimeStatusResult&) = default;
};
// Received entries are merged into the record's map: keys the reply lacks keep their value.
RPC::RecursiveAttribute Pack(const RuntimeStatusResult& record);
void Unpack(const RPC::RecursiveAttribute& in, RuntimeStatusResult& record);
inline auto WireFields(RuntimeStatusResult& record) { return std::tie(record.refreshTimestamp, record.status); }
} // namespace Stream

namespace Trigger {
using Counters = StaticMap<CounterId, long long, 16>;
using Result = CounterResult<Counters>;
using History = CounterHistory<Counters>;
} // namespace Trigger

namespace SizeDistribution {
using Counters = StaticMap<CounterId, long long, 17>;

struct SizeDistributionCounters {
    long long refreshTimestamp = 0;
    Counters counters;
    // Frame size in bytes to the number of packets received with that size.
    std::map<int, long long> packetsPerFrameSize;

    friend bool operator==(const SizeDistributionCounters&, const SizeDistributionCounters&) = default;
};
RPC::RecursiveAttribute Pack(const SizeDistributionCounters& record);
void Unpack(const RPC::RecursiveAttribute& in, SizeDistributionCounters& record);
inline auto WireFields(SizeDistributionCounters& record)
{
    return std::tie(record.refreshTimestamp, record.counters, record.packetsPerFrameSize);
}
} // namespace SizeDistribution

namespace OutOfSequence {
using Counters = StaticMap<CounterId, long long, 20>;
using Result = CounterResult<Counters>;
using History = CounterHistory<Counters>;
} // namespace OutOfSequence

namespace Latency::Basic {
using Counters = StaticMap<CounterId, long long, 21>;
using Result = CounterResult<Counters>;
using History = CounterHistory<Counters>;
} // namespace Latency::Basic

namespace Latency::Tracker {
using Counters = StaticMap<CounterId, long long, 28>;

struct Result {
    long long refreshTimestamp = 0;
    Counters counters;
    // Packet count per latency bucket; may be empty, and its length is not checked against
    // the BucketCount counter.
    std::vector<long long> buckets;

    friend bool operator==(const Result&, const Result&) = default;
};
RPC::RecursiveAttribute Pack(const Result& record);
void Unpack(const RPC::RecursiveAttribute& in, Result& record);

// Bucket list i belongs to counter map i of the same kind. The reader does not compare the
// list lengths; whoever pairs them must check the index.
struct ResultHistory {
    long long refreshTimestamp = 0;
    std::vector<Counters> interval;
    std::vector<Counters> cumulative;
    std::vector<std::vector<long long>> intervalBuckets;
    std::vector<std::vector<long long>> cumulativeBuckets;

    friend bool operator==(const ResultHistory&, const ResultHistory&) = default;
};
RPC::RecursiveAttribute Pack(const ResultHistory& record);
// Reads the fields from the last to the first.
void Unpack(const RPC::RecursiveAttribute& in, ResultHistory& record);
} // namespace Latency::Tracker

namespace HTTP::MultiClient {
using Counters = FastMap<CounterId, long long>;
using History = CounterHistory<Counters>;
} // namespace HTTP::MultiClient

namespace Port {
// The receive counters of a port, split by destination.
struct Snapshot {
    Trigger::Counters unicast;
    Trigger::Counters broadcast;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
RPC::RecursiveAttribute Pack(const Snapshot& record);
void Unpack(const RPC::RecursiveAttribute& in, Snapshot& record);
inline auto WireFields(Snapshot& record) { return std::tie(record.unicast, record.broadcast); }

struct Result {
    long long refreshTimestamp = 0;
    Snapshot snapshot;

    friend bool operator==(const Result&, const Result&) = default;
};
RPC::RecursiveAttribute Pack(const Result& record);
void Unpack(const RPC::RecursiveAttribute& in, Result& record);
inline auto WireFields(Result& record) { return std::tie(record.refreshTimestamp, record.snapshot); }

using History = CounterHistory<Snapshot>;
} // namespace Port

namespace Capture {
struct FrameInfo {
    // When the server captured the frame.
    long long timestamp = 0;
    // The frame's bytes; one STRING node on the wire.
    std::vector<unsigned char> bytes;

    friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};
RPC::RecursiveAttribute Pack(const FrameInfo& record);
void Unpack(const RPC::RecursiveAttribute& in, FrameInfo& record);
inline auto WireFields(FrameInfo& record) { return std::tie(record.timestamp, record.bytes); }

struct CaptureResult {
    long long refreshTimestamp = 0;
    std::vector<FrameInfo> frames;

    friend bool operator==(const CaptureResult&, const CaptureResult&) = default;
};
RPC::RecursiveAttribute Pack(const CaptureResult& record);
void Unpack(const RPC::RecursiveAttribute& in, CaptureResult& record);
inline auto WireFields(CaptureResult& record) { return std::tie(record.refreshTimestamp, record.frames); }
} // namespace Capture

} // namespace Korbalux::Communication
