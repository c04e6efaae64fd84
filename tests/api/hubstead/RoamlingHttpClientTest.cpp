// A Roamling's HTTP client against an HTTP server on a traffic server's port:
// a download run by the device's scenario, read exactly on the manual clock
// from both ends; the client's local copies, port checks and lists; and what
// its session information offers beside a port client's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/http/HTTPClient.h"
#include "api/http/HTTPResultHistory.h"
#include "api/http/HTTPResultSnapshot.h"
#include "api/http/HTTPServer.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/hubstead/HTTPClientMobile.h"
#include "api/port/BurstmillPort.h"
#include "api/port/IPv4Configuration.h"
#include "api/tcp/TCPSessionInfo.h"
#include "api/server/BurstmillServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/RoamlingTraffic.h"
#include "communication/commands/TCPSessionInfo.h"
#include "sim/hubstead/DeviceTrafficObjects.h"
#include "tests/support/HubsteadFixture.h"

namespace API::Testing {
namespace {

namespace Wire = Korbalux::Communication;

// Runs a device's HTTP client against an HTTP server on a traffic port, both simulated, with time
// moved by hand so that byte counts can be compared exactly. The fixture gives the port its
// address and takes the phone. The transfer tests then configure a client, set the scenario's
// length, prepare, start, advance the clock and fetch the results, in that order. The others watch
// the commands sent, to tell which getters answer from local copies, which values are refused
// before sending, and when session information is made or ended.
constexpr const char* kHttpPhoneAddress = "192.0.2.21";
constexpr const char* kHttpServerAddress = "192.0.2.10";

class RoamlingHttpClientTest : public HubsteadTest {
protected:
    // The layers go on in order, Ethernet before IPv4. The address set here is the one the clients
    // use as their remote address.
    RoamlingHttpClientTest()
    {
        BurstmillServer* traffic = root.Get()->ServerAdd(sim.host(), sim.port());
        port = traffic->PortCreate("nontrunk-1");
        port->Layer2EthIISet();
        port->Layer3IPv4Set()->IpSet(kHttpServerAddress);
        phone = Phone(true);
    }

    // What the simulated device's request carried by now.
    sim::TransferCounters Carried(const HTTPClientMobile& client)
    {
        // The API object and the simulated one share this id, which is how the test finds the
        // simulator's own counters. They serve as the reference the API's numbers are held
        // against.
        const auto id = client.getRemoteId();
        return sim.withState([&](sim::SimState& state) {
            const auto& object = state.objects().get<sim::DeviceHttpClientObject>(id);
            return object.transfer->countersAt(state.clock().nowNs());
        });
    }

    // Both are borrowed: the API's object tree owns them, and the fixture must not delete them.
    BurstmillPort* port = nullptr;
    Roamling* phone = nullptr;
};

TEST_F(RoamlingHttpClientTest, ADeviceDownloadFromAPortServerIsReadAsTransferred)
{
    HTTPServer* server = port->ProtocolHttpServerAdd();
    server->Start();
    HTTPClientMobile* client = phone->ProtocolHttpClientAdd();
    client->RemoteAddressSet(kHttpServerAddress);
    client->RemotePortSet(80);
    client->RequestDurationSet(kSecond);
    client->RequestInitialTimeToWaitSet(kSecond / 2);
    EXPECT_EQ(client->RequestStatusGet(), HTTPRequestStatus::Configuration);

    // Three seconds leave room for the half-second wait and the one-second request, which ends one
    // and a half seconds after the start.
    phone->ScenarioDurationSet(3 * kSecond);
    phone->Prepare();
    const long long start = phone->Start();
    // Start returns a time ahead of the clock. Advancing by the difference lands exactly on it,
    // where the request is still waiting and so Scheduled.
    sim.advanceClock(start - sim.clockNs());
    EXPECT_EQ(client->RequestStatusGet(), HTTPRequestStatus::Scheduled);
    // One second in, the half-second wait is over and the request has run for half of its second.
    sim.advanceClock(kSecond);
    EXPECT_EQ(client->RequestStatusGet(), HTTPRequestStatus::Running);
    sim.advanceClock(2 * kSecond);
    phone->ResultGet();
    EXPECT_EQ(client->RequestStatusGet(), HTTPRequestStatus::Finished);
    EXPECT_EQ(client->ErrorMessageGet(), "");

    const sim::TransferCounters carried = Carried(*client);
    // Stops here if nothing was carried, since the equal counts below would then hold with zero on
    // both sides.
    ASSERT_GT(carried.bytes, 0);
    HTTPResultSnapshot* atDevice = client->ResultGet();
    EXPECT_EQ(atDevice->RxByteCountPayloadGet(), carried.bytes);
    // The port's server counts the same body for this client, on its own connection.
    EXPECT_EQ(client->ClientIdGet(), std::string(kHttpPhoneAddress) + ":" + std::to_string(client->LocalPortGet()));
    // The id the client reports is the key under which the server keeps this client's session, and
    // so joins the two ends of one transfer.
    HTTPSessionInfo* atServer = server->HttpSessionInfoGet(client->ServerClientIdGet());
    EXPECT_EQ(atServer->ResultGet()->TxByteCountPayloadGet(), carried.bytes);
    EXPECT_EQ(client->HttpSessionInfoGet()->RequestDurationGet(), kSecond);
    EXPECT_EQ(client->HttpSessionInfoGet()->RequestStatusGet(), HTTPRequestStatus::Finished);
    const std::string description = client->DescriptionGet();
    EXPECT_NE(description.find("ServerClientId"), std::string::npos) << description;
    EXPECT_NE(description.find(client->ServerClientIdGet()), std::string::npos) << description;
    EXPECT_NE(description.find("GET"), std::string::npos) << description;
}

// Nothing listens on the port's TCP port 80: the device's request is refused.
TEST_F(RoamlingHttpClientTest, ARequestToAPortWithoutServerEndsInError)
{
    HTTPClientMobile* client = phone->ProtocolHttpClientAdd();
    client->RemoteAddressSet(kHttpServerAddress);
    client->RequestDurationSet(kSecond);
    phone->ScenarioDurationSet(3 * kSecond);
    phone->Prepare();
    const long long start = phone->Start();
    // Goes to the start and four seconds on, one second past the scenario's end, so the status
    // read is the final one.
    sim.advanceClock(start - sim.clockNs() + 4 * kSecond);
    phone->ResultGet();
    EXPECT_EQ(client->RequestStatusGet(), HTTPRequestStatus::Error);
    // The failure shows in the status alone; the error message stays empty.
    EXPECT_EQ(client->ErrorMessageGet(), "");
}

// The first group of getters sends nothing, even on a client whose values were never set: the
// defaults are known locally.
TEST_F(RoamlingHttpClientTest, ANewClientAnswersFromItsCopiesWithoutAsking)
{
    HTTPClientMobile* client = phone->ProtocolHttpClientAdd();
    sim.clearJournal();
    EXPECT_EQ(client->HttpMethodGet(), HTTPRequestMethod::Get);
    EXPECT_EQ(client->RequestDurationGet(), 0);
    EXPECT_EQ(client->RequestInitialTimeToWaitGet(), 0);
    EXPECT_EQ(client->RequestRateLimitGet(), 0);
    EXPECT_EQ(client->TypeOfServiceGet(), 0);
    EXPECT_FALSE(client->RestartIsEnabled());
    EXPECT_TRUE(NewCommands().empty());

    // A value not known locally is asked for once and kept, as with the remote port. The interval
    // set goes out once and is then read from the copy.
    EXPECT_EQ(client->RemotePortGet(), 80);
    EXPECT_EQ(client->RemotePortGet(), 80);
    client->HistorySamplingIntervalDurationSet(2 * kSecond);
    EXPECT_EQ(client->HistorySamplingIntervalDurationGet(), 2 * kSecond);
    client->ServerClientIdGet();
    client->ServerClientIdGet();
    // The local port is the exception: both calls are sent, so the command appears twice in the
    // list below.
    client->LocalPortGet();
    client->LocalPortGet();
    EXPECT_EQ(NewCommands(),
              (std::vector<std::string>{"HTTP.Client.GetRemotePort", "HTTP.Client.SetHistoryIntervalDuration",
                                        "HTTP.Client.GetServerClientId", "HTTP.Client.GetLocalPort",
                                        "HTTP.Client.GetLocalPort"}));

    // The name is taken without regard to case. The unknown one is refused while it is parsed, so
    // a single SetMethod goes out.
    client->HttpMethodSet("put");
    EXPECT_EQ(client->HttpMethodGet(), HTTPRequestMethod::Put);
    EXPECT_THROW(client->HttpMethodSet("FETCH"), PrivateExceptions::ParseEnumException);
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"HTTP.Client.SetMethod"});
}

// The client checks the lower bound only: 0 and -5 fail before sending, while 70000 is sent and
// comes back as a ConfigError. The later set to 8080 shows that the refusal leaves the client
// usable.
TEST_F(RoamlingHttpClientTest, PortsBelowOneAreRefusedBeforeSendingAndTooHighOnesByTheServer)
{
    HTTPClientMobile* client = phone->ProtocolHttpClientAdd();
    sim.clearJournal();
    EXPECT_THROW(client->LocalPortSet(0), PrivateExceptions::InvalidConfig);
    EXPECT_THROW(client->RemotePortSet(-5), PrivateExceptions::InvalidConfig);
    EXPECT_TRUE(NewCommands().empty());
    EXPECT_THROW(client->RemotePortSet(70000), ConfigError);
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"HTTP.Client.SetRemotePort"});
    client->RemotePortSet(8080);
    EXPECT_EQ(client->RemotePortGet(), 8080);
}

TEST_F(RoamlingHttpClientTest, TheSessionInformationIsKeptUntilDestroyed)
{
    HTTPClientMobile* client = phone->ProtocolHttpClientAdd();
    HTTPSessionInfo* first = client->HttpSessionInfoGet();
    EXPECT_EQ(client->HttpSessionInfoGet(), first);
    // Kept as a plain value, because the session information is gone after Destroy and can no
    // longer be asked. The next request makes a new one with another id.
    const auto firstId = first->getRemoteId();
    sim.clearJournal();
    first->Destroy();
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"HTTP.SessionInfo.Destroy"});
    HTTPSessionInfo* second = client->HttpSessionInfoGet();
    EXPECT_NE(second->getRemoteId(), firstId);
}

// Collects the names without calling the getters, so nothing is sent. The names keep the
// container's order, which the expected lists follow.
std::vector<std::string> DescriptionKeys(const HTTPSessionInfo& session)
{
    std::vector<std::string> keys;
    for (const auto& [key, getter] : session.GetAttributeGetters()) {
        keys.push_back(key);
    }
    return keys;
}

// A port client's session shows its request's status and has a TCP view; a
// device's shows no status and has no TCP view, refused before anything is
// sent to either server.
TEST_F(RoamlingHttpClientTest, OnlyAPortClientsSessionShowsItsStatusAndHasATcpView)
{
    HTTPClientMobile* onDevice = phone->ProtocolHttpClientAdd();
    // The device's client is given a duration and its row expects Request.Duration; the port's
    // client is given none and its row expects Request.Size.
    onDevice->RequestDurationSet(kSecond);
    struct Row {
        const char* name;
        HTTPSessionInfo* session;
        std::vector<std::string> keys;
        bool hasTcpView;
    };
    // The session information of both clients is made while the rows are built, before the journal
    // is cleared, so those commands do not count in the checks.
    const std::vector<Row> rows = {
        {"a port's client",
         port->ProtocolHttpClientAdd()->HttpSessionInfoGet(),
         {"Request.Method", "Request.Size", "Request.Status", "Role"},
         true},
        {"a device's client", onDevice->HttpSessionInfoGet(), {"Request.Duration", "Request.Method", "Role"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DescriptionKeys(*row.session), row.keys);
        sim.clearJournal();
        if (row.hasTcpView) {
            EXPECT_NE(row.session->TcpSessionInfoGet(), nullptr);
            EXPECT_EQ(journal().count<Wire::TCP::SessionInfo::Create>(), 1U);
        } else {
            // The same refusal is checked by its private class and by its public one:
            // UnsupportedConfig can also be caught as ConfigError.
            EXPECT_THROW(row.session->TcpSessionInfoGet(), PrivateExceptions::UnsupportedConfig);
            EXPECT_THROW(row.session->TcpSessionInfoGet(), ConfigError);
            EXPECT_TRUE(NewCommands().empty());
        }
    }
}

// History, snapshot and session are asked for in turn, yet a single create command is sent: the
// history, asked first, makes the session information, and the other two find it there.
TEST_F(RoamlingHttpClientTest, TheResultsAreThoseOfTheOneSessionInformationTheFirstAskMakes)
{
    HTTPClientMobile* client = phone->ProtocolHttpClientAdd();
    sim.clearJournal();
    HTTPResultHistory* history = client->ResultHistoryGet();
    HTTPResultSnapshot* snapshot = client->ResultGet();
    HTTPSessionInfo* session = client->HttpSessionInfoGet();
    EXPECT_EQ(history, session->ResultHistoryGet());
    EXPECT_EQ(snapshot, session->ResultGet());
    EXPECT_EQ(journal().count<Wire::HTTP::SessionInfo::CreateClientInfo>(), 1U);
}

TEST_F(RoamlingHttpClientTest, RemovingAClientKeepsTheOthersInOrder)
{
    HTTPClientMobile* first = phone->ProtocolHttpClientAdd();
    HTTPClientMobile* second = phone->ProtocolHttpClientAdd();
    HTTPClientMobile* third = phone->ProtocolHttpClientAdd();
    // Gives the first client session information, so that its removal has two objects to end on
    // the server: the client and then its session.
    first->HttpSessionInfoGet();
    sim.clearJournal();
    phone->ProtocolHttpClientRemove(*first);
    EXPECT_EQ(phone->ProtocolHttpClientGet(), (std::vector<HTTPClientMobile*>{second, third}));
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"HTTP.Client.Destroy", "HTTP.SessionInfo.Destroy"}));
    phone->ProtocolHttpClientRemove(*second);
    phone->ProtocolHttpClientRemove(*second);
    EXPECT_EQ(phone->ProtocolHttpClientGet(), std::vector<HTTPClientMobile*>{third});
}

} // namespace
} // namespace API::Testing
