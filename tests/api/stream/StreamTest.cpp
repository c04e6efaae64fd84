/*
 * Checks, against an in-process simulator, how a stream object turns calls into server requests
 * and what it remembers locally. The usual pattern is to make a stream, clear the journal so that
 * its creation requests don't count, make the call under test, then compare the journal's command
 * names and arguments. Faults registered with the simulator make a chosen command throw or stay
 * unanswered, which shows what the local objects keep after a failure. Table rows run the same
 * checks over several setters and commands.
 */
#include "api/stream/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/ScheduleGroup.h"
#include "api/frame/Frame.h"
#include "api/stream/MultipleBurstModifier.h"
#include "api/stream/StreamRuntimeStatus.h"
#include "common/Duration.h"
#include "communication/commands/Stream.h"
#include "communication/commands/Frame.h"
#include "tests/support/SimFixture.h"
#include "communication/commands/Server.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RemoteId;

class StreamTest : public SimTest {
protected:
    StreamTest() : SimTest({.connect = Connect::StandIn, .ports = {"nontrunk-1"}}) {}
};

TEST_F(StreamTest, NewStreamHoldsTheServerDefaultsAndCostsOneCreateWithThePortsId)
{
    sim.clearJournal();
    Stream* stream = AddStream();

    // The whole list is compared, so an extra request during creation fails the test just as a
    // missing one does.
    ASSERT_EQ(journal().names(), std::vector<std::string>{WireName<Wire::Stream::Create>()});
    EXPECT_EQ(ArgumentOf<RemoteId>(journal().requests<Wire::Stream::Create>().at(0), 0), ports[0]->getRemoteId());
    EXPECT_EQ(stream->NumberOfFramesGet(), 100);
    EXPECT_EQ(stream->InterFrameGapGet(), 10000000);
    EXPECT_EQ(stream->InitialTimeToWaitGet(), 0);
    EXPECT_EQ(stream->PortGet(), ports[0]);
    EXPECT_TRUE(stream->FrameGet().empty());
    EXPECT_EQ(stream->ParentGet(), ports[0]);
    EXPECT_EQ(stream->GetMetaDataName(), "Stream");
}

// One setter and getter pair with the request it must cause. The attribute is a separate key
// because it can differ from the method names: InterFrameGapSet is reported under
// "InterPacketGap".
struct SettingRow {
    const char* name;
    void (Stream::*set)(long long);
    long long (Stream::*get)() const;
    std::string command;
    const char* attribute;
    long long value;
    std::string attributeText;
};

// The values expose narrowing. 5000000000 cut to 32 bits would arrive as 705032704, and 3000000000
// is above the signed 32-bit maximum of 2147483647. -1 checks that the sign survives. Each value
// also differs from the default of its setting (100, 10000000 and 0), so a setter that does
// nothing can't pass.
const SettingRow kSettings[] = {
    {"UntilStopped", &Stream::NumberOfFramesSet, &Stream::NumberOfFramesGet,
     WireName<Wire::Stream::SetNumberOfFrames>(), "NumberOfFrames", -1, "-1"},
    {"LargeCount", &Stream::NumberOfFramesSet, &Stream::NumberOfFramesGet, WireName<Wire::Stream::SetNumberOfFrames>(),
     "NumberOfFrames", 5000000000LL, "5000000000"},
    {"Gap", &Stream::InterFrameGapSet, &Stream::InterFrameGapGet, WireName<Wire::Stream::SetInterFrameGap>(),
     "InterPacketGap", 1500000, Duration(1500000).toString()},
    {"Wait", &Stream::InitialTimeToWaitSet, &Stream::InitialTimeToWaitGet,
     WireName<Wire::Stream::SetInitialTimeToWait>(), "InitialTimeToWait", 3000000000LL,
     Duration(3000000000LL).toString()},
};

TEST_F(StreamTest, SettersSendTheValueAsSixtyFourBitsAndKeepItOnceAccepted)
{
    for (const SettingRow& row : kSettings) {
        SCOPED_TRACE(row.name);
        // A new stream for each row keeps a value set by an earlier row from satisfying a later
        // one, as both count rows use the same getter.
        Stream* stream = AddStream();
        sim.clearJournal();

        (stream->*row.set)(row.value);

        const std::vector<sim::JournalEntry> sent = journal().requests(row.command);
        // Must be an ASSERT, since the lines below index sent[0].
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(ArgumentOf<RemoteId>(sent[0], 0), stream->getRemoteId());
        EXPECT_EQ(ArgumentOf<long long>(sent[0], 1), row.value);
        EXPECT_EQ((stream->*row.get)(), row.value);
        EXPECT_EQ(stream->GetAttributeGetters().at(row.attribute)(), row.attributeText);
        // Reading back costs nothing.
        EXPECT_EQ(journal().names().size(), 1u);
    }
}

TEST_F(StreamTest, RefusedSettingLeavesTheCopyAsItWas)
{
    for (const SettingRow& row : kSettings) {
        SCOPED_TRACE(row.name);
        Stream* stream = AddStream();
        // Read before the refused call. As the row's value differs from it, a setter that stored
        // the value before the server accepted it would be caught.
        const long long before = (stream->*row.get)();
        sim.addFault(sim::Fault::Throw(row.command, {"DomainError", "InvalidConfig"}, "refused"));

        EXPECT_THROW((stream->*row.set)(row.value), Korbalux::RPC::Exception);
        EXPECT_EQ((stream->*row.get)(), before);
    }
}

TEST_F(StreamTest, StartStopAndResultClearSendOneCommandEachWithTheStreamsId)
{
    Stream* stream = AddStream();
    struct Row {
        std::string command;
        void (Stream::*call)();
    };
    // Stop is listed twice on purpose: the second call must send its command again instead of
    // being dropped because the stream was already stopped.
    for (const Row& row :
         {Row{WireName<Wire::Stream::Start>(), &Stream::Start}, Row{WireName<Wire::Stream::Stop>(), &Stream::Stop},
          Row{WireName<Wire::Stream::Stop>(), &Stream::Stop},
          Row{WireName<Wire::Stream::ClearCounters>(), &Stream::ResultClear}}) {
        SCOPED_TRACE(row.command);
        sim.clearJournal();
        (stream->*row.call)();
        ASSERT_EQ(journal().names(), std::vector<std::string>{row.command});
        EXPECT_EQ(ArgumentOf<RemoteId>(journal().entries().back(), 0), stream->getRemoteId());
    }
}

TEST_F(StreamTest, RefusedCreationAddsNothing)
{
    sim.addFault(sim::Fault::Throw(WireName<Wire::Stream::Create>(), {"DomainError", "ConfigError"}, "no room"));

    EXPECT_THROW(AddStream(), Korbalux::RPC::Exception);
    // A refused creation must leave no half-made stream, neither among the port's children nor in
    // the fixture's list.
    EXPECT_TRUE(ports[0]->GetChildrenByType<Stream>().empty());
    EXPECT_TRUE(streams.empty());
}

TEST_F(StreamTest, FramesAreKeptInCreationOrderAndDestroyedByIdentity)
{
    Stream* stream = AddStream();
    Stream* other = AddStream();
    Frame* first = stream->FrameAdd();
    Frame* second = stream->FrameAdd();
    Frame* foreign = other->FrameAdd();
    EXPECT_EQ(stream->FrameGet(), (std::vector<Frame*>{first, second}));
    // Copied now because the frame no longer exists when the journal is checked.
    const RemoteId firstId = first->getRemoteId();
    proxy::Proxy<Frame> firstHandle(first);
    sim.clearJournal();

    // This frame belongs to the other stream, so the call must neither send a request nor remove
    // anything.
    stream->FrameDestroy(*foreign);
    connection->Sync();
    // Sync sends this one request itself. Finding it alone proves that no Destroy went out ahead
    // of it.
    EXPECT_EQ(Journal(sim.journal()).names(), std::vector<std::string>{WireName<Wire::Server::GetCurrentTimestamp>()});
    EXPECT_EQ(other->FrameGet(), std::vector<Frame*>{foreign});

    stream->FrameDestroy(*first);
    connection->Sync();
    EXPECT_TRUE(firstHandle.IsNull());
    EXPECT_EQ(stream->FrameGet(), std::vector<Frame*>{second});
    // Filtered by command because the journal, not cleared since the foreign frame was tried, also
    // holds the requests of both Sync calls.
    const std::vector<sim::JournalEntry> destroyed = journal().requests<Wire::Frame::Destroy>();
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(ArgumentOf<RemoteId>(destroyed[0], 0), firstId);
}

TEST_F(StreamTest, FrameCreationRefusedAddsNoFrame)
{
    Stream* stream = AddStream();
    Frame* kept = stream->FrameAdd();
    sim.addFault(sim::Fault::Throw(WireName<Wire::Frame::Create>(), {"DomainError", "ConfigError"}, "no room"));

    // The frame added before the fault shows that a failure leaves the existing list untouched,
    // not merely empty.
    EXPECT_THROW(stream->FrameAdd(), Korbalux::RPC::Exception);
    EXPECT_EQ(stream->FrameGet(), std::vector<Frame*>{kept});
}

TEST_F(StreamTest, TeardownDestroysFramesFirstToLastThenTheStreamWithoutWaiting)
{
    Stream* stream = AddStream();
    const RemoteId streamId = stream->getRemoteId();
    const RemoteId first = stream->FrameAdd()->getRemoteId();
    const RemoteId second = stream->FrameAdd()->getRemoteId();
    // The modifier and the status are further children of the stream, yet the expected list below
    // has no request for them: only frames and the stream itself are destroyed on the server.
    stream->MultipleBurstModifierAdd();
    stream->StatusGet();
    // A reply that never comes would hang a teardown that waited for it.
    sim.addFault(sim::Fault::NoReply(WireName<Wire::Stream::Destroy>()));
    // One unanswered reply for each of the two frames.
    sim.addFault(sim::Fault::NoReply(WireName<Wire::Frame::Destroy>()).times(2));
    sim.clearJournal();

    RemoveStream(stream);

    std::vector<std::pair<std::string, RemoteId>> sent;
    for (const sim::JournalEntry& entry : journal().entries()) {
        sent.emplace_back(entry.command, ArgumentOf<RemoteId>(entry, 0));
    }
    // Pairs of command and id pin the order as well: swapping the two frames, or sending the
    // stream's Destroy first, fails.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, RemoteId>>{{WireName<Wire::Frame::Destroy>(), first},
                                                                   {WireName<Wire::Frame::Destroy>(), second},
                                                                   {WireName<Wire::Stream::Destroy>(), streamId}}));
}

TEST_F(StreamTest, StreamDestroyedWhileInAScheduleGroupLeavesTheGroup)
{
    ChildObject<ScheduleGroup> group = MakeChildObject<ScheduleGroup>(*connection);
    Stream* stream = AddStream();
    Stream* staying = AddStream();
    group.Get()->MembersAdd(*stream);
    group.Get()->MembersAdd(*staying);
    // Done only for the stream that is removed; the other one is a member through MembersAdd alone
    // and must remain.
    stream->SetScheduleGroup(*group.Get());

    RemoveStream(stream);

    EXPECT_EQ(group.Get()->MembersLengthGet(), 1);
    EXPECT_EQ(group.Get()->MembersGet(), std::vector<AbstractObject*>{staying});
}

TEST_F(StreamTest, RuntimeStatusIsMadeOnceAndFetchedOnce)
{
    Stream* stream = AddStream();
    sim.clearJournal();

    StreamRuntimeStatus* status = stream->StatusGet();
    // The same pointer must come back, and the journal check that follows shows that the second
    // call sent no request.
    EXPECT_EQ(stream->StatusGet(), status);
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Wire::Stream::GetRuntimeStatus>()});
    EXPECT_EQ(status->ParentGet(), stream);
}

TEST_F(StreamTest, FailedFirstStatusFetchKeepsNothingAndTheNextCallTriesAgain)
{
    Stream* stream = AddStream();
    sim.addFault(sim::Fault::Throw(WireName<Wire::Stream::GetRuntimeStatus>(), {"TechnicalError"}, "busy"));

    EXPECT_THROW(stream->StatusGet(), Korbalux::RPC::Exception);
    // A status left behind here would be handed out by the next call without ever having been
    // fetched.
    EXPECT_TRUE(stream->GetChildrenByType<StreamRuntimeStatus>().empty());
    // The fault covers a single request, so this second fetch succeeds.
    EXPECT_NE(stream->StatusGet(), nullptr);
}

TEST_F(StreamTest, DescriptionSendsNothingForTheSettings)
{
    Stream* stream = AddStream();
    stream->NumberOfFramesSet(7);
    // Drops the setter's own request. The 7 in the text then has to come from the local copy, and
    // it can't be mistaken for the default of 100.
    sim.clearJournal();

    const std::string text = stream->DescriptionGet();

    EXPECT_NE(text.find("NumberOfFrames: 7"), std::string::npos) << text;
    EXPECT_TRUE(journal().names().empty());
}

} // namespace
} // namespace API::Testing
