/*
 * Checks the tree form of PhysicalInterfaceDescriptor through Pack and Unpack, with trees written
 * and compared as text. Describe builds a descriptor whose last four members are fixed, and kTail
 * is the text of those same four, so the two must change together. A record is a list of eight
 * children in a fixed order. Reading does not roll back: members before a faulty child stay
 * filled, and interface ids are added to those already present.
 */
#include "communication/PhysicalInterfaceDescriptor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "rpc/CompositePacking.h"
#include "rpc/TreeFromText.h"
#include "rpc/TreeText.h"

namespace Korbalux::Communication::Server {
namespace {

using RPC::RemoteId;
using RPC::Testing::TreeFromText;
using RPC::Testing::TreeText;

PhysicalInterfaceDescriptor Describe(RemoteId server, RemoteId physical, std::vector<RemoteId> interfaces,
                                     const std::string& type)
{
    PhysicalInterfaceDescriptor d;
    d.setServerId(server);
    d.setPhysicalInterfaceId(physical);
    d.setInterfaceIds(interfaces);
    d.setInterfaceType(type);
    d.setLinkStatus("Up");
    d.setMACAddress("00:11:22:33:44:55");
    d.setVendorName("Acme");
    d.setProductName("NIC 4000");
    return d;
}

const char* const kTail = R"(str["Up"], str["00:11:22:33:44:55"], str["Acme"], str["NIC 4000"])";

TEST(PhysicalInterfaceDescriptorTest, WireFormRunsBothWays)
{
    struct Row {
        const char* name;
        PhysicalInterfaceDescriptor descriptor;
        std::string text;
    };
    // Ids travel as i64 or str, by the kind the RemoteId holds, and several share one node, as in
    // i64[11, 12]. An empty id list has no element to give it a kind and travels as i32[].
    const std::vector<Row> rows = {
        {"numeric ids", Describe(RemoteId(5LL), RemoteId(7LL), {RemoteId(11LL), RemoteId(12LL)}, "trunk"),
         std::string(R"(list[i64[5], i64[7], i64[11, 12], str["trunk"], )") + kTail + "]"},
        {"text ids",
         Describe(RemoteId(std::string("srv")), RemoteId(std::string("eth0")), {RemoteId(std::string("eth0.1"))},
                  "usb"),
         std::string(R"(list[str["srv"], str["eth0"], str["eth0.1"], str["usb"], )") + kTail + "]"},
        {"no traffic interfaces", Describe(RemoteId(5LL), RemoteId(7LL), {}, "nontrunk"),
         std::string(R"(list[i64[5], i64[7], i32[], str["nontrunk"], )") + kTail + "]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(Pack(row.descriptor)), row.text);
        PhysicalInterfaceDescriptor back;
        Unpack(TreeFromText(row.text), back);
        EXPECT_EQ(back, row.descriptor);
    }
}

TEST(PhysicalInterfaceDescriptorTest, ChildrenBeyondTheEighthAreIgnored)
{
    // kTail ends in the product name, the eighth child, so the text appended after it makes a
    // ninth.
    const auto text = std::string(R"(list[i64[5], i64[7], i64[11], str["trunk"], )") + kTail + R"(, str["extra"]])";
    PhysicalInterfaceDescriptor back;
    Unpack(TreeFromText(text), back);
    EXPECT_EQ(back, Describe(RemoteId(5LL), RemoteId(7LL), {RemoteId(11LL)}, "trunk"));
}

TEST(PhysicalInterfaceDescriptorTest, MalformedRecordsFailAtTheFaultyElement)
{
    // Vendor and product start as "Acme" and "NIC 4000", so the checks after the failed read tell
    // a member that was overwritten from one that was not reached.
    PhysicalInterfaceDescriptor d = Describe(RemoteId(1LL), RemoteId(2LL), {}, "usb");
    const auto sevenChildren = R"(list[i64[5], i64[7], i64[11], str["trunk"], str["Down"], str["m"], str["v"]])";
    EXPECT_THROW(Unpack(TreeFromText(sevenChildren), d), std::out_of_range);
    // Filled up to the missing product name; the product name is the old one.
    EXPECT_EQ(d.getServerId(), RemoteId(5LL));
    EXPECT_EQ(d.getVendorName(), "v");
    EXPECT_EQ(d.getProductName(), "NIC 4000");

    PhysicalInterfaceDescriptor fresh;
    // The fourth child, the interface type, must be a string, so an integer there fails although
    // the number of children is right.
    EXPECT_THROW(Unpack(TreeFromText(std::string("list[i64[5], i64[7], i64[11], i32[0], ") + kTail + "]"), fresh),
                 std::bad_cast);
    EXPECT_THROW(Unpack(TreeFromText(R"(str["not a record"])"), fresh), std::bad_cast);
}

TEST(PhysicalInterfaceDescriptorTest, ReadingIntoAFilledDescriptorAppendsTheInterfaceIds)
{
    PhysicalInterfaceDescriptor back;
    // Id 3 is present before the read and must stay in front of 11 and 12. A caller that wants
    // only the ids of the record has to start from an empty list.
    back.setInterfaceIds({RemoteId(3LL)});
    Unpack(TreeFromText(std::string(R"(list[i64[5], i64[7], i64[11, 12], str["trunk"], )") + kTail + "]"), back);
    EXPECT_EQ(back.getInterfaceIds(), (std::vector<RemoteId>{RemoteId(3LL), RemoteId(11LL), RemoteId(12LL)}));
}

TEST(PhysicalInterfaceDescriptorTest, AListOfDescriptorsIsAListOfRecords)
{
    const std::vector<PhysicalInterfaceDescriptor> all = {
        Describe(RemoteId(5LL), RemoteId(7LL), {RemoteId(11LL)}, "trunk"),
        Describe(RemoteId(5LL), RemoteId(8LL), {}, "usb"),
    };
    std::vector<PhysicalInterfaceDescriptor> back;
    RPC::Unpack(RPC::Pack(all), back);
    EXPECT_EQ(back, all);
}

} // namespace
} // namespace Korbalux::Communication::Server
