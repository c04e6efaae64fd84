/*
 * Tests the Ethernet layer of a port. The first two tests need no server: they check the static
 * test for MAC texts and the conversion between encodings and their names. The others put the
 * layer on a port of the simulated server and show where each setting lives: a MAC text goes to
 * the server unchecked and is remembered by the client only once accepted, while the encoding
 * stays on the client.
 */
#include "api/port/EthernetConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "communication/commands/Port.h"
#include "sim/port/PortObject.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

struct MacRow {
    const char* text;
    bool valid;
};

TEST(EthernetConfigurationTest, IsValidMacAddressAcceptsExactlyTheThreeForms)
{
    // Six groups may have one or two digits each and may mix separators; three groups of four
    // digits and twelve bare digits pass as well. Too few or too many digits, a three-digit group
    // such as "021:a2b" and surrounding blanks all fail, as nothing is trimmed.
    const MacRow rows[] = {
        {"02:1a:2b:3c:4d:5e", true},     {"2:a:2b:3c:4d:5e", true},     {"021a.2b3c.4d5e", true},
        {"021A2B3C4D5E", true},          {"02-1a:2b.3c-4d:5e", true},   {"02-1A-2B-3C-4D-5E", true},
        {"02:1a:2b:3c:4d", false},       {"021a2b3c4d5e6", false},      {"", false},
        {"02:1a:2b:3c:4d:5e:6f", false}, {"021a:2b3c:4d5", false},      {"zz", false},
        {" 02:1a:2b:3c:4d:5e", false},   {"02:1a:2b:3c:4d:5e ", false}, {"021:a2b:3c:4d:5e:6f", false},
    };
    for (const MacRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(EthernetConfiguration::IsValidMacAddress(row.text), row.valid);
    }
}

TEST(EthernetConfigurationTest, EncodingNamesReadBothWays)
{
    EXPECT_EQ(ConvertEthernetEncodingToString(EthernetEncoding::SNAP), "SNAP");
    EXPECT_EQ(ConvertEthernetEncodingToString(EthernetEncoding::DIX), "DIX");
    for (const char* text : {"dix", "DIX", "Dix"}) {
        EXPECT_EQ(ParseEthernetEncoding(text), EthernetEncoding::DIX) << text;
    }
    EXPECT_EQ(ParseEthernetEncoding("snap"), EthernetEncoding::SNAP);

    try {
        ParseEthernetEncoding("Ethernet");
        // Without this line the test would pass if nothing were thrown. The try block is used
        // because the message is checked too: the enum's name, then the rejected text.
        ADD_FAILURE() << "parsed";
    } catch (const PrivateExceptions::ParseEnumException& error) {
        EXPECT_EQ(error.getInfo(), "EthernetEncoding: Ethernet");
    }
    // A value with no name can only come from a cast; it throws instead of yielding some default
    // text.
    EXPECT_THROW(ConvertEthernetEncodingToString(static_cast<EthernetEncoding>(2)),
                 InvalidEnumException<EthernetEncoding>);
}

class EthernetOnPortTest : public ::testing::Test {
protected:
    // Each member's initialiser uses the one above it, so the order of these three matters.
    SimFixture setup;
    BurstmillPort* port = setup.Port();
    EthernetConfiguration* ethernet = port->Layer2EthIISet();
};

TEST_F(EthernetOnPortTest, TheMacTextTravelsAndIsKeptAsWritten)
{
    EXPECT_EQ(ethernet->AddressGet(), "");
    EXPECT_NE(ethernet->DescriptionGet().find("MAC"), std::string::npos);

    ethernet->AddressSet("02-1A-2B-3C-4D-5E");
    EXPECT_EQ(std::get<1>(setup.journal().last<Korbalux::Communication::Port::SetMAC>()), "02-1A-2B-3C-4D-5E");
    EXPECT_EQ(ethernet->AddressGet(), "02-1A-2B-3C-4D-5E");
    // MacGet and AddressGet read the same value, and below MacSet changes what AddressGet returns.
    EXPECT_EQ(ethernet->MacGet(), "02-1A-2B-3C-4D-5E");

    ethernet->MacSet("021a.2b3c.4d60");
    EXPECT_EQ(ethernet->AddressGet(), "021a.2b3c.4d60");
    const std::string serverForm = setup.sim.withState(
        [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(port->getRemoteId()).mac; });
    // The server rewrites the text into six colon-separated pairs, but the client goes on
    // returning what the caller wrote.
    EXPECT_EQ(serverForm, "02:1a:2b:3c:4d:60");
}

TEST_F(EthernetOnPortTest, ARefusedMacIsSentButNotKept)
{
    ethernet->AddressSet("02:1a:2b:3c:4d:5e");

    // The request goes out first and the text is stored only after it succeeds, so a refusal
    // leaves the previous address readable.
    EXPECT_THROW(ethernet->AddressSet("zz"), PrivateExceptions::BadMACAddress);
    EXPECT_EQ(std::get<1>(setup.journal().last<Korbalux::Communication::Port::SetMAC>()), "zz");
    EXPECT_EQ(ethernet->AddressGet(), "02:1a:2b:3c:4d:5e");
}

TEST_F(EthernetOnPortTest, TheEncodingStaysOnTheClient)
{
    setup.sim.clearJournal();

    EXPECT_EQ(ethernet->TypeGet(), EthernetEncoding::DIX);
    ethernet->TypeSet(EthernetEncoding::SNAP);
    EXPECT_EQ(ethernet->TypeGet(), EthernetEncoding::SNAP);

    EXPECT_TRUE(setup.journal().names().empty());
}

} // namespace
} // namespace API::Testing
