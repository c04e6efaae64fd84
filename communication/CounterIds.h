#pragma once

// Counter ids of the result families. The numbers are fixed by the servers and travel as plain
// INT32 values; a number read from the wire is kept as it is even when no enumerator matches,
// and then prints in the family's fallback form.
//
// Each family is written once as a list of X(enumerator, id). The enumeration and its name
// table are both expanded from that list, so an enumerator, its number and its printed name
// cannot drift apart.

#include <cstdint>
#include <ostream>
#include <string>

// Counters 100 to 160 that every frame-counting family shares.
#define BURSTMILL_FRAME_BASE_COUNTER_IDS(X) \
    X(PacketCount, 100)                     \
    X(ByteCount, 110)                       \
    X(Timestamp, 120)                       \
    X(TimestampFirst, 130)                  \
    X(TimestampLast, 140)                   \
    X(FramesizeMinimum, 150)                \
    X(FramesizeMaximum, 160)

// Frames, streams and basic triggers (the port counters too) count the same things.
#define BURSTMILL_FRAME_COUNTER_IDS(X)  \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X) \
    X(IntervalDuration, 170)

// Size-distribution triggers have no interval duration.
#define BURSTMILL_SIZE_DISTRIBUTION_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)            \
    X(PacketCountBelowMinimum, 170)                \
    X(PacketCountAboveMaximum, 180)

#define BURSTMILL_OUT_OF_SEQUENCE_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)          \
    X(OutOfSequenceCount, 170)                   \
    X(InvalidSequenceCount, 180)                 \
    X(IntervalDuration, 190)                     \
    X(MissingPacketCount, 200)                   \
    X(BiggestSequenceGap, 210)

#define BURSTMILL_LATENCY_BASIC_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)        \
    X(MinimumLatency, 170)                     \
    X(AverageLatency, 180)                     \
    X(MaximumLatency, 190)                     \
    X(Jitter, 200)                             \
    X(PacketCountInvalid, 210)                 \
    X(IntervalDuration, 220)

#define BURSTMILL_LATENCY_TRACKER_COUNTER_IDS(X) \
    BURSTMILL_FRAME_BASE_COUNTER_IDS(X)          \
    X(MinimumLatency, 170)                       \
    X(AverageLatency, 180)                       \
    X(MaximumLatency, 190)                       \
    X(Jitter, 200)                               \
    X(Resolution, 210)                           \
    X(RangeMinimum, 220)                         \
    X(RangeMaximum, 230)                         \
    X(BucketWidth, 240)                          \
    X(BucketCount, 250)                          \
    X(PacketCountInvalid, 260)                   \
    X(PacketCountBelowMinimum, 270)              \
    X(PacketCountAboveMaximum, 280)              \
    X(IntervalDuration, 290)

#define BURSTMILL_CAPTURE_STATUS_INFO_IDS(X) \
    X(PacketCount, 100)                      \
    X(ByteCount, 110)                        \
    X(ErrorCount, 120)                       \
    X(Duration, 130)                         \
    X(State, 140)

#define BURSTMILL_HTTP_MULTI_CLIENT_COUNTER_IDS(X) \
    X(Timestamp, 100)                              \
    X(SnapshotInterval, 110)                       \
    X(Finished, 120)                               \
    X(RxBytes, 200)                                \
    X(RxDuration, 210)                             \
    X(RxTimeFirst, 220)                            \
    X(RxTimeLast, 230)                             \
    X(TxBytes, 250)                                \
    X(TxDuration, 260)                             \
    X(TxTimeFirst, 270)                            \
    X(TxTimeLast, 280)                             \
    X(RxBytesTCP, 300)                             \
    X(RxSegmentsTCP, 310)                          \
    X(RxDurationTCP, 320)                          \
    X(RxTimeFirstTCP, 330)                         \
    X(RxTimeLastTCP, 340)                          \
    X(TxBytesTCP, 350)                             \
    X(TxSegmentsTCP, 360)                          \
    X(TxDurationTCP, 370)                          \
    X(TxTimeFirstTCP, 380)                         \
    X(TxTimeLastTCP, 390)                          \
    X(AverageRoundTripTime, 400)                   \
    X(MinimumRoundTripTime, 410)                   \
    X(MaximumRoundTripTime, 420)                   \
    X(Retransmissions, 430)                        \
    X(ConnectionAttemptsStarted, 510)              \
    X(ConnectionAttemptsSucceeded, 520)            \
    X(ConnectionAttemptsAborted, 530)              \
    X(ConnectionAttemptsRefused, 540)              \
    X(SessionsActive, 550)                         \
    X(SessionsFinished, 560)                       \
    X(SessionsAborted, 570)                        \
    X(SessionsResetByPeer, 580)                    \
    X(State_Closed, 600)                           \
    X(State_Listen, 601)                           \
    X(State_SynReceived, 602)                      \
    X(State_SynSent, 603)                          \
    X(State_Established, 604)                      \
    X(State_FinWait1, 605)                         \
    X(State_FinWait2, 606)                         \
    X(State_Closing, 607)                          \
    X(State_CloseWait, 608)                        \
    X(State_LastAck, 609)                          \
    X(State_TimeWait, 610)                         \
    X(ConnectionTableSize, 700)

#define BURSTMILL_TCP_SESSION_COUNTER_IDS(X) \
    X(TimeSnapshotCreated, 100)              \
    X(TimeFirstSnapshotCreated, 110)         \
    X(TimeSnapshotRequested, 120)            \
    X(RxSegments, 130)                       \
    X(RxOutOfOrder, 140)                     \
    X(TxSegments, 150)                       \
    X(RxHeaderBytes, 160)                    \
    X(RxPayloadBytes, 170)                   \
    X(TxHeaderBytes, 180)                    \
    X(TxPayloadBytes, 190)                   \
    X(CurrentReceiverWindow, 200)            \
    X(MinimumReceiverWindow, 210)            \
    X(MaximumReceiverWindow, 220)            \
    X(CurrentCongestionWindow, 230)          \
    X(CurrentFlightSize, 232)                \
    X(MinimumCongestionWindow, 240)          \
    X(MinimumFlightSize, 242)                \
    X(MaximumCongestionWindow, 250)          \
    X(MaximumFlightSize, 252)                \
    X(CurrentSlowStartThreshold, 260)        \
    X(MinimumSlowStartThreshold, 270)        \
    X(MaximumSlowStartThreshold, 280)        \
    X(RxtFast, 290)                          \
    X(RxtExpired, 300)                       \
    X(CurrentRoundTripTime, 310)             \
    X(AverageRoundTripTime, 312)             \
    X(MinimumRoundTripTime, 320)             \
    X(MaximumRoundTripTime, 330)             \
    X(TimeLastReceived, 340)                 \
    X(TimeLastSent, 350)                     \
    X(TimeSynReceived, 360)                  \
    X(NumSynReceived, 362)                   \
    X(TimeSynSent, 370)                      \
    X(NumSynSent, 372)                       \
    X(TimeEstablished, 380)                  \
    X(TimeFinReceived, 390)                  \
    X(NumFinReceived, 392)                   \
    X(TimeFinSent, 400)                      \
    X(NumFinSent, 402)                       \
    X(ConnectionState, 410)                  \
    X(IntervalDuration, 420)

#define BURSTMILL_COUNTER_ENUMERATOR(name, id) name = id,

namespace Korbalux::Communication {

// Conversions return a new string; each operator<< writes the same text with no separator or
// line end. None of them throws except on memory exhaustion.

namespace Capture {
enum class StatusInfoId : std::int32_t { BURSTMILL_CAPTURE_STATUS_INFO_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "StatusInfoId(<id>)".
std::string ConvertStatusInfoId(StatusInfoId id);
std::ostream& operator<<(std::ostream& out, StatusInfoId id);
} // namespace Capture

namespace Frame {
enum class CounterId : std::int32_t { BURSTMILL_FRAME_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "Frame.CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Frame

namespace Stream {
enum class CounterId : std::int32_t { BURSTMILL_FRAME_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "UNKNOWN", without the number.
std::string ConvertCounterId(const CounterId& id);
std::ostream& operator<<(std::ostream& out, const CounterId& id);
} // namespace Stream

namespace Trigger {
enum class CounterId : std::int32_t { BURSTMILL_FRAME_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "Trigger::CounterId(<id>)".
std::string ConvertTriggerCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Trigger

namespace SizeDistribution {
enum class CounterId : std::int32_t { BURSTMILL_SIZE_DISTRIBUTION_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace SizeDistribution

namespace OutOfSequence {
enum class CounterId : std::int32_t { BURSTMILL_OUT_OF_SEQUENCE_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace OutOfSequence

namespace Latency::Basic {
enum class CounterId : std::int32_t { BURSTMILL_LATENCY_BASIC_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Latency::Basic

namespace Latency::Tracker {
enum class CounterId : std::int32_t { BURSTMILL_LATENCY_TRACKER_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "CounterId(<id>)".
std::string ConvertCounterId(CounterId id);
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace Latency::Tracker

namespace HTTP::MultiClient {
enum class CounterId : std::int32_t { BURSTMILL_HTTP_MULTI_CLIENT_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as "CounterId(" then the id through the stream's own integer formatting,
// then ")". These names double as the keys of the multi-session debug counters.
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace HTTP::MultiClient

namespace TCP::SessionInfo {
enum class CounterId : std::int32_t { BURSTMILL_TCP_SESSION_COUNTER_IDS(BURSTMILL_COUNTER_ENUMERATOR) };
// Unknown ids print as for the multi-session HTTP counters.
std::ostream& operator<<(std::ostream& out, CounterId id);
} // namespace TCP::SessionInfo

} // namespace Korbalux::Communication

#undef BURSTMILL_COUNTER_ENUMERATOR
