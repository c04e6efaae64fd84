/*
 * Packs and reads the result records that are not templates. Packing ties the members in wire
 * order and hands them to the generic packer; reading mostly hands a tie of references to
 * UnpackStruct, which fills the caller's record in place. The tracker's history instead picks its
 * children by index. Port snapshots and captured frames have their own pairs, which the records
 * that contain them rely on. The runtime status also gets its presets and setters here.
 */
#include "communication/ResultRecords.h"

#include <chrono>
#include <tuple>

namespace Korbalux::Communication {

namespace Frame {
RPC::RecursiveAttribute Pack(const FrameSizeModifierResult& record)
{
    // WireFields takes a mutable record, so the const side writes the tie out again. Both must
    // keep the same order, or a packed record would not read back as itself.
    return RPC::Pack(std::tie(record.refreshTimestamp, record.counters, record.packetsPerFrameSize));
}
void Unpack(const RPC::RecursiveAttribute& in, FrameSizeModifierResult& record)
{
    RPC::UnpackStruct(in, WireFields(record));
}
} // namespace Frame

namespace Stream {
// The cast fixes the unit at nanoseconds; the system clock's own tick differs between platforms,
// so a bare count() would not have a known unit.
RuntimeStatusResult::RuntimeStatusResult()
    : refreshTimestamp(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count()),
      status{{RuntimeStatusId::TransmitStatus, 1},
             {RuntimeStatusId::TransmitErrorStatus, static_cast<int>(TransmitErrorStatus::None)},
             {RuntimeStatusId::TransmitErrorSource, static_cast<int>(TransmitErrorSource::None)}}
{
}

// Indexing replaces the preset entry, or adds it again if the key was erased from the public map.
void RuntimeStatusResult::setActive(bool active) { status[RuntimeStatusId::TransmitStatus] = active ? 2 : 1; }

// Sets both error entries and leaves the transmit status alone: a stream marked active stays at 2.
// Passing None for both clears an earlier error.
void RuntimeStatusResult::setError(TransmitErrorStatus errorStatus, TransmitErrorSource errorSource)
{
    status[RuntimeStatusId::TransmitErrorStatus] = static_cast<int>(errorStatus);
    status[RuntimeStatusId::TransmitErrorSource] = static_cast<int>(errorSource);
}

RPC::RecursiveAttribute Pack(const RuntimeStatusResult& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.status));
}
void Unpack(const RPC::RecursiveAttribute& in, RuntimeStatusResult& record)
{
    RPC::UnpackStruct(in, WireFields(record));
}
} // namespace Stream

namespace SizeDistribution {
RPC::RecursiveAttribute Pack(const SizeDistributionCounters& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.counters, record.packetsPerFrameSize));
}
void Unpack(const RPC::RecursiveAttribute& in, SizeDistributionCounters& record)
{
    RPC::UnpackStruct(in, WireFields(record));
}
} // namespace SizeDistribution

namespace Latency::Tracker {
RPC::RecursiveAttribute Pack(const Result& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.counters, record.buckets));
}
void Unpack(const RPC::RecursiveAttribute& in, Result& record)
{
    // The same order is written out in Pack above; change the two together.
    RPC::UnpackStruct(in, std::tie(record.refreshTimestamp, record.counters, record.buckets));
}

RPC::RecursiveAttribute Pack(const ResultHistory& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.interval, record.cumulative, record.intervalBuckets,
                              record.cumulativeBuckets));
}
// Last field first: a record that is too short fails on its missing tail before anything is
// read, whatever else is wrong with it.
void Unpack(const RPC::RecursiveAttribute& in, ResultHistory& record)
{
    const std::vector<RPC::RecursiveAttribute>& fields = in.values<RPC::RecursiveAttribute>();
    // With four children, at(4) throws std::out_of_range while the record is still untouched. A
    // bad child further down is found later: if child 1 fails, children 4, 3 and 2 have already
    // been stored. The index, not the order of the calls, ties a child to its member.
    RPC::Unpack(fields.at(4), record.cumulativeBuckets);
    RPC::Unpack(fields.at(3), record.intervalBuckets);
    RPC::Unpack(fields.at(2), record.cumulative);
    RPC::Unpack(fields.at(1), record.interval);
    // Reached only once the four lists have been read, so a failure in any of them leaves the old
    // timestamp in place.
    RPC::Unpack(fields.at(0), record.refreshTimestamp);
}
} // namespace Latency::Tracker

namespace Port {
// A snapshot carries no timestamp of its own. Inside a Result it becomes a nested list:
// [refreshTimestamp, [unicast, broadcast]].
RPC::RecursiveAttribute Pack(const Snapshot& record) { return RPC::Pack(std::tie(record.unicast, record.broadcast)); }
void Unpack(const RPC::RecursiveAttribute& in, Snapshot& record) { RPC::UnpackStruct(in, WireFields(record)); }

RPC::RecursiveAttribute Pack(const Result& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.snapshot));
}
void Unpack(const RPC::RecursiveAttribute& in, Result& record) { RPC::UnpackStruct(in, WireFields(record)); }
} // namespace Port

namespace Capture {
RPC::RecursiveAttribute Pack(const FrameInfo& record) { return RPC::Pack(std::tie(record.timestamp, record.bytes)); }
void Unpack(const RPC::RecursiveAttribute& in, FrameInfo& record) { RPC::UnpackStruct(in, WireFields(record)); }

// Each frame is packed by the FrameInfo function above and keeps its own capture time, apart from
// the record's refreshTimestamp.
RPC::RecursiveAttribute Pack(const CaptureResult& record)
{
    return RPC::Pack(std::tie(record.refreshTimestamp, record.frames));
}
void Unpack(const RPC::RecursiveAttribute& in, CaptureResult& record) { RPC::UnpackStruct(in, WireFields(record)); }
} // namespace Capture

} // namespace Korbalux::Communication
