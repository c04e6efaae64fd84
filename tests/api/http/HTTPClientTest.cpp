// The single-request HTTP client against the simulator: reaching servers over
// IPv6 and through VLANs, what the waits poll and how Ctrl-C ends them, the
// fetch-once settings, the request URI read whole, and the page-request
// schedule's life.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/http/HTTPClient.h"
#include "api/http/HTTPScheduleRequestPage.h"
#include "api/http/HTTPServer.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/port/IPv6Configuration.h"
#include "api/port/VLANTag.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "rpc/CompositePacking.h"
#include "rpc/ReplyWait.h"
#include "sim/Fault.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

namespace ClientWire = Korbalux::Communication::HTTP::Client;

// Nanoseconds in a millisecond. Clock steps and wait limits here are in nanoseconds, so 250 * kMs
// is a limit of 250 ms.
constexpr long long kMs = 1'000'000;

// Runs the simulator on a manual clock, so a test decides with advanceClock when simulated time
// passes. A wait that polls without such a step sees the request stay in the state it had.
class HTTPClientTest : public SimTest {
protected:
    HTTPClientTest() : SimTest({.server = ManualClockConfig()}) {}

    // Sets up a new port on the shared trunk interface. The address carries its prefix length, and
    // a vlan of 0 stands for untagged, in which case no VLAN layer is added.
    BurstmillPort* Host(const std::string& mac, const std::string& address, int vlan = 0)
    {
        BurstmillPort* port = Port("trunk-1-2");
        port->Layer2EthIISet()->AddressSet(mac);
        if (vlan != 0) {
            port->Layer25VlanAdd()->IDSet(vlan);
        }
        if (address.find(':') != std::string::npos) {
            port->Layer3IPv6Set()->IpManualAdd(address);
        } else {
            port->Layer3IPv4Set()->IpSet(address);
        }
        return port;
    }

    // Returns a client that is configured but not started, so a test can still clear the journal
    // or add faults first. Port 80 is where the servers of these tests listen, as they are started
    // without a port of their own.
    HTTPClient* ClientTowards(BurstmillPort& port, const std::string& address)
    {
        HTTPClient* client = port.ProtocolHttpClientAdd();
        client->RemoteAddressSet(address);
        client->RemotePortSet(80);
        client->RequestSizeSet(1460);
        return client;
    }
};

TEST_F(HTTPClientTest, ReachesAServerOverIPv6AndOnlyWithinItsVlan)
{
    // Both addresses lie in 2001:db8::/64, so the two hosts reach each other directly and need no
    // gateway.
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "2001:db8::1/64");
    BurstmillPort* b = Host("00:00:5e:00:53:b2", "2001:db8::2/64");
    b->ProtocolHttpServerAdd()->Start();
    HTTPClient* overIPv6 = ClientTowards(*a, "2001:db8::2");
    overIPv6->RequestStart();
    // One simulated millisecond is enough for the connection, the request and its answer on this
    // link.
    sim.advanceClock(kMs);
    EXPECT_EQ(overIPv6->RequestStatusGet(), HTTPRequestStatus::Finished);

    BurstmillPort* c = Host("00:00:5e:00:53:c3", "10.0.0.1/24", 10);
    BurstmillPort* d = Host("00:00:5e:00:53:d4", "10.0.0.2/24", 10);
    BurstmillPort* e = Host("00:00:5e:00:53:e5", "10.0.0.3/24", 20);
    d->ProtocolHttpServerAdd()->Start();
    e->ProtocolHttpServerAdd()->Start();
    HTTPClient* sameVlan = ClientTowards(*c, "10.0.0.2");
    HTTPClient* otherVlan = ClientTowards(*c, "10.0.0.3");
    sameVlan->RequestStart();
    otherVlan->RequestStart();
    sim.advanceClock(kMs);
    EXPECT_EQ(sameVlan->RequestStatusGet(), HTTPRequestStatus::Finished);
    // Nobody on c's VLAN holds 10.0.0.3: the SYNs go unanswered.
    EXPECT_EQ(otherVlan->RequestStatusGet(), HTTPRequestStatus::Connecting);
    // Fifteen simulated seconds outlast the client's connection attempts, which turns Connecting
    // into Error.
    sim.advanceClock(15'000 * kMs);
    EXPECT_EQ(otherVlan->RequestStatusGet(), HTTPRequestStatus::Error);
    // A limit of 0 still reports a request that has already failed, and the exception type tells
    // unanswered SYNs from a refusal.
    EXPECT_THROW(otherVlan->WaitUntilFinished(0), TCPConnectionTimout);
}

TEST_F(HTTPClientTest, WaitsPollAsTheirDelaysGrowAndKeepTheirLimitInEveryState)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = ClientTowards(*a, "10.0.0.77");
    client->RequestStart();
    sim.clearJournal();
    // Polls at 0, 100 and 210 ms, then after the remaining 40 ms; fewer when
    // the polls themselves take the time (the schedule: PatientPollTest).
    EXPECT_FALSE(client->WaitUntilConnected(250 * kMs));
    // The upper bound is the full schedule of four polls, at 0, 100, 210 and 250 ms. The lower one
    // leaves room for a slow machine but still demands a second poll after the first.
    EXPECT_GE(journal().count<ClientWire::GetRequestStatus>(), 2u);
    EXPECT_LE(journal().count<ClientWire::GetRequestStatus>(), 4u);
    sim.clearJournal();
    // Even without any time to wait the status is asked exactly once, so a limit of 0 works as a
    // plain check.
    EXPECT_FALSE(client->WaitUntilFinished(0));
    EXPECT_EQ(journal().count<ClientWire::GetRequestStatus>(), 1u);

    // An error state whose server answers "no error": the wait still ends.
    sim.advanceClock(15'000 * kMs);
    // A wait that finds the error state normally ends with the exception the server rethrows. Here
    // that request returns without one, so the wait has to come back with false instead of relying
    // on a throw.
    sim.addFault(sim::Fault::Code("HTTP.Client.RethrowException", 100).times(sim::kUntilCleared));
    EXPECT_FALSE(client->WaitUntilFinished(120 * kMs));
}

// A server that holds the status replies: each wait ends at its limit (plus
// the last poll's grace) rather than with the held reply, which is dropped
// when it comes; the next request gets its own answer.
TEST_F(HTTPClientTest, AWaitWhoseStatusRepliesAreHeldEndsAtItsLimit)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = ClientTowards(*a, "10.0.0.77");
    client->RequestStart();
    // Answered with an error only long after any wait's limit.
    sim.addFault(sim::Fault::Hold(WireName<ClientWire::GetRequestStatus>(), 0, 60'000 * kMs).times(sim::kUntilCleared));
    EXPECT_FALSE(client->WaitUntilFinished(100 * kMs));
    EXPECT_FALSE(client->WaitUntilConnected(0));
    // The fault has to go before the status is read again, or that request would be held as well.
    sim.clearFaults();
    // Two held replies mean one status request per wait: neither wait sent another while its first
    // was unanswered.
    EXPECT_EQ(sim.releaseHeld(), 2u);
    EXPECT_EQ(client->RequestStatusGet(), HTTPRequestStatus::Connecting);
}

// A request in error: each wait makes the request's session information
// (when there is none yet) before it asks for the request's error, and
// keeps it.
TEST_F(HTTPClientTest, AWaitOnAFailedRequestMakesTheSessionInformationBeforeAskingForTheError)
{
    // The two waits report the same failure with different types, so each is run with and without
    // session information made beforehand.
    const struct {
        const char* name;
        bool connectedWait;
        bool madeBefore;
    } rows[] = {
        {"the connection wait", true, false},
        {"the finish wait", false, false},
        {"the connection wait, the session information made already", true, true},
        {"the finish wait, the session information made already", false, true},
    };
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    // This host exists but runs no server, so the connection is refused at once rather than timing
    // out.
    Host("00:00:5e:00:53:b2", "10.0.0.2/24");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a client of its own, since session information made in an earlier row
        // would stay with a shared one.
        HTTPClient* client = ClientTowards(*a, "10.0.0.2");
        client->RequestStart();
        sim.advanceClock(kMs);
        // Made before the journal is cleared, so that its creation does not count as the wait's.
        HTTPSessionInfo* before = row.madeBefore ? client->HttpSessionInfoGet() : nullptr;
        sim.clearJournal();
        if (row.connectedWait) {
            EXPECT_THROW(client->WaitUntilConnected(0), TechnicalError);
        } else {
            EXPECT_THROW(client->WaitUntilFinished(0), TCPConnectionRefused);
        }
        const std::vector<std::string> names = journal().names();
        ASSERT_FALSE(names.empty());
        // With the status request first and the rethrow last, the single creation counted below
        // must lie between them.
        EXPECT_EQ(names.front(), WireName<ClientWire::GetRequestStatus>());
        EXPECT_EQ(names.back(), WireName<ClientWire::RethrowException>());
        EXPECT_EQ(journal().count<Korbalux::Communication::HTTP::SessionInfo::CreateClientInfo>(),
                  row.madeBefore ? 0u : 1u);
        // Asking again must hand out the object that exists already. A second creation would raise
        // the count checked next from 1 to 2, or from 0 to 1 where it was made beforehand.
        HTTPSessionInfo* kept = client->HttpSessionInfoGet();
        if (before != nullptr) {
            EXPECT_EQ(kept, before);
        }
        EXPECT_EQ(journal().count<Korbalux::Communication::HTTP::SessionInfo::CreateClientInfo>(),
                  row.madeBefore ? 0u : 1u)
            << "the session information the wait made is the client's";
    }
}

TEST_F(HTTPClientTest, CtrlCEndsAWait)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = ClientTowards(*a, "10.0.0.77");
    client->RequestStart();
    // The check reports an interruption from its first call on, so the wait has to end long before
    // its limit of one hour. A wait that ignored the check would hang the test.
    Korbalux::RPC::SetInterruptionCheck([]() noexcept { return true; });
    EXPECT_THROW(client->WaitUntilFinished(3'600'000 * kMs), Korbalux::RPC::WaitInterrupted);
    // The check is not tied to this client, so leaving it set would interrupt waits in later
    // tests. EXPECT_THROW above does not return on failure, so this line is reached then too.
    Korbalux::RPC::SetInterruptionCheck(nullptr);
}

TEST_F(HTTPClientTest, FetchOnceSettingsAskTheServerOnce)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = a->ProtocolHttpClientAdd();
    sim.clearJournal();
    // Each getter is called twice. The remote port and the window scale may cost one request in
    // total, while the local port is asked anew on each call, hence the count of 2 below.
    EXPECT_EQ(client->RemotePortGet(), 80);
    EXPECT_EQ(client->RemotePortGet(), 80);
    EXPECT_EQ(client->ReceiveWindowScalingValueGet(), 3);
    EXPECT_EQ(client->ReceiveWindowScalingValueGet(), 3);
    EXPECT_EQ(client->LocalPortGet(), client->LocalPortGet());
    const Journal sent = journal();
    EXPECT_EQ(sent.count<ClientWire::GetRemotePort>(), 1u);
    EXPECT_EQ(sent.count<ClientWire::Tcp::GetWindowScale>(), 1u);
    EXPECT_EQ(sent.count<ClientWire::GetLocalPort>(), 2u);
    // A local port of 0 is refused by the client itself, so no set command reaches the journal.
    EXPECT_THROW(client->LocalPortSet(0), PrivateExceptions::InvalidConfig);
    EXPECT_EQ(journal().count<ClientWire::SetLocalPort>(), 0u);
}

TEST_F(HTTPClientTest, AUriReplyThatCannotBeReadChangesNothing)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = a->ProtocolHttpClientAdd();
    // Gives address, port and page known values that differ from those in the faulty reply, so a
    // partial update would show.
    client->RequestUriSet("http://10.0.0.2:8080/first");
    using Korbalux::RPC::Pack;
    const std::map<std::int32_t, std::string> unreadable{{10, "10.0.0.9"}, {20, "80x"}, {30, "/second"}};
    sim.addFault(sim::Fault::Code("HTTP.Client.SetRequestURI", 100, Pack(unreadable)));
    try {
        client->RequestUriSet("http://10.0.0.9:80x/second");
        FAIL() << "an unreadable port was kept";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.getInfo(), "http://10.0.0.9:80x/second");
    }
    EXPECT_EQ(client->RemoteAddressGet(), "10.0.0.2");
    EXPECT_EQ(client->RemotePortGet(), 8080);
    EXPECT_EQ(client->RequestPageGet(), "/first");
}

TEST_F(HTTPClientTest, ThePageRequestScheduleComesAndGoesWithTheStartType)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = a->ProtocolHttpClientAdd();
    // The value 2 lies outside the enumeration and is refused before any schedule is made.
    EXPECT_THROW(client->RequestStartTypeSet(static_cast<HTTPClient::RequestStartType>(2)),
                 InvalidEnumException<HTTPClient::RequestStartType>);
    client->RequestStartTypeSet(HTTPClient::RequestStartType::Scheduled);
    // Setting the same type again keeps the schedule there is: one entry in the list and one
    // create command in the journal.
    client->RequestStartTypeSet(HTTPClient::RequestStartType::Scheduled);
    ASSERT_EQ(client->ScheduleGet().size(), 1u);
    EXPECT_NE(dynamic_cast<HTTPScheduleRequestPage*>(client->ScheduleGet()[0]), nullptr);
    EXPECT_EQ(journal().count<ClientWire::CreatePageRequestSchedule>(), 1u);
    // HTTPClient is not a schedule type, so the factory refuses it.
    EXPECT_THROW(client->createSchedule(typeid(HTTPClient)), std::runtime_error);
    sim.clearJournal();
    a->ProtocolHttpClientRemove(*client);
    // The schedule belongs to the client, so it is destroyed first and its owner after it.
    EXPECT_EQ(journal().names(), (std::vector<std::string>{"Schedule.Destroy", "HTTP.Client.Destroy"}));
}

TEST_F(HTTPClientTest, StatusesAndErrorTextsFollowTheServersAnswers)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = a->ProtocolHttpClientAdd();
    using Korbalux::RPC::Pack;
    sim.addFault(sim::Fault::Code("HTTP.Client.GetRequestStatus", 100, Pack(170)));
    EXPECT_THROW(client->RequestStatusGet(), TechnicalError); // a malformed reply: no status has 170
    // The reply 160, unlike 170, is a known status, and one that counts as an error.
    sim.addFault(sim::Fault::Code("HTTP.Client.GetRequestStatus", 100, Pack(160)));
    EXPECT_TRUE(client->HasError());

    // The error the server rethrows, and what of it the text shows.
    struct Case {
        std::vector<std::string> names;
        std::string shown;
    };
    // A ConfigError shows the server's own message. A bare TechnicalError and a name the client
    // does not know both fall back to the fixed text.
    const Case cases[] = {
        {{"DomainError", "ConfigError"}, "the request's error"},
        {{"TechnicalError"}, "No error message available."},
        {{"SomethingNobodyKnows"}, "No error message available."},
    };
    for (const Case& c : cases) {
        sim.addFault(sim::Fault::Throw("HTTP.Client.RethrowException", c.names, "the request's error"));
        const std::string text = client->ErrorMessageGet();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
    // The faults are used up and this request was never started, so there is no error and the text
    // is empty.
    EXPECT_EQ(client->ErrorMessageGet(), "");
}

// A refused request: the connection wait raises a TechnicalError that names
// the refusal, as the finish wait's own error does.
TEST_F(HTTPClientTest, AWaitForARefusedConnectionNamesTheRefusal)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    Host("00:00:5e:00:53:b2", "10.0.0.2/24");
    HTTPClient* client = ClientTowards(*a, "10.0.0.2");
    client->RequestStart();
    sim.advanceClock(kMs);
    // Asserted first, because a wait with limit 0 on a request still connecting would return false
    // and say nothing about the refusal.
    ASSERT_EQ(client->RequestStatusGet(), HTTPRequestStatus::Error);
    try {
        client->WaitUntilConnected(0);
        FAIL() << "a refused connection was waited for";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(), "Error, TCPConnectionRefused: TCP connection refused");
    }
    // The earlier wait does not use up the error: the finish wait still raises it, with its
    // specific type.
    EXPECT_THROW(client->WaitUntilFinished(0), TCPConnectionRefused);
}

// Bad values are refused naming them: before anything is sent where the
// client can tell, else by the server.
TEST_F(HTTPClientTest, BadValuesAreRefusedNamingThem)
{
    BurstmillPort* a = Host("00:00:5e:00:53:a1", "10.0.0.1/24");
    HTTPClient* client = a->ProtocolHttpClientAdd();
    // One bad call, the exact info its ConfigError must carry, and whether the refusal takes a
    // request to the server.
    struct Refusal {
        const char* name;
        std::function<void()> call;
        std::string info;
        bool sent;
    };
    // The order matters for the last row: the start lacks an address only because "server.example"
    // was refused and not kept.
    const std::vector<Refusal> refusals = {
        {"a wait before now", [&] { client->RequestInitialTimeToWaitSet(-1); }, "-1", false},
        {"a remote port of 0", [&] { client->RemotePortSet(0); }, "0", false},
        {"a request below the smallest size", [&] { client->RequestSizeSet(100); }, "512. Requested size: 100 bytes",
         true},
        {"a host name", [&] { client->RemoteAddressSet("server.example"); }, "server.example", true},
        {"a page without its slash", [&] { client->RequestPageSet("index.html"); }, "index.html", true},
        {"a window scale above 8", [&] { client->ReceiveWindowScalingValueSet(9); }, "9", true},
        {"a start without an address", [&] { client->RequestStart(); }, "RemoteAddress", true},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Waits for what is still under way before clearing, so that the journal afterwards holds
        // only what the refused call sent.
        Sync();
        sim.clearJournal();
        try {
            refusal.call();
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& error) {
            EXPECT_EQ(error.getInfo(), refusal.info) << error.what();
        }
        Sync();
        // The journal must be empty exactly when the client refused by itself: nothing for a wait
        // of -1, a request for a size of 100.
        EXPECT_EQ(journal().names().empty(), !refusal.sent);
    }
    // The refused -1 has left the earlier value in place.
    EXPECT_EQ(client->RequestInitialTimeToWaitGet(), 0);

    // An IPv6 server for a client whose port has IPv4 only: refused at the
    // start, naming the address.
    client->RemoteAddressSet("2001:db8::2");
    try {
        client->RequestStart();
        ADD_FAILURE() << "started towards an address its port cannot reach";
    } catch (const ConfigError& error) {
        // Only the address is looked for, so the wording around it may change.
        EXPECT_NE(error.getInfo().find("2001:db8::2"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace API::Testing
