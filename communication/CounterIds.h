#pragma once

// Counter ids of the result families. The numbers are fixed by the servers and travel as plain
// INT32 values; a number read from the wire is kept as it is even when no enumerator matches,
// and then prints in the family's fallback form.
//
// Each family is written once as a list of X(enumerator, id, kind). The enumeration, its name
// table and its KindOf (communication/CounterKind.h: whether the counter counts, and so can
// never be below zero) are all expanded from that list, so an enumerator, its number, its
// printed name and its kind cannot drift apart.

#include <cstdint>
#include <ostream>
#include <string>

#include "communication/CounterKind.h"

// Defines `constexpr CounterKind KindOf(Id)` from a family's list (its rows' first three
// columns): the kind the list gives an id, and Value for an id it does not name. Family tables
// kept beside their commands use it too.
#define BURSTMILL_COUNTER_KIND_CASE(name, id, kind, ...) \
    case decltype(counterId)::name:                      \
        return ::Korbalux::Communication::CounterKind::kind;
#define BURSTMILL_COUNTER_KIND_OF(Id, LIST)                               \
    constexpr ::Korbalux::Communication::CounterKind KindOf(Id counterId) \
    {                                                                     \
        switch (counterId) {                                              \
            LIST(BURSTMILL_COUNTER_KIND_CASE)                             \
        }                                                                 \
        return ::Korbalux::Communication::CounterKind::Value;             \
    }

// Defines `enum class Id` and its KindOf from a family's list, for family tables kept beside
// their commands.
#define BURSTMILL_COUNTER_ID_ENUMERATOR(name, id, ...) name = id,
#define BURSTMILL_COUNTER_ID_TABLE(Id, LIST)                                \
    enum class Id : std::int32_t { LIST(BURSTMILL_COUNTER_ID_ENUMERATOR) }; \
    BURSTMILL_COUNTER_KIND_OF(Id, LIST)

// Counters 100 to 160 that every frame-counting family shares.
#define BURSTMILL_FRAME_BASE_COUNTER_IDS(X) \
    X(PacketCount, 100, Count)              \
    X(ByteCount, 110, Count)                \
    X(Timestamp, 120, Value)                \
    X(TimestampFirst, 130, Value)           \
    X(TimestampLast, 140, Value)            \
    X(FramesizeMinimum, 150, Value)         \
    X(FramesizeMaximum, 160, Value)

// Frames, streams and basic triggers (the port counters too) count the same things.
#define BURSTMILL_FRAME_COUNTER_IDS(X)  \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X) \
    X(IntervalDuration, 170, Value)

// Size-distribution triggers have no interval duration.
#define BURSTMILL_SIZE_DISTRIBUTION_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)            \
    X(PacketCountBelowMinimum, 170, Count)         \
    X(PacketCountAboveMaximum, 180, Count)

#define BURSTMILL_OUT_OF_SEQUENCE_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)          \
    X(OutOfSequenceCount, 170, Count)            \
    X(InvalidSequenceCount, 180, Count)          \
    X(IntervalDuration, 190, Value)              \
    X(MissingPacketCount, 200, Count)            \
    X(BiggestSequenceGap, 210, Value)

#define BURSTMILL_LATENCY_BASIC_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)        \
    X(MinimumLatency, 170, Value)              \
    X(AverageLatency, 180, Value)              \
    X(MaximumLatency, 190, Value)              \
    X(Jitter, 200, Value)                      \
    X(PacketCountInvalid, 210, Count)          \
    X(IntervalDuration, 220, Value)

#define BURSTMILL_LATENCY_TRACKER_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)          \
    X(MinimumLatency, 170, Value)                \
    X(AverageLatency, 180, Value)                \
    X(MaximumLatency, 190, Value)                \
    X(Jitter, 200, Value)                        \
    X(Resolution, 210, Value)                    \
    X(RangeMinimum, 220, Value)                  \
    X(RangeMaximum, 230, Value)                  \
    X(BucketWidth, 240, Value)                   \
    X(BucketCount, 250, Count)                   \
    X(PacketCountInvalid, 260, Count)            \
    X(PacketCountBelowMinimum, 270, Count)       \
    X(PacketCountAboveMaximum, 280, Count)       \
    X(IntervalDuration, 290, Value)

#define BURSTMILL_CAPTURE_STATUS_INFO_IDS(X) \
    X(PacketCount, 100, Count)               \
    X(ByteCount, 110, Count)                 \
    X(ErrorCount, 120, Count)                \
    X(Duration, 130, Value)                  \
    X(State, 140, Value)

#define BURSTMILL_HTTP_MULTI_CLIENT_COUNTER_IDS(X) \
    X(Timestamp, 100, Value)                       \
    X(SnapshotInterval, 110, Value)                \
    X(Finished, 120, Value)                        \
    X(RxBytes, 200, Count)                         \
    X(RxDuration, 210, Value)                      \
    X(RxTimeFirst, 220, Value)                     \
    X(RxTimeLast, 230, Value)                      \
    X(TxBytes, 250, Count)                         \
    X(TxDuration, 260, Value)                      \
    X(TxTimeFirst, 270, Value)                     \
    X(TxTimeLast, 280, Value)                      \
    X(RxBytesTCP, 300, Count)                      \
    X(RxSegmentsTCP, 310, Count)                   \
    X(RxDurationTCP, 320, Value)                   \
    X(RxTimeFirstTCP, 330, Value)                  \
    X(RxTimeLastTCP, 340, Value)                   \
    X(TxBytesTCP, 350, Count)                      \
    X(TxSegmentsTCP, 360, Count)                   \
    X(TxDurationTCP, 370, Value)                   \
    X(TxTimeFirstTCP, 380, Value)                  \
    X(TxTimeLastTCP, 390, Value)                   \
    X(AverageRoundTripTime, 400, Value)            \
    X(MinimumRoundTripTime, 410, Value)            \
    X(MaximumRoundTripTime, 420, Value)            \
    X(Retransmissions, 430, Count)                 \
    X(ConnectionAttemptsStarted, 510, Count)       \
    X(ConnectionAttemptsSucceeded, 520, Count)     \
    X(ConnectionAttemptsAborted, 530, Count)       \
    X(ConnectionAttemptsRefused, 540, Count)       \
    X(SessionsActive, 550, Count)                  \
    X(SessionsFinished, 560, Count)                \
    X(SessionsAborted, 570, Count)                 \
    X(SessionsResetByPeer, 580, Count)             \
    X(State_Closed, 600, Count)                    \
    X(State_Listen, 601, Count)                    \
    X(State_SynReceived, 602, Count)               \
    X(State_SynSent, 603, Count)                   \
    X(State_Established, 604, Count)               \
    X(State_FinWait1, 605, Count)                  \
    X(State_FinWait2, 606, Count)                  \
    X(State_Closing, 607, Count)                   \
    X(State_CloseWait, 608, Count)                 \
    X(State_LastAck, 609, Count)                   \
    X(State_TimeWait, 610, Count)                  \
    X(ConnectionTableSize, 700, Value)

#define BURSTMILL_TCP_SESSION_COUNTER_IDS(X) \
    X(TimeSnapshotCreated, 100, Value)       \
    X(TimeFirstSnapshotCreated, 110, Value)  \
    X(TimeSnapshotRequested, 120, Value)     \
    X(RxSegments, 130, Count)                \
    X(RxOutOfOrder, 140, Count)              \
    X(TxSegments, 150, Count)                \
    X(RxHeaderBytes, 160, Count)             \
    X(RxPayloadBytes, 170, Count)            \
    X(TxHeaderBytes, 180, Count)             \
    X(TxPayloadBytes, 190, Count)            \
    X(CurrentReceiverWindow, 200, Value)     \
    X(MinimumReceiverWindow, 210, Value)     \
    X(MaximumReceiverWindow, 220, Value)     \
    X(CurrentCongestionWindow, 230, Value)   \
    X(CurrentFlightSize, 232, Value)         \
    X(MinimumCongestionWindow, 240, Value)   \
    X(MinimumFlightSize, 242, Value)         \
    X(MaximumCongestionWindow, 250, Value)   \
    X(MaximumFlightSize, 252, Value)         \
    X(CurrentSlowStartThreshold, 260, Value) \
    X(MinimumSlowStartThreshold, 270, Value) \
    X(MaximumSlowStartThreshold, 280, Value) \
    X(RxtFast, 290, Count)                   \
    X(RxtExpired, 300, Count)                \
    X(CurrentRoundTripTime, 310, Value)      \
    X(AverageRoundTripTime, 312, Value)      \
    X(MinimumRoundTripTime, 320, Value)      \
    X(MaximumRoundTripTime, 330, Value)      \
    X(TimeLastReceived, 340, Value)          \
    X(TimeLastSent, 350, Value)              \
    X(TimeSynReceived, 360, Value)           \
    X(NumSynReceived, 362, Count)            \
    X(TimeSynSent, 370, Value)               \
    X(NumSynSent, 372, Count)                \
    X(TimeEstablished, 380, Value)           \
    X(TimeFinReceived, 390, Value)           \
    X(NumFinReceived, 392, Count)            \
    X(TimeFinSent, 400, Value)               \
    X(NumFinSent, 402, Count)                \
    X(ConnectionState, 410, Value)           \
    X(IntervalDuration, 420, Value)

#define BURSTMILL_COUNTER_ENUMERATOR(name, id, kind) name = id,

namespace Korbalux::Communication {

// Conversions return a new string; each operator<< writes the same text with no separator or
// line end. None of them throws except on memory exhaustion.

namespace Capture {
enum class StatusInfoId : std::int32_t { BURSTMILL_CAPTURE_STATUS_INFO_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(StatusInfoId, BURSTMILL_CAPTURE_STATUS_INFO_IDS)
// Unknown ids print as "StatusInfoId(<id>)".
std::string ConvertStatusInfoId(StatusInfoId id);
std::ostream& operator<<(std::ostream& out, StatusInfoId id);
} // namespace Capture

namespace Frame {
enum class CounterId : std::int32_t { BURSTMILL_FRAME_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_FRAME_COUNTER_IDS)
// Unknown ids print as "Frame.CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Frame

namespace Stream {
enum class CounterId : std::int32_t { BURSTMILL_FRAME_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_FRAME_COUNTER_IDS)
// Unknown ids print as "UNKNOWN", without the number.
std::string ConvertCounterId(const CounterId& id);
std::ostream& operator<<(std::ostream& out, const CounterId& id);
} // namespace Stream

namespace Trigger {
enum class CounterId : std::int32_t { BURSTMILL_FRAME_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_FRAME_COUNTER_IDS)
// Unknown ids print as "Trigger::CounterId(<id>)".
std::string ConvertTriggerCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Trigger

namespace SizeDistribution {
enum class CounterId : std::int32_t { BURSTMILL_SIZE_DISTRIBUTION_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_SIZE_DISTRIBUTION_COUNTER_IDS)
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace SizeDistribution

namespace OutOfSequence {
enum class CounterId : std::int32_t { BURSTMILL_OUT_OF_SEQUENCE_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_OUT_OF_SEQUENCE_COUNTER_IDS)
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace OutOfSequence

namespace Latency::Basic {
enum class CounterId : std::int32_t { BURSTMILL_LATENCY_BASIC_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_LATENCY_BASIC_COUNTER_IDS)
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Latency::Basic

namespace Latency::Tracker {
enum class CounterId : std::int32_t { BURSTMILL_LATENCY_TRACKER_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_LATENCY_TRACKER_COUNTER_IDS)
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Latency::Tracker

namespace HTTP::MultiClient {
enum class CounterId : std::int32_t { BURSTMILL_HTTP_MULTI_CLIENT_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_HTTP_MULTI_CLIENT_COUNTER_IDS)
// Unknown ids print as "CounterId(" then the id through the stream's own integer formatting,
// then ")". These names double as the keys of the multi-session debug counters.
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace HTTP::MultiClient

namespace TCP::SessionInfo {
enum class CounterId : std::int32_t { BURSTMILL_TCP_SESSION_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(CounterId, BURSTMILL_TCP_SESSION_COUNTER_IDS)
// Unknown ids print as for the multi-session HTTP counters.
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace TCP::SessionInfo

} // namespace Korbalux::Communication

#undef BURSTMILL_COUNTER_ENUMERATOR
