/*
 * Turns the counter ids of each result family into printable names. The id lists from the header
 * are expanded here a second time, into constant tables that pair each number with its
 * enumerator's spelling. A conversion strips the id to its raw number, looks it up in its own
 * family's table and, when nothing matches, builds a fallback text. Most stream operators print
 * the converted string, while the HTTP and TCP ones write straight to the stream.
 */
#include "communication/CounterIds.h"

#include <span>
#include <string_view>

#include "communication/IdName.h"

namespace Korbalux::Communication {
namespace {

// Swaps the first two columns and drops the kind: X(PacketCount, 100, Count) becomes IdName{100,
// "PacketCount"}. Renaming an enumerator in the list therefore changes the printed text too.
#define BURSTMILL_COUNTER_ROW(name, id, kind) IdName{id, #name},

// Frames, streams and triggers share one list, so they share one table.
constexpr IdName kFrameCounterNames[] = {BURSTMILL_FRAME_COUNTER_IDS(BURSTMILL_COUNTER_ROW)};
// Numbers are unique only within a family: 170 is PacketCountBelowMinimum here but
// IntervalDuration in the frame table.
constexpr IdName kSizeDistributionCounterNames[] = {BURSTMILL_SIZE_DISTRIBUTION_COUNTER_IDS(BURSTMILL_COUNTER_ROW)};
constexpr IdName kOutOfSequenceCounterNames[] = {BURSTMILL_OUT_OF_SEQUENCE_COUNTER_IDS(BURSTMILL_COUNTER_ROW)};
constexpr IdName kLatencyBasicCounterNames[] = {BURSTMILL_LATENCY_BASIC_COUNTER_IDS(BURSTMILL_COUNTER_ROW)};
constexpr IdName kLatencyTrackerCounterNames[] = {BURSTMILL_LATENCY_TRACKER_COUNTER_IDS(BURSTMILL_COUNTER_ROW)};
constexpr IdName kCaptureStatusInfoNames[] = {BURSTMILL_CAPTURE_STATUS_INFO_IDS(BURSTMILL_COUNTER_ROW)};
constexpr IdName kHttpMultiClientCounterNames[] = {BURSTMILL_HTTP_MULTI_CLIENT_COUNTER_IDS(BURSTMILL_COUNTER_ROW)};
constexpr IdName kTcpSessionCounterNames[] = {BURSTMILL_TCP_SESSION_COUNTER_IDS(BURSTMILL_COUNTER_ROW)};

#undef BURSTMILL_COUNTER_ROW

// Drops the enum type so that one lookup serves all families. The compiler can then no longer
// notice an id paired with another family's table, so each caller must pass the right one.
template <typename Id>
constexpr std::int32_t Raw(Id id)
{
    return static_cast<std::int32_t>(id);
}

// The fallback carries the number so that an id a newer server added still reads usefully.
std::string NameOrFallback(std::span<const IdName> table, std::int32_t id, std::string_view prefix)
{
    if (auto name = FindName(table, id)) {
        return std::string(*name);
    }
    // The prefix must bring its own opening parenthesis, since only the closing one is added:
    // "Frame.CounterId(" and 999 give "Frame.CounterId(999)".
    std::string text(prefix);
    text += std::to_string(id);
    text += ')';
    return text;
}

// Unlike the conversions above, the stream-only printers let the stream format the number.
std::ostream& WriteNameOrFallback(std::ostream& out, std::span<const IdName> table, std::int32_t id,
                                  std::string_view prefix)
{
    if (auto name = FindName(table, id)) {
        return out << *name;
    }
    // The stream's flags apply to the number, so under std::hex an unknown 255 ends as "ff)",
    // where std::to_string would give 255.
    return out << prefix << id << ')';
}

} // namespace

namespace Capture {
std::string ConvertStatusInfoId(StatusInfoId id)
{
    return NameOrFallback(kCaptureStatusInfoNames, Raw(id), "StatusInfoId(");
}
std::ostream& operator<<(std::ostream& out, StatusInfoId id) { return out << ConvertStatusInfoId(id); }
} // namespace Capture

namespace Frame {
std::string ConvertCounterId(CounterId id) { return NameOrFallback(kFrameCounterNames, Raw(id), "Frame.CounterId("); }
std::ostream& operator<<(std::ostream& out, CounterId id) { return out << ConvertCounterId(id); }
} // namespace Frame

namespace Stream {
std::string ConvertCounterId(const CounterId& id)
{
    // The number is lost here, so unknown ids 998 and 999 print alike.
    return std::string(FindName(kFrameCounterNames, Raw(id)).value_or("UNKNOWN"));
}
std::ostream& operator<<(std::ostream& out, const CounterId& id) { return out << ConvertCounterId(id); }
} // namespace Stream

namespace Trigger {
std::string ConvertTriggerCounterId(CounterId id)
{
    return NameOrFallback(kFrameCounterNames, Raw(id), "Trigger::CounterId(");
}
std::ostream& operator<<(std::ostream& out, CounterId id) { return out << ConvertTriggerCounterId(id); }
} // namespace Trigger

namespace SizeDistribution {
std::string ConvertCounterId(CounterId id)
{
    // Several families share this prefix, so the fallback text alone does not tell which one an id
    // came from.
    return NameOrFallback(kSizeDistributionCounterNames, Raw(id), "CounterId(");
}
std::ostream& operator<<(std::ostream& out, CounterId id) { return out << ConvertCounterId(id); }
} // namespace SizeDistribution

namespace OutOfSequence {
std::string ConvertCounterId(CounterId id) { return NameOrFallback(kOutOfSequenceCounterNames, Raw(id), "CounterId("); }
std::ostream& operator<<(std::ostream& out, CounterId id) { return out << ConvertCounterId(id); }
} // namespace OutOfSequence

namespace Latency::Basic {
std::string ConvertCounterId(CounterId id) { return NameOrFallback(kLatencyBasicCounterNames, Raw(id), "CounterId("); }
std::ostream& operator<<(std::ostream& out, CounterId id) { return out << ConvertCounterId(id); }
} // namespace Latency::Basic

namespace Latency::Tracker {
std::string ConvertCounterId(CounterId id)
{
    return NameOrFallback(kLatencyTrackerCounterNames, Raw(id), "CounterId(");
}
std::ostream& operator<<(std::ostream& out, CounterId id) { return out << ConvertCounterId(id); }
} // namespace Latency::Tracker

namespace HTTP::MultiClient {
std::ostream& operator<<(std::ostream& out, CounterId id)
{
    return WriteNameOrFallback(out, kHttpMultiClientCounterNames, Raw(id), "CounterId(");
}
} // namespace HTTP::MultiClient

namespace TCP::SessionInfo {
std::ostream& operator<<(std::ostream& out, CounterId id)
{
    // Gaps in the list also take the fallback: 231, between 230 and 232, prints as
    // "CounterId(231)" on a default-formatted stream.
    return WriteNameOrFallback(out, kTcpSessionCounterNames, Raw(id), "CounterId(");
}
} // namespace TCP::SessionInfo

} // namespace Korbalux::Communication
