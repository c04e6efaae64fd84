/*
 * Checks the conversion between capability numbers and names, the record that describes one
 * capability, and the wire form, a list of three lists holding flags, numbers and texts in that
 * order. The name tests walk a shared table in both directions. The wire tests write a tree as
 * text, read it with TreeFromText, unpack it and compare fields; one then packs the result again
 * and expects the starting text back. A failed unpack must throw a particular exception type and
 * leave the target as it was.
 */
#include "communication/Capabilities.h"

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/TreeFromText.h"
#include "rpc/TreeText.h"

namespace {

using Korbalux::Communication::Capability;
using Korbalux::Communication::CapabilityList;
using Korbalux::Communication::CapabilityToName;
using Korbalux::Communication::CapabilityType;
using Korbalux::Communication::NameToCapability;
using Korbalux::RPC::Testing::TreeFromText;
using Korbalux::RPC::Testing::TreeText;

// The type is a plain number, so the table pins the numeric values themselves instead of following
// the enumerators when they change.
struct KnownCapability {
    std::int32_t type;
    const char* name;
};

// The numbers and names servers and scripts agree on.
const KnownCapability kKnown[] = {
    {0, "Unknown"},
    {1, "IPv4"},
    {2, "IPv6"},
    {3, "Vlan.Stacking"},
    {100, "Tx.Latency"},
    {101, "Rx.Latency.Basic"},
    {102, "Rx.Latency.Distribution"},
    {103, "Combine.L4Checksum.TxTimestamp"},
    {104, "Rx.Latency.Distribution.OverTime"},
    {110, "Tx.OutOfSequence"},
    {111, "Rx.OutOfSequence.Basic"},
    {120, "Tcp.Restart"},
    {130, "PacketDump"},
    {140, "Monitor.NetworkInfo"},
    {150, "Scenario.Stop"},
    {160, "Scenario.LiveResultUpdates"},
};

TEST(CapabilityNames, KnownTypesConvertBothWays)
{
    for (const KnownCapability& known : kKnown) {
        SCOPED_TRACE(known.name);
        // Number 0 prints as "Unknown", which differs in case from the "UNKNOWN" printed for
        // numbers that are not in the table.
        EXPECT_EQ(CapabilityToName(CapabilityType(known.type)), known.name);
        EXPECT_EQ(static_cast<std::int32_t>(NameToCapability(known.name)), known.type);
    }
}

TEST(CapabilityNames, NumbersInTheGapsAreUnknown)
{
    // Several values sit right beside known numbers: 4 follows 3, 99 precedes 100, 105 and 109 lie
    // between 104 and 110, and 161 follows 160. A negative number and the largest int32 cover the
    // far ends.
    for (std::int32_t type : {4, 99, 105, 109, 112, 161, -1, 7, 2147483647}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CapabilityToName(CapabilityType(type)), "UNKNOWN");
    }
}

TEST(CapabilityNames, TextsThatAreNotExactlyANameGiveUnknown)
{
    // Matching needs the whole text in the right case, so an added space or the prefix "Vlan" of
    // "Vlan.Stacking" misses. "Unknown" is a real name, yet it gives the same result as a miss, so
    // a caller cannot tell the two apart.
    for (const char* text : {"tcp.restart", "", "UNKNOWN", "Unknown", " IPv4", "IPv4 ", "Vlan"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NameToCapability(text), CapabilityType::Unknown);
    }
}

TEST(CapabilityRecord, TakesItsDescriptionFromTheType)
{
    const Capability<bool> ipv4(CapabilityType::IPv4, true, "2.0.0");
    EXPECT_EQ(ipv4.type, CapabilityType::IPv4);
    EXPECT_EQ(ipv4.description, "True when IPv4 traffic is supported");
    EXPECT_EQ(ipv4.versionAdded, "2.0.0");
    EXPECT_TRUE(ipv4.value);

    const Capability<long long> vlans(CapabilityType::VlanStacking, 2, "2.9.0");
    EXPECT_EQ(vlans.description, "Maximum number of stacked VLANs supported on this Burstmill interface");
    EXPECT_EQ(vlans.value, 2);

    // The description is chosen by type alone: it speaks of "True" although this record carries
    // text.
    const Capability<std::string> monitor(CapabilityType::MonitorNetworkInfo, "wifi", "2.20.0");
    EXPECT_EQ(monitor.description,
              "True when the device is able to monitor network information like IP, link speed, SSID, BSSID.");
}

TEST(CapabilityRecord, UnknownTypeKeepsItsNumberAndFallsBackToTheUnknownDescription)
{
    const Capability<bool> odd(CapabilityType(999), false, "2.21.0");
    // The number is not folded into Unknown (0), so the record still tells which type it was built
    // with.
    EXPECT_EQ(static_cast<std::int32_t>(odd.type), 999);
    EXPECT_EQ(odd.description, "Unknown capability");
    EXPECT_EQ(CapabilityToName(odd.type), "UNKNOWN");
}

TEST(CapabilityRecord, DefaultIsTheUnknownTypeAtVersionZero)
{
    const Capability<std::string> text;
    EXPECT_EQ(text.type, CapabilityType::Unknown);
    // A default record has an empty description although its type is Unknown. The text "Unknown
    // capability" is what a record built with an unlisted type such as 999 gets.
    EXPECT_EQ(text.description, "");
    EXPECT_EQ(text.versionAdded, "0.0.0");
    EXPECT_EQ(text.value, "");
    EXPECT_EQ(Capability<long long>().value, 0);
    EXPECT_FALSE(Capability<bool>().value);
}

TEST(CapabilityWire, ListReadsAndWritesAllThreeKinds)
{
    // Each record is type, value, description, version. Flags travel as i32 0 or 1, numbers as i64
    // and texts as str. The spacing matters, because the packed result is compared with this text
    // as a whole.
    const std::string text =
        R"(list[list[list[i32[1], i32[1], str["flag"], str["2.0.0"]], list[i32[2], i32[0], str["v6"], str["2.1.0"]]], )"
        R"(list[list[i32[3], i64[4], str["vlans"], str["2.9.0"]]], )"
        R"(list[list[i32[7], str["wifi"], str["odd"], str["2.21.0"]]]])";

    CapabilityList list;
    Unpack(TreeFromText(text), list);
    // These are ASSERTs because the checks below index into the vectors, which must not happen
    // when an entry is missing.
    ASSERT_EQ(list.flags.size(), 2u);
    ASSERT_EQ(list.numbers.size(), 1u);
    ASSERT_EQ(list.texts.size(), 1u);
    EXPECT_EQ(list.flags[0].type, CapabilityType::IPv4);
    EXPECT_TRUE(list.flags[0].value);
    EXPECT_FALSE(list.flags[1].value);
    // The server's description is kept, not replaced from the local table.
    EXPECT_EQ(list.flags[0].description, "flag");
    EXPECT_EQ(list.flags[1].versionAdded, "2.1.0");
    EXPECT_EQ(list.numbers[0].type, CapabilityType::VlanStacking);
    EXPECT_EQ(list.numbers[0].value, 4);
    // A type this client does not know is kept as received.
    EXPECT_EQ(static_cast<std::int32_t>(list.texts[0].type), 7);
    EXPECT_EQ(list.texts[0].value, "wifi");
    EXPECT_EQ(list.texts[0].versionAdded, "2.21.0");

    // The round trip must reproduce the received descriptions and the unlisted type 7, so reading
    // may not normalise either.
    EXPECT_EQ(TreeText(Pack(list)), text);
}

TEST(CapabilityWire, RecordReadsAsTheValueKindItCarries)
{
    // A record has four fields; the fifth child is extra and must not make the read fail.
    const auto tree = TreeFromText(R"(list[i32[3], i64[2], str["Max VLANs"], str["2.9.0"], str["ignored"]])");
    Capability<long long> number;
    Unpack(tree, number);
    EXPECT_EQ(number.type, CapabilityType::VlanStacking);
    EXPECT_EQ(number.value, 2);
    EXPECT_EQ(number.description, "Max VLANs");
    EXPECT_EQ(number.versionAdded, "2.9.0");

    Capability<bool> flag;
    // The same tree fails for a flag, because its value is an i64 where a bool is carried as an
    // i32.
    EXPECT_THROW(Unpack(tree, flag), std::bad_cast);
}

TEST(CapabilityWire, MalformedTreesFail)
{
    struct Malformed {
        const char* text;
        // A type_info cannot be copied, so the row keeps a reference; the object that typeid
        // refers to lasts until the program ends.
        const std::type_info& error;
    };
    // The second row adds the version the first one lacks, so reading gets as far as the wrong
    // value kind. The others send the type as i64, put a bare i32 where a record belongs, leave
    // out the third list, and use a root that is not a list.
    const Malformed cases[] = {
        // Too short: the missing version is found before the wrong value kind.
        {R"(list[list[], list[list[i32[3], str["x"], str["d"]]], list[]])", typeid(std::out_of_range)},
        {R"(list[list[], list[list[i32[3], str["x"], str["d"], str["1.0.0"]]], list[]])", typeid(std::bad_cast)},
        {R"(list[list[], list[list[i64[3], i64[1], str["d"], str["1.0.0"]]], list[]])", typeid(std::bad_cast)},
        {R"(list[list[], list[i32[3]], list[]])", typeid(std::bad_cast)},
        {R"(list[list[], list[]])", typeid(std::out_of_range)},
        {R"(i32[])", typeid(std::bad_cast)},
    };
    for (const Malformed& row : cases) {
        SCOPED_TRACE(row.text);
        CapabilityList list;
        // A marker entry: a read that cleared or filled the caller's list before failing would
        // lose it or add to it.
        list.texts.emplace_back(CapabilityType::TcpRestart, "kept", "2.0.0");
        try {
            Unpack(TreeFromText(row.text), list);
            ADD_FAILURE() << "malformed capability list accepted";
        } catch (const std::exception& error) {
            // typeid on a reference to a polymorphic object gives its dynamic type, so an
            // exception merely derived from the expected one does not pass.
            EXPECT_EQ(typeid(error), row.error) << error.what();
        }
        // A failed read leaves the caller's list as it was.
        ASSERT_EQ(list.texts.size(), 1u);
        EXPECT_EQ(list.texts[0].value, "kept");
        EXPECT_TRUE(list.flags.empty());
        EXPECT_TRUE(list.numbers.empty());
    }
}

TEST(CapabilityWire, EmptyListsReadAsAnEmptyCapabilityList)
{
    CapabilityList list;
    // All three lists must be present even when there is nothing in them; two empty lists alone
    // are refused with out_of_range in the test above.
    Unpack(TreeFromText("list[list[], list[], list[]]"), list);
    EXPECT_TRUE(list.flags.empty());
    EXPECT_TRUE(list.numbers.empty());
    EXPECT_TRUE(list.texts.empty());
}

} // namespace
