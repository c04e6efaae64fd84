/*
 * Tests how VLAN tags on a client port turn into requests to a simulated server, whose journal
 * records them. A stacking server takes commands with a tag position: adding a tag sends the add
 * command and then a count, and the tag keeps the count minus one as its position. A server
 * without stacking gets commands without a position. ID, priority and drop eligibility are cached
 * after a successful read or write, while the TPID is asked anew from a stacking server and kept
 * on the client for the other kind.
 */
#include "api/port/VLANTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillServer.h"
#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "sim/Fault.h"
#include "sim/SimServer.h"
#include "sim/port/PortObject.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"
#include "communication/commands/VLAN.h"

namespace API {
namespace {

using BurstmillTesting::WireName;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

sim::SimConfig Profiled(sim::Profile profile)
{
    sim::SimConfig config;
    config.profile = profile;
    return config;
}

// A whole client stack (root, connection with its error translation, port with
// its Ethernet layer) against a simulated server; the journal starts empty.
struct Stack : Testing::SimFixture {
    explicit Stack(sim::SimConfig config = {}, const std::string& interfaceName = "trunk-1-1")
        : SimFixture({.server = std::move(config), .ports = {interfaceName}})
    {
        port->Layer2EthIISet();
        // Cleared last, so that the requests for connecting and for creating the port and its
        // layer do not show up in Commands().
        sim.clearJournal();
    }

    VLANTag& Add() { return *port->Layer25VlanAdd(); }

    std::vector<std::string> Commands() { return journal().names(); }

    // The requests named `command`, with their arguments after the port id.
    std::vector<RecursiveAttribute> Sent(const std::string& command)
    {
        // The port id is unpacked from argument 0 and checked on each match, so a request naming
        // another port fails the test. The returned argument lists still contain that id, which
        // means the command's own arguments start at position 1.
        std::vector<RecursiveAttribute> found;
        for (const sim::JournalEntry& entry : sim.journal()) {
            if (entry.command == command) {
                RemoteId id;
                Korbalux::RPC::Unpack(entry.arguments.values<RecursiveAttribute>().at(0), id);
                EXPECT_EQ(id, port->getRemoteId()) << command << " names another port";
                found.push_back(entry.arguments);
            }
        }
        return found;
    }

    // The int32 argument at `position` of every request named `command`.
    std::vector<int> IntsSent(const std::string& command, std::size_t position)
    {
        // In the commands with a tag position, argument 1 is that position and argument 2 the
        // value: IDSet(5000) on the first tag travels as port id, 0, 5000.
        std::vector<int> values;
        for (const RecursiveAttribute& arguments : Sent(command)) {
            int value = 0;
            Korbalux::RPC::Unpack(arguments.values<RecursiveAttribute>().at(position), value);
            values.push_back(value);
        }
        return values;
    }

    // Reads the simulated server's state directly, so no request is added to the journal, and
    // returns a copy that later changes do not affect.
    std::vector<sim::VlanTagState> ServerTags()
    {
        const RemoteId id = port->getRemoteId();
        return sim.withState([&](sim::SimState& state) { return state.objects().get<sim::PortObject>(id).vlanTags; });
    }

    BurstmillPort* port = ports.at(0);
};

std::string Attribute(const VLANTag& tag, const std::string& name) { return tag.GetAttributeGetters().at(name)(); }

TEST(VLANTagTest, TagsOnAStackingServerAddressTheirPositionsAndKeepThemWhenOneIsDropped)
{
    // A non-trunk port, since it holds three tags and a trunk port just two.
    Stack s({}, "nontrunk-1");
    VLANTag& first = s.Add();
    EXPECT_EQ(s.Commands(),
              (std::vector<std::string>{WireName<Wire::VLAN::AddVLANTag>(), WireName<Wire::VLAN::GetCount>()}));
    VLANTag& second = s.Add();
    VLANTag& third = s.Add();

    first.IDSet(10);
    second.IDSet(20);
    third.IDSet(30);
    EXPECT_EQ(s.IntsSent(WireName<Wire::VLAN::SetIdByIndex>(), 1), (std::vector<int>{0, 1, 2}));

    s.sim.clearJournal();
    // Removal is purely local. The remaining tags must keep positions 1 and 2: if they moved down,
    // the priority meant for the second tag would land on the first, which the server still holds.
    s.port->Layer25VlanRemove(first);
    EXPECT_TRUE(s.Commands().empty());

    second.PrioritySet(5);
    third.PrioritySet(6);
    EXPECT_EQ(s.IntsSent(WireName<Wire::VLAN::SetPriorityByIndex>(), 1), (std::vector<int>{1, 2}));

    // The dropped object's tag stays on the server, where it was.
    const std::vector<sim::VlanTagState> tags = s.ServerTags();
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].id, 10);
    EXPECT_EQ(tags[1].id, 20);
    EXPECT_EQ(tags[1].priority, 5);
    EXPECT_EQ(tags[2].id, 30);
    EXPECT_EQ(tags[2].priority, 6);
}

TEST(VLANTagTest, ATagTakesTheLastPositionTheServerCounts)
{
    Stack s;
    // The reply claims 3 tags, so the new tag takes position 3 - 1 = 2.
    s.sim.addFault(sim::Fault::Code(WireName<Wire::VLAN::GetCount>(), 100, Korbalux::RPC::Pack(std::int32_t{3})));
    VLANTag& tag = s.Add();
    // The count is taken as it comes: this server holds one tag, so position 2
    // is one it does not have.
    EXPECT_THROW(tag.IDGet(), ConfigError);
    EXPECT_EQ(s.IntsSent(WireName<Wire::VLAN::GetIdByIndex>(), 1), (std::vector<int>{2}));
}

// One row per cached field: its wire names in both command sets, a value the
// server accepts, and the value a new tag reports.
struct CachedField {
    std::string name;
    std::string stackingGet, stackingSet, plainGet, plainSet;
    // Values pass as int so that the boolean field can share the same test, with 0 and 1 for false
    // and true.
    std::function<int(VLANTag&)> get;
    std::function<void(VLANTag&, int)> set;
    // Has to differ from fresh, or a read that ignored the write would go unnoticed.
    int accepted;
    int fresh;
};

std::vector<CachedField> CachedFields()
{
    return {
        {"ID", WireName<Wire::VLAN::GetIdByIndex>(), WireName<Wire::VLAN::SetIdByIndex>(),
         WireName<Wire::VLAN::GetId>(), WireName<Wire::VLAN::SetId>(), [](VLANTag& t) { return t.IDGet(); },
         [](VLANTag& t, int v) { t.IDSet(v); }, 4095, 0},
        {"Priority", WireName<Wire::VLAN::GetPriorityByIndex>(), WireName<Wire::VLAN::SetPriorityByIndex>(),
         WireName<Wire::VLAN::GetPriority>(), WireName<Wire::VLAN::SetPriority>(),
         [](VLANTag& t) { return t.PriorityGet(); }, [](VLANTag& t, int v) { t.PrioritySet(v); }, 7, 0},
        {"DropEligible", WireName<Wire::VLAN::GetDropEligibleByIndex>(), WireName<Wire::VLAN::SetDropEligibleByIndex>(),
         WireName<Wire::VLAN::GetDropEligible>(), WireName<Wire::VLAN::SetDropEligible>(),
         [](VLANTag& t) { return t.DropEligibleGet() ? 1 : 0; }, [](VLANTag& t, int v) { t.DropEligibleSet(v != 0); },
         1, 0},
    };
}

TEST(VLANTagTest, EachCachedFieldCostsOneReadAndNoneAfterAWrite)
{
    for (const sim::Profile profile : {sim::Profile::Modern, sim::Profile::Legacy}) {
        const bool stacking = profile == sim::Profile::Modern;
        for (const CachedField& field : CachedFields()) {
            SCOPED_TRACE(field.name + (stacking ? " stacking" : " single"));
            // A new stack for each pair of profile and field, so no cached value or tag carries
            // over.
            Stack s(Profiled(profile));
            VLANTag& read = s.Add();
            s.sim.clearJournal();
            EXPECT_EQ(field.get(read), field.fresh);
            EXPECT_EQ(field.get(read), field.fresh);
            EXPECT_EQ(s.Commands(), (std::vector<std::string>{stacking ? field.stackingGet : field.plainGet}));

            // A written value is what later reads return, with no request.
            s.sim.clearJournal();
            // The cache already holds the fresh value from the reads above, so the write has to
            // replace it and not merely fill a gap.
            field.set(read, field.accepted);
            EXPECT_EQ(field.get(read), field.accepted);
            EXPECT_EQ(s.Commands(), (std::vector<std::string>{stacking ? field.stackingSet : field.plainSet}));
        }
    }
}

TEST(VLANTagTest, AWriteTheServerRefusesLeavesTheCacheAsItWas)
{
    Stack s;
    VLANTag& tag = s.Add();

    // Out-of-range values travel unchanged; the server alone refuses them.
    EXPECT_THROW(tag.IDSet(5000), ConfigError);
    EXPECT_EQ(s.IntsSent(WireName<Wire::VLAN::SetIdByIndex>(), 2), (std::vector<int>{5000}));
    s.sim.clearJournal();
    // Nothing was cached before the refused write, so this read has to go to the server, where it
    // finds the old 0. Had 5000 been cached before the server answered, it would come back here
    // with no request.
    EXPECT_EQ(tag.IDGet(), 0);
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{WireName<Wire::VLAN::GetIdByIndex>()}));

    tag.PrioritySet(3);
    s.sim.clearJournal();
    EXPECT_THROW(tag.PrioritySet(9), ConfigError);
    EXPECT_THROW(tag.PrioritySet(-1), ConfigError);
    EXPECT_EQ(s.IntsSent(WireName<Wire::VLAN::SetPriorityByIndex>(), 2), (std::vector<int>{9, -1}));
    s.sim.clearJournal();
    // Here 3 was cached by an accepted write. Neither refusal may replace or clear it, so the read
    // needs no request.
    EXPECT_EQ(tag.PriorityGet(), 3);
    EXPECT_TRUE(s.Commands().empty());
}

TEST(VLANTagTest, AReadThatFailsCachesNothing)
{
    Stack s;
    VLANTag& tag = s.Add();
    s.sim.clearJournal();
    // The fault hits one request. The second read must therefore send the command again and
    // succeed; had the failure cached a value, the journal would hold a single entry.
    s.sim.addFault(sim::Fault::Throw(WireName<Wire::VLAN::GetDropEligibleByIndex>(), {"TechnicalError"}, "busy"));
    EXPECT_THROW(tag.DropEligibleGet(), TechnicalError);
    tag.DropEligibleGet();
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{WireName<Wire::VLAN::GetDropEligibleByIndex>(),
                                                      WireName<Wire::VLAN::GetDropEligibleByIndex>()}));
}

TEST(VLANTagTest, TheTPIDOfAStackingServerIsAskedOnEveryRead)
{
    Stack s;
    VLANTag& tag = s.Add();
    EXPECT_EQ(tag.ProtocolIDGet(), 0x8100);
    tag.ProtocolIDSet(0x88a8);
    // The write does not fill a cache either: this read sends its own request, which is the last
    // entry of the journal below.
    EXPECT_EQ(tag.ProtocolIDGet(), 0x88a8);
    EXPECT_EQ(s.ServerTags().at(0).protocolId, 0x88a8);
    EXPECT_EQ(s.Commands(),
              (std::vector<std::string>{WireName<Wire::VLAN::AddVLANTag>(), WireName<Wire::VLAN::GetCount>(),
                                        WireName<Wire::VLAN::GetProtocolIdByIndex>(),
                                        WireName<Wire::VLAN::SetProtocolIdByIndex>(),
                                        WireName<Wire::VLAN::GetProtocolIdByIndex>()}));
}

TEST(VLANTagTest, ANegativeTPIDFromTheServerIsRefusedWithItsValue)
{
    Stack s;
    VLANTag& tag = s.Add();
    // The prepared reply bypasses what the server would really hold, so it is the client that must
    // refuse the -1.
    s.sim.addFault(
        sim::Fault::Code(WireName<Wire::VLAN::GetProtocolIdByIndex>(), 100, Korbalux::RPC::Pack(std::int32_t{-1})));
    try {
        tag.ProtocolIDGet();
        ADD_FAILURE() << "a negative TPID was accepted";
    } catch (const Korbalux::Communication::InvalidConfig& error) {
        EXPECT_EQ(error.getMessage(), "-1");
    }
    s.sim.addFault(
        sim::Fault::Code(WireName<Wire::VLAN::GetProtocolIdByIndex>(), 100, Korbalux::RPC::Pack(std::int32_t{0})));
    EXPECT_EQ(tag.ProtocolIDGet(), 0);
}

TEST(VLANTagTest, WithoutStackingTheTPIDIsTheClientsOwnAndNeverSent)
{
    Stack s(Profiled(sim::Profile::Legacy));
    VLANTag& tag = s.Add();
    // With a single tag there is no position to work out, so the count request is not sent.
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{WireName<Wire::VLAN::AddVLANTag>()}));

    s.sim.clearJournal();
    EXPECT_EQ(tag.ProtocolIDGet(), 33024);
    tag.ProtocolIDSet(34984);
    EXPECT_EQ(tag.ProtocolIDGet(), 34984);
    EXPECT_EQ(Attribute(tag, "TPID"), "0x88a8");
    EXPECT_TRUE(s.Commands().empty());
}

TEST(VLANTagTest, TheTPIDAttributeIsLowerCaseHexOfAtLeastFourDigits)
{
    struct Row {
        int tpid;
        const char* text;
    };
    // Short values are padded to four digits (255 gives 0x00ff), longer ones are not cut (65536
    // gives 0x10000), and a negative one shows its 32-bit two's complement form.
    const Row rows[] = {
        {0x8100, "0x8100"}, {255, "0x00ff"}, {0, "0x0000"}, {65536, "0x10000"}, {-1, "0xffffffff"},
    };
    // Without stacking the TPID stays on the client, so values such as -1 and 65536 can be set
    // without a server refusing them.
    Stack s(Profiled(sim::Profile::Legacy));
    VLANTag& tag = s.Add();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        tag.ProtocolIDSet(row.tpid);
        EXPECT_EQ(Attribute(tag, "TPID"), row.text);
    }
}

TEST(VLANTagTest, ADescriptionReadsEachCachedFieldOnceAndTheTPIDEveryTime)
{
    Stack s;
    VLANTag& tag = s.Add();
    // Puts the priority into the cache, so the description has to ask for the other three fields
    // alone.
    tag.PrioritySet(5);
    s.sim.clearJournal();

    const std::string first = tag.DescriptionGet();
    std::vector<std::string> sent = s.Commands();
    // The order in which the fields are read is left open, so the requests are sorted first; the
    // expected names have to be listed in sorted order too.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{WireName<Wire::VLAN::GetDropEligibleByIndex>(),
                                              WireName<Wire::VLAN::GetIdByIndex>(),
                                              WireName<Wire::VLAN::GetProtocolIdByIndex>()}));
    EXPECT_EQ(Attribute(tag, "Priority"), "5");
    EXPECT_EQ(Attribute(tag, "DropEligible"), "0");
    EXPECT_EQ(Attribute(tag, "ID"), "0");
    EXPECT_NE(first.find("0x8100"), std::string::npos) << first;

    s.sim.clearJournal();
    tag.DescriptionGet();
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{WireName<Wire::VLAN::GetProtocolIdByIndex>()}));
}

TEST(VLANTagTest, AServerHoldingNoMoreTagsRefusesTheNextWithItsLimit)
{
    struct Row {
        const char* name;
        sim::Profile profile;
        const char* interface;
        // Number of tags accepted; the one after it must be refused. At 0, as for USB, the very
        // first tag already fails.
        std::size_t limit;
    };
    const Row rows[] = {
        {"legacy", sim::Profile::Legacy, "nontrunk-1", 1},
        {"trunk", sim::Profile::Modern, "trunk-1-1", 2},
        {"non-trunk", sim::Profile::Modern, "nontrunk-1", 3},
        {"usb", sim::Profile::Modern, "usb-1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The three interfaces are present whatever the row, so the profile and the chosen port
        // decide the limit: the same non-trunk port takes 3 tags on a modern server and 1 on a
        // legacy one.
        Stack s(Testing::ConfigWith({Testing::Interface("trunk", "00:00:5E:00:53:01", 1),
                                     Testing::Interface("nontrunk", "00:00:5E:00:53:02"),
                                     Testing::Interface("usb", "00:00:5E:00:53:03")},
                                    row.profile),
                row.interface);
        for (std::size_t i = 0; i < row.limit; ++i) {
            s.Add();
        }
        try {
            s.Add();
            ADD_FAILURE() << "tag " << row.limit + 1 << " was accepted";
        } catch (const PrivateExceptions::MaxVLANCountExceeded& error) {
            EXPECT_EQ(error.getPublicName(), "ConfigError");
            EXPECT_EQ(error.getMessage(),
                      "Too many VLAN tags. Maximum allowed number of VLAN tags is " + std::to_string(row.limit) + ".");
        }
        EXPECT_EQ(s.port->Layer25VlanGet().size(), row.limit);
        EXPECT_EQ(s.ServerTags().size(), row.limit);
    }
}

TEST(VLANTagTest, ACreationFailingAtEachStepLeavesNoTagObject)
{
    // Step 0 is WireName<Wire::VLAN::AddVLANTag>(), step 1 WireName<Wire::VLAN::GetCount>(). No command takes a
    // tag back, so a tag added before WireName<Wire::VLAN::GetCount>() failed stays on the
    // server; the next tag then counts it and addresses the position after it.
    struct Row {
        int failingStep;
        std::size_t tagsLeftOnServer;
    };
    for (const Row row : {Row{0, 0}, Row{1, 1}}) {
        SCOPED_TRACE(row.failingStep);
        Stack s;
        // The fault is added after the stack is ready, so counting begins at the add command;
        // after(1) lets that one through and fails the count.
        s.sim.addFault(sim::Fault::Throw(sim::kAnyCommand, {"TechnicalError"}, "injected").after(row.failingStep));
        EXPECT_THROW(s.Add(), TechnicalError);
        EXPECT_TRUE(s.port->Layer25VlanGet().empty());
        EXPECT_EQ(s.ServerTags().size(), row.tagsLeftOnServer);

        s.sim.clearFaults();
        s.sim.clearJournal();
        VLANTag& tag = s.Add();
        tag.IDSet(42);
        // After a failed count the server still holds one tag, so the new one brings the count to
        // 2 and takes position 1. After a failed add it holds none, and the position is 0.
        EXPECT_EQ(s.IntsSent(WireName<Wire::VLAN::SetIdByIndex>(), 1),
                  (std::vector<int>{static_cast<int>(row.tagsLeftOnServer)}));
        EXPECT_EQ(s.ServerTags().back().id, 42);
    }
}

} // namespace
} // namespace API
