/*
 * Checks what a server tells about itself: its type, series, version, machine id, service id and
 * addresses, read through an object that keeps an answer once it has it. The tests build a
 * connection to a simulator with a chosen profile, with some commands hidden if need be, and call
 * the getters. Since the journal is emptied after set-up, it shows exactly which requests the
 * getters needed, so the tests pin down the caching and the fallbacks as well as the values.
 */
#include "api/server/BurstmillServerServiceInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "rpc/RecursiveAttribute.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SimConnection.h"
#include "tests/support/Journal.h"
#include "communication/commands/Server.h"

namespace API::Testing {
namespace {

using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

using BurstmillTesting::Journal;

using Korbalux::RPC::RecursiveAttribute;

// A connection with its service information, built on a server of the given
// configuration; the journal starts empty.
struct Connected {
    explicit Connected(sim::SimConfig config) : server(std::move(config))
    {
        info = MakeChildObject<BurstmillServerServiceInfo>(connection, connection.client, server.host(),
                                                           static_cast<int>(server.port()));
        server.clearJournal();
    }
    BurstmillServerServiceInfo& Info() { return *info.Get(); }

    // The order of these members matters: the connection needs the server, and the information
    // object needs the connection's client. Destruction runs the other way, so the information
    // object goes while both still exist.
    sim::SimServer server;
    SimConnection connection{server};
    ChildObject<BurstmillServerServiceInfo> info;
};

// A command named in hidden is left out of the list the server announces; a getter that needs it
// then falls back or fails without sending it.
sim::SimConfig Profile(sim::Profile profile, std::set<std::string> hidden = {})
{
    sim::SimConfig config;
    config.profile = profile;
    config.hiddenCommands = std::move(hidden);
    return config;
}

TEST(BurstmillServerServiceInfoTest, ModernServerAnswersEachValueOnce)
{
    Connected c(Profile(sim::Profile::Modern));
    BurstmillServerServiceInfo& info = c.Info();

    EXPECT_EQ(info.TypeGet(), "TrafficServer");
    EXPECT_EQ(info.SeriesGet(), "2100");
    EXPECT_EQ(info.VersionGet(), "2.21.0");
    EXPECT_EQ(info.MachineIDGet(), "SIM-0001");
    EXPECT_EQ(info.ServiceIDGet(), "TrafficServer:SIM-0001");
    // The repeated read is answered from the kept value, so six reads leave five requests in the
    // journal.
    EXPECT_EQ(info.TypeGet(), "TrafficServer");
    EXPECT_EQ(Journal(c.server.journal()).names(),
              (std::vector<std::string>{WireName<Wire::Server::GetServiceType>(), WireName<Wire::Server::GetSeries>(),
                                        WireName<Wire::Server::GetVersion>(), WireName<Wire::Server::GetMachineId>(),
                                        WireName<Wire::Server::GetServiceID>()}));
}

TEST(BurstmillServerServiceInfoTest, LegacyServerFallsBackToTheOldTypeAndTheAddress)
{
    Connected c(Profile(sim::Profile::Legacy));
    BurstmillServerServiceInfo& info = c.Info();

    EXPECT_EQ(info.ConnectionHostGet(), c.server.host());
    EXPECT_EQ(info.ConnectionIPAddressGet(), "127.0.0.1");
    EXPECT_EQ(info.ConnectionPortNumberGet(), c.server.port());
    EXPECT_EQ(info.ManagementIPAddressGet(), (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(info.SeriesGet(), "2100");
    // The old type command returns type and series in one text, so SeriesGet above has already
    // fetched this value.
    EXPECT_EQ(info.TypeGet(), "TrafficServer");
    // Without a machine id command the IP address takes its place, and the service id is put
    // together from the type, a colon and that address.
    EXPECT_EQ(info.MachineIDGet(), "127.0.0.1");
    EXPECT_EQ(info.ServiceIDGet(), "TrafficServer:127.0.0.1");
    // Eight reads cost one request; the address getters and the two substitute ids send nothing.
    EXPECT_EQ(Journal(c.server.journal()).names(), (std::vector<std::string>{WireName<Wire::Server::GetType>()}));
}

TEST(BurstmillServerServiceInfoTest, ServiceTypeWithoutSeriesUsesTheOldTypeForBoth)
{
    // The newer type command is still listed here, but without its series counterpart neither is
    // used: one old-style request supplies both values.
    Connected c(Profile(sim::Profile::Modern, {WireName<Wire::Server::GetSeries>()}));

    EXPECT_EQ(c.Info().TypeGet(), "TrafficServer");
    EXPECT_EQ(c.Info().SeriesGet(), "2100");
    EXPECT_EQ(Journal(c.server.journal()).names(), (std::vector<std::string>{WireName<Wire::Server::GetType>()}));
}

TEST(BurstmillServerServiceInfoTest, OldTypeTextIsSplitAtTheFirstBlank)
{
    // One text served as the old type, the two parts it must split into, and the warning expected
    // in the log, null if there is none.
    struct Row {
        const char* text;
        const char* type;
        const char* series;
        const char* warning;
    };
    // In "alpha   beta gamma" the extra blanks after the first are dropped and the rest stays
    // whole, giving "beta gamma". A text with no blank serves as both type and series; one with
    // nothing after the blank gives the series UNKNOWN. Both cases log a warning, whereas an empty
    // type does not.
    const Row rows[] = {
        {"alpha beta", "alpha", "beta", nullptr},
        {"alpha   beta gamma", "alpha", "beta gamma", nullptr},
        {"alpha", "alpha", "alpha", "Unable to parse Server type and series 'alpha'"},
        {"alpha ", "alpha", "UNKNOWN", "Server series unavailable in type string 'alpha '"},
        {" beta", "", "beta", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A new connection for each row, because the values are kept after the first read.
        Connected c(Profile(sim::Profile::Legacy));
        c.server.addFault(sim::Fault::Code(WireName<Wire::Server::GetType>(), 100,
                                           RecursiveAttribute(std::vector<std::string>{row.text})));
        // Capturing starts after set-up, so only messages logged by the getters are compared.
        CapturedLog log;

        EXPECT_EQ(c.Info().TypeGet(), row.type);
        EXPECT_EQ(c.Info().SeriesGet(), row.series);
        const std::vector<std::string> expected =
            row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{};
        // Type and series are both read, yet the warning must appear once.
        EXPECT_EQ(log.At(Korbalux::Logging::WARNING), expected);
    }
}

TEST(BurstmillServerServiceInfoTest, VersionFromAServerThatDoesNotListItFailsEveryTime)
{
    Connected c(Profile(sim::Profile::Modern, {WireName<Wire::Server::GetVersion>()}));

    // The second attempt shows that a failure is not kept as if it were an answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            c.Info().VersionGet();
            ADD_FAILURE() << "version read";
        } catch (const Korbalux::RPC::Exception& error) {
            // The type names run from general to specific, so the last one identifies the error.
            EXPECT_EQ(error.getTypeNames().back(), "UnknownCommand");
        }
    }
    EXPECT_TRUE(Journal(c.server.journal()).names().empty());
}

TEST(BurstmillServerServiceInfoTest, SeriesFailureKeepsTheTypeAndAsksBothAgainForTheSeries)
{
    Connected c(Profile(sim::Profile::Modern));
    // The fault hits one request only. The first SeriesGet gets the type and fails on the series,
    // TypeGet uses the kept type, and the second SeriesGet asks for both again: four requests in
    // all.
    c.server.addFault(sim::Fault::Throw(WireName<Wire::Server::GetSeries>(), {"TechnicalError"}, "busy"));

    EXPECT_THROW(c.Info().SeriesGet(), Korbalux::RPC::Exception);
    EXPECT_EQ(c.Info().TypeGet(), "TrafficServer");
    EXPECT_EQ(c.Info().SeriesGet(), "2100");
    EXPECT_EQ(
        Journal(c.server.journal()).names(),
        (std::vector<std::string>{WireName<Wire::Server::GetServiceType>(), WireName<Wire::Server::GetSeries>(),
                                  WireName<Wire::Server::GetServiceType>(), WireName<Wire::Server::GetSeries>()}));
}

TEST(BurstmillServerServiceInfoTest, DescriptionListsNineAttributesAndAsksInNameOrder)
{
    Connected c(Profile(sim::Profile::Modern));
    std::vector<std::string> names;
    for (const auto& [name, getter] : c.Info().GetAttributeGetters()) {
        names.push_back(name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Connection.Host", "Connection.IPAddress", "Connection.PortNumber", "MachineID",
                                        "Management.IPAddress", "Series", "ServiceID", "Type", "Version"}));

    const std::string description = c.Info().DescriptionGet();
    EXPECT_NE(description.find("TrafficServer:SIM-0001"), std::string::npos) << description;
    // Getters run in name order: MachineID asks first, Series then fetches type and series
    // together, ServiceID follows, Type is already kept, and Version comes last. The connection
    // and management attributes need no request.
    EXPECT_EQ(Journal(c.server.journal()).names(),
              (std::vector<std::string>{WireName<Wire::Server::GetMachineId>(),
                                        WireName<Wire::Server::GetServiceType>(), WireName<Wire::Server::GetSeries>(),
                                        WireName<Wire::Server::GetServiceID>(), WireName<Wire::Server::GetVersion>()}));
}

} // namespace
} // namespace API::Testing
