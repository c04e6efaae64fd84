/*
 * Pins the text that each counter id family prints for a raw number, for listed ids and for
 * numbers without a name. Every family is wrapped in a function from int32 to string, so one table
 * can mix id types that are otherwise unrelated. A second test compares the conversion functions
 * with the output operators over a range of ids, and a third checks that the operators can be
 * chained. The fallback text is not uniform across families, so it is fixed here character for
 * character.
 */
#include "communication/CounterIds.h"

#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace Korbalux::Communication;

// Prints the id through its own operator<<. A fresh stream for each call keeps earlier text and
// formatting flags out of the result.
template <typename Id>
std::string Written(Id id)
{
    std::ostringstream out;
    out << id;
    return out.str();
}

// A family's printed name for a raw id as it would arrive from the wire.
using Namer = std::function<std::string(std::int32_t)>;

// One id family behind a common signature; the name is used only to label failures.
struct Family {
    const char* name;
    Namer convert; // the family's conversion function, or its operator<< where that is all it has
};

// The cast accepts a number that has no enumerator, which is how an unlisted id reaches the
// fallback text.
const Family kFrame{"Frame", [](std::int32_t id) { return Frame::ConvertCounterId(Frame::CounterId(id)); }};
const Family kStream{"Stream", [](std::int32_t id) { return Stream::ConvertCounterId(Stream::CounterId(id)); }};
const Family kTrigger{"Trigger",
                      [](std::int32_t id) { return Trigger::ConvertTriggerCounterId(Trigger::CounterId(id)); }};
const Family kSizeDistribution{"SizeDistribution", [](std::int32_t id) {
                                   return SizeDistribution::ConvertCounterId(SizeDistribution::CounterId(id));
                               }};
const Family kOutOfSequence{
    "OutOfSequence", [](std::int32_t id) { return OutOfSequence::ConvertCounterId(OutOfSequence::CounterId(id)); }};
const Family kLatencyBasic{
    "Latency::Basic", [](std::int32_t id) { return Latency::Basic::ConvertCounterId(Latency::Basic::CounterId(id)); }};
const Family kLatencyTracker{"Latency::Tracker", [](std::int32_t id) {
                                 return Latency::Tracker::ConvertCounterId(Latency::Tracker::CounterId(id));
                             }};
const Family kCapture{"Capture",
                      [](std::int32_t id) { return Capture::ConvertStatusInfoId(Capture::StatusInfoId(id)); }};
// The result comes from the output operator, so rows for this family test that operator directly.
const Family kHttpMultiClient{"HTTP::MultiClient",
                              [](std::int32_t id) { return Written(HTTP::MultiClient::CounterId(id)); }};
const Family kTcpSession{"TCP::SessionInfo", [](std::int32_t id) { return Written(TCP::SessionInfo::CounterId(id)); }};

// Refers to one of the family constants above instead of copying its std::function; those
// constants outlive the table built inside the test.
struct NameCase {
    const Family& family;
    std::int32_t id;
    const char* expected;
};

TEST(CounterIdNames, KnownIdsAndFallbacksPrintAsTheServersName)
{
    // The same number can mean different things: 170 is IntervalDuration for Frame,
    // PacketCountBelowMinimum for SizeDistribution and OutOfSequenceCount for OutOfSequence.
    // Fallbacks differ too: 180 gives "Frame.CounterId(180)" with a dot, "Trigger::CounterId(180)"
    // with colons, and for Stream a bare "UNKNOWN" that drops the number. The lowest int32 is
    // written as a subtraction because 2147483648 alone does not fit an int.
    const NameCase cases[] = {
        {kFrame, 100, "PacketCount"},
        {kFrame, 170, "IntervalDuration"},
        {kFrame, 175, "Frame.CounterId(175)"},
        {kFrame, -1, "Frame.CounterId(-1)"},
        {kFrame, 180, "Frame.CounterId(180)"},
        {kStream, 160, "FramesizeMaximum"},
        {kStream, 170, "IntervalDuration"},
        {kStream, 180, "UNKNOWN"},
        {kStream, 0, "UNKNOWN"},
        {kStream, -1, "UNKNOWN"},
        {kTrigger, 130, "TimestampFirst"},
        {kTrigger, 180, "Trigger::CounterId(180)"},
        {kSizeDistribution, 170, "PacketCountBelowMinimum"},
        {kSizeDistribution, 180, "PacketCountAboveMaximum"},
        {kSizeDistribution, 190, "CounterId(190)"},
        {kOutOfSequence, 170, "OutOfSequenceCount"},
        {kOutOfSequence, 190, "IntervalDuration"},
        {kOutOfSequence, 210, "BiggestSequenceGap"},
        {kOutOfSequence, 220, "CounterId(220)"},
        {kLatencyBasic, 210, "PacketCountInvalid"},
        {kLatencyBasic, 220, "IntervalDuration"},
        {kLatencyBasic, 290, "CounterId(290)"},
        {kLatencyTracker, 210, "Resolution"},
        {kLatencyTracker, 260, "PacketCountInvalid"},
        {kLatencyTracker, 290, "IntervalDuration"},
        {kLatencyTracker, 300, "CounterId(300)"},
        {kCapture, 100, "PacketCount"},
        {kCapture, 140, "State"},
        {kCapture, 150, "StatusInfoId(150)"},
        {kCapture, -2147483647 - 1, "StatusInfoId(-2147483648)"},
        {kHttpMultiClient, 100, "Timestamp"},
        {kHttpMultiClient, 240, "CounterId(240)"},
        {kHttpMultiClient, 430, "Retransmissions"},
        {kHttpMultiClient, 510, "ConnectionAttemptsStarted"},
        {kHttpMultiClient, 600, "State_Closed"},
        {kHttpMultiClient, 605, "State_FinWait1"},
        {kHttpMultiClient, 610, "State_TimeWait"},
        {kHttpMultiClient, 611, "CounterId(611)"},
        {kHttpMultiClient, 700, "ConnectionTableSize"},
        {kHttpMultiClient, -5, "CounterId(-5)"},
        {kTcpSession, 100, "TimeSnapshotCreated"},
        {kTcpSession, 231, "CounterId(231)"},
        {kTcpSession, 232, "CurrentFlightSize"},
        {kTcpSession, 312, "AverageRoundTripTime"},
        {kTcpSession, 402, "NumFinSent"},
        {kTcpSession, 420, "IntervalDuration"},
    };
    for (const NameCase& c : cases) {
        // The family belongs in the trace because expected texts repeat between families,
        // "IntervalDuration" for one, and would not show which row failed.
        SCOPED_TRACE(std::string(c.family.name) + " " + std::to_string(c.id));
        // The number goes in raw and the family's own function casts it, so the loop needs no
        // knowledge of the id types.
        EXPECT_EQ(c.family.convert(c.id), c.expected);
    }
}

// CounterUnavailable builds its message from the output operator, so it must agree with the
// conversion function for every id, known or not.
TEST(CounterIdNames, OutputOperatorWritesTheConversionText)
{
    // The range starts below zero and ends past 290, the highest named id the table above has for
    // these families, so it takes in names, gaps and both outer sides. HTTP::MultiClient and
    // TCP::SessionInfo are absent because they have no conversion function to compare with.
    for (std::int32_t id = -1; id <= 300; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Written(Frame::CounterId(id)), Frame::ConvertCounterId(Frame::CounterId(id)));
        EXPECT_EQ(Written(Stream::CounterId(id)), Stream::ConvertCounterId(Stream::CounterId(id)));
        EXPECT_EQ(Written(Trigger::CounterId(id)), Trigger::ConvertTriggerCounterId(Trigger::CounterId(id)));
        EXPECT_EQ(Written(SizeDistribution::CounterId(id)),
                  SizeDistribution::ConvertCounterId(SizeDistribution::CounterId(id)));
        EXPECT_EQ(Written(OutOfSequence::CounterId(id)), OutOfSequence::ConvertCounterId(OutOfSequence::CounterId(id)));
        EXPECT_EQ(Written(Latency::Basic::CounterId(id)),
                  Latency::Basic::ConvertCounterId(Latency::Basic::CounterId(id)));
        EXPECT_EQ(Written(Latency::Tracker::CounterId(id)),
                  Latency::Tracker::ConvertCounterId(Latency::Tracker::CounterId(id)));
        EXPECT_EQ(Written(Capture::StatusInfoId(id)), Capture::ConvertStatusInfoId(Capture::StatusInfoId(id)));
    }
}

TEST(CounterIdNames, OutputOperatorAppendsWithoutSeparators)
{
    std::ostringstream out;
    // The middle id is unlisted, so a fallback text lands between two names. Chaining works only
    // if each operator returns the stream, and the joined result shows that none adds a space or
    // line break.
    out << Frame::CounterId::PacketCount << Trigger::CounterId(1) << HTTP::MultiClient::CounterId::Finished;
    EXPECT_EQ(out.str(), "PacketCountTrigger::CounterId(1)Finished");
}

} // namespace
