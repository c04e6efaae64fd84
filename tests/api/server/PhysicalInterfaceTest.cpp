/*
 * Tests a physical interface built straight from a hand-made description, without discovery in
 * between. The type is checked when the object is created, while the link status and link type are
 * parsed only when read. Bad text can therefore either prevent creation or break a single getter,
 * and a later updateDescriptor can repair the latter.
 */
#include "api/server/PhysicalInterface.h"

#include <gtest/gtest.h>

#include <string>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/server/BurstmillInterface.h"
#include "tests/support/SimConnection.h"
#include "tests/support/SimConfigs.h"

namespace API::Testing {
namespace {

using Descriptor = PhysicalInterface::Descriptor;
using Korbalux::RPC::RemoteId;

// The physical id is always 7 and the MAC text is fixed, so tests vary just the type, the link
// status and the traffic interface ids.
Descriptor Described(const std::string& type, const std::string& link, std::vector<RemoteId> ids)
{
    Descriptor descriptor;
    descriptor.setPhysicalInterfaceId(RemoteId(7LL));
    descriptor.setInterfaceIds(ids);
    descriptor.setInterfaceType(type);
    descriptor.setLinkStatus(link);
    descriptor.setMACAddress("00:00:5E:00:53:77");
    return descriptor;
}

class PhysicalInterfaceTest : public ::testing::Test {
protected:
    // The name is given here instead of being derived from the type. Descriptions with types that
    // discovery would refuse to name, such as "TRUNK", thus reach the class itself.
    ChildObject<PhysicalInterface> Make(const Descriptor& descriptor)
    {
        return MakeChildObject<PhysicalInterface>(connection, connection.client, 0, descriptor, "trunk-1");
    }

    sim::SimServer server{ConfigWith({})};
    SimConnection connection{server};
};

// The same text "TRUNK" is read by two parsers with different rules: TypeGet accepts it and
// LinkTypeGet throws. The link status also ignores case, as "online" shows.
TEST_F(PhysicalInterfaceTest, TypeIgnoresLetterCaseButLinkTypeDoesNot)
{
    ChildObject<PhysicalInterface> physical = Make(Described("TRUNK", "online", {RemoteId(1LL)}));

    EXPECT_EQ(physical.Get()->TypeGet(), PhysicalInterfaceType::Trunk);
    EXPECT_EQ(physical.Get()->LinkStatusGet(), LinkStatus::Online);
    try {
        physical.Get()->LinkTypeGet();
        ADD_FAILURE() << "link type read";
    } catch (const PrivateExceptions::ParseEnumException& error) {
        EXPECT_EQ(error.getInfo(), "Invalid InterfaceType: TRUNK");
    }
}

TEST_F(PhysicalInterfaceTest, UnreadableTextsFailOnlyTheirOwnGettersAndAttributes)
{
    // Creation succeeds although "Flapping" is not a known link status, because that text is not
    // parsed until someone asks for it.
    ChildObject<PhysicalInterface> physical = Make(Described("trunk", "Flapping", {RemoteId(1LL), RemoteId(2LL)}));
    PhysicalInterface& interface = *physical.Get();

    try {
        interface.LinkStatusGet();
        ADD_FAILURE() << "link status read";
    } catch (const PrivateExceptions::ParseEnumException& error) {
        EXPECT_EQ(error.getInfo(), "LinkStatus: Flapping");
    }
    // The attribute getter fails in the same way as the method, and the other attributes of the
    // object stay readable.
    EXPECT_THROW(interface.GetAttributeGetters().at("LinkStatus")(), PrivateExceptions::ParseEnumException);
    EXPECT_EQ(interface.GetAttributeGetters().at("Type")(), "trunk");
    EXPECT_EQ(interface.GetAttributeGetters().at("Name")(), "trunk-1");

    // A later description that is readable again heals the getters; the
    // interfaces made from the first one stay.
    interface.updateDescriptor(Described("trunk", "Unplugged", {RemoteId(9LL)}));
    EXPECT_EQ(interface.LinkStatusGet(), LinkStatus::Unplugged);
    // Still two, from ids 1 and 2 of the first description; the single id 9 of the new one creates
    // nothing and removes nothing.
    EXPECT_EQ(interface.BurstmillInterfaceCountGet(), 2u);
    EXPECT_EQ(interface.getRemoteId(), RemoteId(7LL));
}

TEST_F(PhysicalInterfaceTest, UnknownTypeFailsInitialisationAndLeavesNothing)
{
    // Unlike the link status, the type must be readable during creation, so the exception comes
    // out of Make itself.
    EXPECT_THROW(Make(Described("wifi", "Online", {RemoteId(1LL)})), PrivateExceptions::ParseEnumException);
    // The object must be detached from its parent again when its initialisation throws; otherwise
    // the connection would keep a child that was never finished.
    EXPECT_TRUE(connection.GetMetaDataChildren().empty());
}

} // namespace
} // namespace API::Testing
