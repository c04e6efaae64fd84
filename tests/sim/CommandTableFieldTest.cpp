// Settings served from an object's field (CommandTable::addField), on a table
// the test builds and calls directly.

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include "communication/Exceptions.h"
#include "communication/commands/Latency.h"
#include "communication/commands/PacketDump.h"
#include "communication/commands/Stream.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/Dispatcher.h"
#include "sim/SimState.h"

namespace sim {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;
namespace Dump = Wire::PacketDump;

// The field lives in a base, as settings shared by several kinds do.
struct KnobBase : SimObject {
    int lengthBytes = 100;
};

// The kind that the commands are bound to. Its fields cover the three value types the Set commands
// below carry: int, std::string and long long.
struct Knob : KnobBase {
    static constexpr std::string_view kKind = "knob";
    std::string filter = "initial";
    long long frames = 0;
    // What the length may not exceed; a check that reads its object.
    int limitBytes = 1000;
};

// A second kind in the same object store, whose ids the commands bound to Knob must not accept.
struct OtherKind : SimObject {
    static constexpr std::string_view kKind = "other";
};

// The commands' types against the field's: what addField's static checks decide.
static_assert(detail::kSetsField<Dump::SetSnapshotLength, int>);
// An int would fit into a long long without loss, but the match is on the type and not on whether
// the value converts; the unsigned case below is refused likewise.
static_assert(!detail::kSetsField<Dump::SetSnapshotLength, long long>);
static_assert(!detail::kSetsField<Dump::SetFilter, int>);
static_assert(!detail::kSetsField<Dump::GetSnapshotLength, int>); // a Get is no Set
static_assert(detail::kGetsField<Dump::GetSnapshotLength, int>);
static_assert(!detail::kGetsField<Dump::GetSnapshotLength, unsigned>);
static_assert(!detail::kGetsField<Dump::SetSnapshotLength, int>); // a Set is no Get
// A range-checked result may be served from the plain number.
static_assert(detail::kGetsField<Wire::Latency::Basic::Tags::GetTagPosition, int>);

// Sets up by hand what a handler needs: a state with the default configuration, one connection, a
// dispatcher and a context, with one object of each kind. The table starts empty and each test
// adds the commands it is about, then runs their handlers directly, without a socket and without
// running the loop. gtest builds a new fixture for each test, so neither registrations nor field
// values carry over.
class CommandTableFieldTest : public ::testing::Test {
protected:
    CommandTableFieldTest()
        : state(SimConfig{}),
          connection(1),
          dispatcher(state, table, loop),
          context(state, connection, dispatcher, [] { return CommandContext::Answer(); }),
          knob(state.objects().create<Knob>(std::nullopt)),
          other(state.objects().create<OtherKind>(std::nullopt))
    {
    }

    // Finds the entry by the wire name of Cmd, packs the arguments into a tuple as a request would
    // carry them, and returns the handler's answer still packed. The test must have added Cmd to
    // the table first. What the handler throws passes straight through to the caller, which is how
    // the refusals below are seen.
    template <typename Cmd, typename... Args>
    RecursiveAttribute call(Args&&... args)
    {
        const std::string name = Wire::GetTypeName<Cmd>();
        const CommandTable::Entry* entry = table.find(name);
        EXPECT_NE(entry, nullptr) << name;
        using Korbalux::RPC::Pack;
        return entry->handler(context, Pack(std::make_tuple(std::forward<Args>(args)...)));
    }

    // Goes through the Get command's handler and unpacks its answer, so it checks what a client
    // would be told and not the field itself.
    template <typename T, typename Get>
    T read(const RemoteId& id)
    {
        return Korbalux::RPC::Extract<T>(call<Get>(id));
    }

    // Members are constructed in this order, whatever the constructor's list says. The dispatcher
    // refers to state, table and loop, and the context to state, connection and dispatcher, so
    // each has to stay below what it refers to.
    CommandTable table;
    SimState state;
    Connection connection;
    boost::asio::io_context loop;
    Dispatcher dispatcher;
    CommandContext context;
    // Both refer to the objects held in state, so a value written by a handler is visible here
    // without another lookup.
    Knob& knob;
    OtherKind& other;
};

TEST_F(CommandTableFieldTest, GetAnswersTheFieldAndSetWritesIt)
{
    table.addField<Dump::SetFilter, Dump::GetFilter, Knob>(&Knob::filter);
    table.addField<Dump::SetSnapshotLength, Dump::GetSnapshotLength, Knob>(&Knob::lengthBytes);

    // The extra parentheses keep the macro from taking the comma between the template arguments as
    // its own.
    EXPECT_EQ((read<std::string, Dump::GetFilter>(knob.id())), "initial");
    EXPECT_EQ((read<int, Dump::GetSnapshotLength>(knob.id())), 100);

    call<Dump::SetFilter>(knob.id(), std::string("udp"));
    call<Dump::SetSnapshotLength>(knob.id(), 64);

    // The new values are checked in the object and again through the Gets, so a Set that wrote
    // elsewhere or a Get that answered from an old copy would fail.
    EXPECT_EQ(knob.filter, "udp");
    EXPECT_EQ(knob.lengthBytes, 64);
    EXPECT_EQ((read<std::string, Dump::GetFilter>(knob.id())), "udp");
    EXPECT_EQ((read<int, Dump::GetSnapshotLength>(knob.id())), 64);
}

TEST_F(CommandTableFieldTest, EachCommandKeepsItsWireNameAndAvailability)
{
    table.addField<Dump::SetFilter, Dump::GetFilter, Knob>(&Knob::filter);
    // addFieldSet registers the Set alone, for a setting that has no Get beside it.
    table.addFieldSet<Wire::Stream::SetNumberOfFrames, Knob>(&Knob::frames);

    for (const std::string& name : {Wire::GetTypeName<Dump::SetFilter>(), Wire::GetTypeName<Dump::GetFilter>()}) {
        const CommandTable::Entry* entry = table.find(name);
        ASSERT_NE(entry, nullptr) << name;
        // No availability is passed when the fields are added, so the expected values, Modern here
        // and Always for the frame count, have to come from the commands themselves.
        EXPECT_EQ(entry->availability, Availability::Modern) << name;
    }
    const CommandTable::Entry* frames = table.find(Wire::GetTypeName<Wire::Stream::SetNumberOfFrames>());
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->availability, Availability::Always);
    call<Wire::Stream::SetNumberOfFrames>(knob.id(), 7LL);
    EXPECT_EQ(knob.frames, 7);
}

TEST_F(CommandTableFieldTest, ARefusedValueRaisesTheChecksErrorAndLeavesTheField)
{
    // The check sees the proposed value before it is written, and refuses by throwing. Here 0
    // raises InvalidConfig and the field keeps its 100, while 1, the least value let through, is
    // stored.
    table.addField<Dump::SetSnapshotLength, Dump::GetSnapshotLength, Knob>(&Knob::lengthBytes, [](int lengthBytes) {
        if (lengthBytes < 1) {
            throw Wire::InvalidConfig(lengthBytes);
        }
    });

    EXPECT_THROW(call<Dump::SetSnapshotLength>(knob.id(), 0), Wire::InvalidConfig);
    EXPECT_EQ((read<int, Dump::GetSnapshotLength>(knob.id())), 100);
    call<Dump::SetSnapshotLength>(knob.id(), 1);
    EXPECT_EQ(knob.lengthBytes, 1);
}

TEST_F(CommandTableFieldTest, TheCheckMayReadTheObjectAndTheRequestsContext)
{
    // With two parameters the check also gets the object addressed. It reads the limit at the time
    // of the call: limitBytes is lowered to 50 after this registration, and then 51 is refused and
    // 50 is written.
    table.addFieldSet<Dump::SetSnapshotLength, Knob>(&Knob::lengthBytes, [](const Knob& object, int lengthBytes) {
        if (lengthBytes > object.limitBytes) {
            throw Wire::InvalidConfig(lengthBytes);
        }
    });
    const CommandContext* seen = nullptr;
    table.addFieldSet<Dump::SetFilter, Knob>(&Knob::filter,
                                             [&seen](CommandContext& asked, const Knob&, const std::string& filter) {
                                                 // Noted ahead of both throws, so that the refused
                                                 // empty filter still leaves an address to compare.
                                                 seen = &asked;
                                                 // The fixture's connection was built with id 1, so
                                                 // this branch is taken only if some other
                                                 // connection's context arrives.
                                                 if (asked.connection.id() != 1) {
                                                     throw Wire::ConfigAttemptedDuringRun();
                                                 }
                                                 if (filter.empty()) {
                                                     throw Wire::BadFilter();
                                                 }
                                             });

    knob.limitBytes = 50;
    EXPECT_THROW(call<Dump::SetSnapshotLength>(knob.id(), 51), Wire::InvalidConfig);
    call<Dump::SetSnapshotLength>(knob.id(), 50);
    EXPECT_EQ(knob.lengthBytes, 50);

    EXPECT_THROW(call<Dump::SetFilter>(knob.id(), std::string()), Wire::BadFilter);
    // Comparing addresses shows that the check is handed the request's own context and not a copy.
    EXPECT_EQ(seen, &context);
    EXPECT_EQ(knob.filter, "initial");
}

TEST_F(CommandTableFieldTest, AnIdOfAnotherKindIsNotFoundAndNothingIsChecked)
{
    bool checked = false;
    table.addField<Dump::SetSnapshotLength, Dump::GetSnapshotLength, Knob>(&Knob::lengthBytes,
                                                                           [&checked](int) { checked = true; });

    // The first id names a live object of the wrong kind, the second an object the fixture never
    // made; both must be answered with the same text.
    for (const RemoteId& id : {other.id(), RemoteId(12345)}) {
        try {
            call<Dump::SetSnapshotLength>(id, 5);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), ObjectNotFoundText(id));
        }
        EXPECT_THROW(call<Dump::GetSnapshotLength>(id), std::runtime_error);
    }
    // The object is looked up before the check runs. A check that reads its object depends on this
    // order, as there would be no Knob to hand it.
    EXPECT_FALSE(checked);
}

} // namespace
} // namespace sim
