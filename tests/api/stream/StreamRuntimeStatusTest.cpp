/*
 * Checks how a stream's runtime status is read from server records, refreshed and shown as text.
 * Record builds the nested lists a server would send, and a fault on the status command makes the
 * simulator return them, so readings the simulator would not produce by itself can be tried.
 * StatusGet on a new stream fetches the first record; Refresh, the stream's description and the
 * batched refresh replace it later. A failed or unreadable reply must leave the previous record
 * whole. The last fixtures use the simulator's own replies, with a legacy profile and with a clock
 * moved by hand.
 */
#include "api/stream/StreamRuntimeStatus.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/core/InvalidEnumException.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "sim/SimConfig.h"
#include "communication/commands/Stream.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;
using Status = StreamRuntimeStatus::transmit_status;
using ErrorStatus = StreamRuntimeStatus::transmit_error_status;
using ErrorSource = StreamRuntimeStatus::transmit_error_source;

// One status record as a server writes it: LIST[INT64 time, LIST[INT32 keys, INT32 values]].
RecursiveAttribute Record(long long timestampNs, std::vector<int> keys, std::vector<int> values)
{
    // The time travels as a list of one element, followed by keys and values as two parallel
    // lists. Their lengths are not compared here, which lets a test build a record with two keys
    // and one value.
    return RecursiveAttribute(std::vector<RecursiveAttribute>{
        RecursiveAttribute(std::vector<long long>{timestampNs}),
        RecursiveAttribute(std::vector<RecursiveAttribute>{RecursiveAttribute(std::move(keys)),
                                                           RecursiveAttribute(std::move(values))})});
}

class StreamRuntimeStatusTest : public SimTest {
protected:
    StreamRuntimeStatusTest() : SimTest({.connect = Connect::StandIn, .ports = {"nontrunk-1"}}) {}

protected:
    // The status of a new stream, built from `record`.
    StreamRuntimeStatus* StatusFrom(const RecursiveAttribute& record)
    {
        // Armed before the status is first asked for, since StatusGet fetches the record itself.
        // The fault is tied to the command name, so the requests that create the stream do not use
        // it up.
        sim.addFault(sim::Fault::Code(WireName<Wire::Stream::GetRuntimeStatus>(), 100, record));
        return AddStream()->StatusGet();
    }
};

// A map as sent by the server, and the three readings expected from it.
struct ReadingRow {
    const char* name;
    std::vector<int> keys;
    std::vector<int> values;
    Status status;
    ErrorStatus errorStatus;
    ErrorSource errorSource;
};

// Key 1 holds the transmit status, 100 the error status and 101 the error source. A missing key
// reads as INACTIVE or NONE, while a key with an unlisted value reads as UNKNOWN, so {1: 0} and an
// empty map differ. For the repeated key, {1, 1} with {2, 1} first says active and then inactive,
// and the second counts.
const ReadingRow kReadings[] = {
    {"EmptyMapReadsAsIdle", {}, {}, Status::INACTIVE, ErrorStatus::NONE, ErrorSource::NONE},
    {"Active", {1}, {2}, Status::ACTIVE, ErrorStatus::NONE, ErrorSource::NONE},
    {"Inactive", {1}, {1}, Status::INACTIVE, ErrorStatus::NONE, ErrorSource::NONE},
    {"StatusZeroIsUnknown", {1}, {0}, Status::UNKNOWN, ErrorStatus::NONE, ErrorSource::NONE},
    {"StatusThreeIsUnknown", {1}, {3}, Status::UNKNOWN, ErrorStatus::NONE, ErrorSource::NONE},
    {"OutOfResources",
     {100, 101},
     {1, 1},
     Status::INACTIVE,
     ErrorStatus::OUT_OF_RESOURCES,
     ErrorSource::INTERFACE_HARDWARE},
    {"ErrorStatusTwoIsUnknown", {100}, {2}, Status::INACTIVE, ErrorStatus::UNKNOWN, ErrorSource::NONE},
    {"SchedulingConflict", {101}, {2}, Status::INACTIVE, ErrorStatus::NONE, ErrorSource::SCHEDULING_CONFLICT},
    {"TxUser", {101}, {3}, Status::INACTIVE, ErrorStatus::NONE, ErrorSource::TXUSER},
    {"SourceFourIsUnknown", {101}, {4}, Status::INACTIVE, ErrorStatus::NONE, ErrorSource::UNKNOWN},
    {"SourceMinusOneIsUnknown", {101}, {-1}, Status::INACTIVE, ErrorStatus::NONE, ErrorSource::UNKNOWN},
    {"LaterDuplicateKeyWins", {1, 1}, {2, 1}, Status::INACTIVE, ErrorStatus::NONE, ErrorSource::NONE},
    {"UnknownKeysAreIgnored", {7, 1}, {99, 2}, Status::ACTIVE, ErrorStatus::NONE, ErrorSource::NONE},
};

TEST_F(StreamRuntimeStatusTest, ServerValuesReadAsTheirStatus)
{
    long long timestampNs = 1700000000000000000LL;
    for (const ReadingRow& row : kReadings) {
        SCOPED_TRACE(row.name);
        // A fresh time per row ties the readings to that row's record; one left from an earlier
        // row would fail the timestamp check. The large start value also needs the full 64 bits.
        ++timestampNs;
        const StreamRuntimeStatus* status = StatusFrom(Record(timestampNs, row.keys, row.values));

        EXPECT_EQ(status->StatusGet(), row.status);
        EXPECT_EQ(status->ErrorStatusGet(), row.errorStatus);
        EXPECT_EQ(status->ErrorSourceGet(), row.errorSource);
        EXPECT_EQ(status->RefreshTimestampGet(), timestampNs);
    }
}

TEST_F(StreamRuntimeStatusTest, AttributesShowTheTexts)
{
    // Paired by position, the lists mean 1 is 1, 100 is 1 and 101 is 3, which gives the three
    // texts below.
    StreamRuntimeStatus* status = StatusFrom(Record(42, {1, 100, 101}, {1, 1, 3}));
    const MetaData::AttributeGetters& attributes = status->GetAttributeGetters();

    EXPECT_EQ(attributes.at("Status")(), "Inactive");
    EXPECT_EQ(attributes.at("ErrorStatus")(), "OutOfResources");
    EXPECT_EQ(attributes.at("ErrorSource")(), "TxUser");
    EXPECT_EQ(attributes.at("Refresh timestamp")(), "42");
    EXPECT_EQ(status->GetMetaDataName(), "StreamRuntimeStatus");
}

struct MalformedRow {
    const char* name;
    RecursiveAttribute record;
    // The end of the expected error message, after the fixed part that names the command.
    std::string fault;
};

TEST_F(StreamRuntimeStatusTest, MalformedRecordKeepsTheLastOne)
{
    // Three ways to break a record: map lists of unequal length, a record with no map at all, and
    // text where the time should be.
    const MalformedRow rows[] = {
        {"KeysWithoutValues", Record(5, {1, 100}, {2}), Korbalux::RPC::kMapLengthMismatch},
        {"NoMap", RecursiveAttribute(std::vector<RecursiveAttribute>{RecursiveAttribute(std::vector<long long>{5})}),
         "the wrong number of values"},
        {"TimestampOfWrongKind",
         RecursiveAttribute(std::vector<RecursiveAttribute>{RecursiveAttribute(std::vector<std::string>{"now"}),
                                                            RecursiveAttribute(std::vector<RecursiveAttribute>{})}),
         "a value of the wrong kind"},
    };
    // The good record that has to survive each row. Its values differ from the defaults, so a
    // status that was merely reset would be noticed too.
    StreamRuntimeStatus* status = StatusFrom(Record(9, {1, 101}, {2, 3}));

    for (const MalformedRow& row : rows) {
        SCOPED_TRACE(row.name);
        sim.addFault(sim::Fault::Code(WireName<Wire::Stream::GetRuntimeStatus>(), 100, row.record));
        try {
            status->Refresh();
            ADD_FAILURE() << "no error";
        } catch (const Korbalux::RPC::ClientErrors::MalformedReply& error) {
            EXPECT_EQ(error.getMessage(),
                      "Malformed reply to Stream.GetRuntimeStatus: unreadable result: " + row.fault);
        }
        // The record must be read completely before anything is stored. The first two rows carry a
        // readable time of 5, so storing the time early would show 5 here instead of 9.
        EXPECT_EQ(status->StatusGet(), Status::ACTIVE);
        EXPECT_EQ(status->ErrorSourceGet(), ErrorSource::TXUSER);
        EXPECT_EQ(status->RefreshTimestampGet(), 9);
    }
}

TEST_F(StreamRuntimeStatusTest, RefreshAndDescriptionFetchAgain)
{
    StreamRuntimeStatus* status = StatusFrom(Record(1, {1}, {1}));
    // The status is a child of its stream in the object tree, so the stream is reached through the
    // parent.
    Stream* stream = dynamic_cast<Stream*>(status->ParentGet());
    // The two faults are used up in the order they were added: the first answers Refresh, the
    // second the fetch made by DescriptionGet.
    sim.addFault(sim::Fault::Code(WireName<Wire::Stream::GetRuntimeStatus>(), 100, Record(2, {1}, {2})));
    sim.addFault(sim::Fault::Code(WireName<Wire::Stream::GetRuntimeStatus>(), 100, Record(3, {1}, {1})));
    sim.clearJournal();

    status->Refresh();
    EXPECT_EQ(status->StatusGet(), Status::ACTIVE);
    EXPECT_EQ(status->RefreshTimestampGet(), 2);

    // Building the description fetches the status anew, so this getter costs a request and changes
    // the object: the time goes from 2 to 3 and the state back to inactive.
    const std::string text = stream->DescriptionGet();
    EXPECT_NE(text.find("Status: Inactive"), std::string::npos) << text;
    EXPECT_EQ(status->RefreshTimestampGet(), 3);
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Wire::Stream::GetRuntimeStatus>(),
                                                           WireName<Wire::Stream::GetRuntimeStatus>()}));
}

TEST_F(StreamRuntimeStatusTest, ServerErrorKeepsTheRecord)
{
    StreamRuntimeStatus* status = StatusFrom(Record(1, {1}, {2}));
    sim.addFault(sim::Fault::Throw(WireName<Wire::Stream::GetRuntimeStatus>(), {"TechnicalError"}, "busy"));
    // Result code 102 arrives without a remote exception and surfaces as BadResultCode, a
    // different path from the thrown error above. Both must leave the record alone.
    sim.addFault(sim::Fault::Code(WireName<Wire::Stream::GetRuntimeStatus>(), 102));

    EXPECT_THROW(status->Refresh(), Korbalux::RPC::Exception);
    EXPECT_THROW(status->Refresh(), Korbalux::RPC::Client::BadResultCode);
    EXPECT_EQ(status->StatusGet(), Status::ACTIVE);
    EXPECT_EQ(status->RefreshTimestampGet(), 1);
}

// Starts the batched refresh of `statuses` and takes the replies in, as the
// root object's ResultsRefresh does for one connection->
void RefreshTogether(const Korbalux::RPC::Client& client, const std::vector<StreamRuntimeStatus*>& statuses)
{
    // A vector of derived pointers does not convert to a vector of base pointers, so the elements
    // are copied over one by one.
    const std::vector<AbstractRefreshableResult*> results(statuses.begin(), statuses.end());
    // RefreshResults has returned its full list of pending results before the first reply is
    // accepted, so the requests are under way together.
    for (const std::shared_ptr<AbstractAsyncResult>& pending : Detail::RefreshResults(client, results)) {
        pending->AcceptResults();
    }
}

TEST_F(StreamRuntimeStatusTest, BatchedRefreshAsksForEveryStreamInOneRequestAndMatchesRecordsByPosition)
{
    StreamRuntimeStatus* first = StatusFrom(Record(1, {1}, {1}));
    StreamRuntimeStatus* second = StatusFrom(Record(1, {1}, {1}));
    const RemoteId secondId = dynamic_cast<Stream*>(second->ParentGet())->getRemoteId();
    const RemoteId firstId = dynamic_cast<Stream*>(first->ParentGet())->getRemoteId();
    // Two records for two streams, differing in time and content so that a swap would show.
    sim.addFault(sim::Fault::Code(
        WireName<Wire::Batch<Wire::Bound<Wire::Stream::GetRuntimeStatus>>>(), 100,
        RecursiveAttribute(std::vector<RecursiveAttribute>{Record(7, {1}, {2}), Record(8, {100}, {1})})));
    sim.clearJournal();

    // The streams are passed in the reverse of their creation order. Record 7 must therefore reach
    // the second stream and record 8 the first; matching by creation order or by id would mix them
    // up.
    RefreshTogether(connection->client, {second, first});

    ASSERT_EQ(journal().names(),
              std::vector<std::string>{WireName<Wire::Batch<Wire::Bound<Wire::Stream::GetRuntimeStatus>>>()});
    EXPECT_EQ(ArgumentOf<std::vector<RemoteId>>(journal().entries().back(), 0),
              (std::vector<RemoteId>{secondId, firstId}));
    EXPECT_EQ(second->StatusGet(), Status::ACTIVE);
    EXPECT_EQ(second->RefreshTimestampGet(), 7);
    EXPECT_EQ(first->ErrorStatusGet(), ErrorStatus::OUT_OF_RESOURCES);
    EXPECT_EQ(first->RefreshTimestampGet(), 8);
}

TEST_F(StreamRuntimeStatusTest, BatchedReplyWithAnotherRecordCountUpdatesNothing)
{
    StreamRuntimeStatus* first = StatusFrom(Record(1, {1}, {1}));
    StreamRuntimeStatus* second = StatusFrom(Record(1, {1}, {1}));
    // One record for two streams: by position it would fit the first, yet the count no longer
    // proves which stream it belongs to.
    sim.addFault(sim::Fault::Code(WireName<Wire::Batch<Wire::Bound<Wire::Stream::GetRuntimeStatus>>>(), 100,
                                  RecursiveAttribute(std::vector<RecursiveAttribute>{Record(7, {1}, {2})})));

    // The count is checked before any record is handed out, so even the first stream keeps time 1
    // instead of taking 7.
    EXPECT_THROW(RefreshTogether(connection->client, {first, second}), TechnicalError);
    EXPECT_EQ(first->RefreshTimestampGet(), 1);
    EXPECT_EQ(second->RefreshTimestampGet(), 1);
}

// Runs against the simulator's legacy profile, which lacks the batched status command.
class LegacyStreamRuntimeStatusTest : public SimTest {
protected:
    LegacyStreamRuntimeStatusTest()
        : SimTest({.server = Legacy(), .connect = Connect::StandIn, .ports = {"nontrunk-1"}})
    {
    }

    // Static so the constructor can call it for the base class's arguments, before the fixture is
    // built.
    static sim::SimConfig Legacy()
    {
        sim::SimConfig config;
        config.profile = sim::Profile::Legacy;
        return config;
    }
};

TEST_F(LegacyStreamRuntimeStatusTest, ServerWithoutTheBatchGetsOneRequestPerStream)
{
    StreamRuntimeStatus* first = AddStream()->StatusGet();
    StreamRuntimeStatus* second = AddStream()->StatusGet();
    sim.clearJournal();

    RefreshTogether(connection->client, {first, second});

    const std::vector<sim::JournalEntry> sent = journal().requests<Wire::Stream::GetRuntimeStatus>();
    // The total is checked as well as the status requests: with two entries in all, no batch was
    // tried and refused first.
    ASSERT_EQ(journal().names().size(), 2u);
    ASSERT_EQ(sent.size(), 2u);
    // The single requests follow the order in which the statuses were passed.
    EXPECT_EQ(ArgumentOf<RemoteId>(sent[0], 0), dynamic_cast<Stream*>(first->ParentGet())->getRemoteId());
    EXPECT_EQ(ArgumentOf<RemoteId>(sent[1], 0), dynamic_cast<Stream*>(second->ParentGet())->getRemoteId());
}

// The simulator's clock moves only as far as the tests advance it, so a stream's state at a given
// time does not depend on how fast the test runs.
class ManualClockStreamTest : public SimTest {
protected:
    ManualClockStreamTest() : SimTest({.server = ManualClock(), .connect = Connect::StandIn, .ports = {"nontrunk-1"}})
    {
    }

    static sim::SimConfig ManualClock()
    {
        sim::SimConfig config;
        config.clock = sim::ClockMode::Manual;
        return config;
    }
};

TEST_F(ManualClockStreamTest, StatusFollowsTheStreamFromStartToItsLastFrame)
{
    Stream* stream = AddStream();
    stream->FrameAdd();
    stream->NumberOfFramesSet(10);
    // Ten frames with a gap of 1000000 take about 10000000 on the clock; the later step of
    // 20000000 is well beyond the last one.
    stream->InterFrameGapSet(1000000);
    StreamRuntimeStatus* status = stream->StatusGet();
    EXPECT_EQ(status->StatusGet(), Status::INACTIVE);

    stream->Start();
    status->Refresh();
    EXPECT_EQ(status->StatusGet(), Status::ACTIVE);
    // Exact equality works because the clock stands still between the refresh and this read.
    EXPECT_EQ(status->RefreshTimestampGet(), sim.clockNs());

    sim.advanceClock(20000000);
    status->Refresh();
    // Finishing by itself is not an error: the stream turns inactive with both error readings at
    // NONE.
    EXPECT_EQ(status->StatusGet(), Status::INACTIVE);
    EXPECT_EQ(status->ErrorStatusGet(), ErrorStatus::NONE);
    EXPECT_EQ(status->ErrorSourceGet(), ErrorSource::NONE);
}

TEST_F(ManualClockStreamTest, EndlessStreamIsActiveUntilStopped)
{
    Stream* stream = AddStream();
    stream->FrameAdd();
    // A count of -1 makes the stream endless, so even an hour on the clock, 3600000000000 ns, does
    // not finish it.
    stream->NumberOfFramesSet(-1);
    stream->Start();
    sim.advanceClock(3600000000000LL);
    StreamRuntimeStatus* status = stream->StatusGet();
    EXPECT_EQ(status->StatusGet(), Status::ACTIVE);

    stream->Stop();
    // The object keeps its old record after Stop, so it has to be refreshed before it can show the
    // change.
    status->Refresh();
    EXPECT_EQ(status->StatusGet(), Status::INACTIVE);
}

TEST(StreamRuntimeStatusTexts, EveryValueHasItsTextAndOthersAreRefused)
{
    EXPECT_EQ(ConvertRuntimeTransmitStatus(Status::UNKNOWN), "UnknownTransmitStatus");
    EXPECT_EQ(ConvertRuntimeTransmitStatus(Status::INACTIVE), "Inactive");
    EXPECT_EQ(ConvertRuntimeTransmitStatus(Status::ACTIVE), "Active");
    EXPECT_EQ(ConvertRuntimeTransmitErrorStatus(ErrorStatus::UNKNOWN), "UnknownErrorStatus");
    EXPECT_EQ(ConvertRuntimeTransmitErrorStatus(ErrorStatus::NONE), "None");
    EXPECT_EQ(ConvertRuntimeTransmitErrorStatus(ErrorStatus::OUT_OF_RESOURCES), "OutOfResources");
    EXPECT_EQ(ConvertRuntimeTransmitErrorSource(ErrorSource::UNKNOWN), "UnknownErrorSource");
    EXPECT_EQ(ConvertRuntimeTransmitErrorSource(ErrorSource::NONE), "None");
    EXPECT_EQ(ConvertRuntimeTransmitErrorSource(ErrorSource::INTERFACE_HARDWARE), "Interface");
    EXPECT_EQ(ConvertRuntimeTransmitErrorSource(ErrorSource::SCHEDULING_CONFLICT), "SchedulingConflict");
    EXPECT_EQ(ConvertRuntimeTransmitErrorSource(ErrorSource::TXUSER), "TxUser");

    // The enum's numbers are not those in the server's records: 2 in a record reads as ACTIVE, yet
    // here it is no valid enumerator. A raw record value must therefore be translated and not
    // cast.
    EXPECT_THROW(ConvertRuntimeTransmitStatus(static_cast<Status>(2)), InvalidEnumException<Status>);
    EXPECT_THROW(ConvertRuntimeTransmitErrorStatus(static_cast<ErrorStatus>(-2)), InvalidEnumException<ErrorStatus>);
    EXPECT_THROW(ConvertRuntimeTransmitErrorSource(static_cast<ErrorSource>(4)), InvalidEnumException<ErrorSource>);
    std::ostringstream out;
    // The stream operators print the same texts as the conversion functions.
    out << Status::ACTIVE << ErrorStatus::NONE << ErrorSource::TXUSER;
    EXPECT_EQ(out.str(), "ActiveNoneTxUser");
}

} // namespace
} // namespace API::Testing
