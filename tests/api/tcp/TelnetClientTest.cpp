// The telnet client's caches and its description against the in-process
// simulator: what each getter asks of the server, and the server's numbers
// passed on unchanged. The session itself runs through the Python module
// (tests/python/tcp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/tcp/TelnetClient.h"
#include "rpc/CompositePacking.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

class TelnetClientTest : public SimTest {
protected:
    TelnetClientTest() : SimTest(SimSetup{.ports = {"trunk-1-1"}})
    {
        ports[0]->Layer2EthIISet()->AddressSet("00:00:5e:00:53:a1");
        ports[0]->Layer3IPv4Set()->IpSet("10.0.0.1/24");
        client = ports[0]->ProtocolTelnetClientAdd();
        // The set-up calls above reach the simulator too. Emptying the journal here lets a test
        // compare NewCommands with an exact list of the commands it caused itself.
        sim.clearJournal();
    }

    TelnetClient* client = nullptr;
};

TEST_F(TelnetClientTest, PortsAreAskedOnceAndSettersFillTheCache)
{
    EXPECT_EQ(client->RemotePortGet(), 23);
    EXPECT_EQ(client->RemotePortGet(), 23);
    const int local = client->LocalPortGet();
    EXPECT_EQ(client->LocalPortGet(), local);
    // Four getter calls lead to two commands, because the second read of each port is answered
    // from the cache.
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"Telnet.Client.GetRemotePort", "Telnet.Client.GetLocalPort"}));
    client->RemotePortSet(2323);
    client->RemoteAddressSet("10.0.0.2");
    EXPECT_EQ(client->RemotePortGet(), 2323);
    EXPECT_EQ(client->RemoteAddressGet(), "10.0.0.2");
    // Each setter sends one command and the getters after it send none, so the value just set must
    // have become the cached one.
    EXPECT_EQ(NewCommands(),
              (std::vector<std::string>{"Telnet.Client.SetRemotePort", "Telnet.Client.SetRemoteAddress"}));
}

TEST_F(TelnetClientTest, ARefusedSettingKeepsTheCachedValue)
{
    client->RemotePortSet(2323);
    // 70000 does not fit a 16-bit port number. The cache may take a new value only once the
    // setting has been accepted, or the getter below would return 70000.
    EXPECT_THROW(client->RemotePortSet(70000), ConfigError);
    EXPECT_EQ(client->RemotePortGet(), 2323);
}

TEST_F(TelnetClientTest, TheDescriptionRefreshesTheCountersAndAsksOnlyForWhatIsNotKnown)
{
    client->RemoteAddressSet("10.0.0.2");
    // This drops SetRemoteAddress from the journal, but the client still knows the address. That
    // is why no GetRemoteAddress appears in the list below.
    sim.clearJournal();
    const std::string first = client->DescriptionGet();
    EXPECT_NE(first.find("RxBytes: 0"), std::string::npos) << first;
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"Telnet.Client.GetByteCounters", "Telnet.Client.GetLocalPort",
                                                       "Telnet.Client.GetRemotePort"}));
    // By now both ports are cached as well, so the counters are the one thing asked for again.
    client->DescriptionGet();
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"Telnet.Client.GetByteCounters"});
}

TEST_F(TelnetClientTest, TheConnectionStateIsTheServersNumberUnchanged)
{
    // The fault makes the server answer with the given number. The four values differ, so a state
    // cached in the pass before would fail the comparison.
    for (const int state : {1, 5, 11, 42}) {
        sim.addFault(sim::Fault::Code("Telnet.Client.GetConnectionState", 100, Korbalux::RPC::Pack(state)));
        EXPECT_EQ(static_cast<int>(client->ConnectionStateGet()), state);
    }
}

TEST_F(TelnetClientTest, ASendGoesInPiecesInOrderAndEveryByteComesBack)
{
    // The echo service of a second port.
    BurstmillPort* echoing = Port("trunk-1-2");
    echoing->Layer2EthIISet()->AddressSet("00:00:5e:00:53:b2");
    echoing->Layer3IPv4Set()->IpSet("10.0.0.2/24");
    client->RemoteAddressSet("10.0.0.2");
    // Port 7 is the well-known echo port, so what is sent comes back.
    client->RemotePortSet(7);
    client->Open();
    struct Row {
        std::size_t bytes;
        std::vector<std::string> pieces;
    };
    const std::size_t piece = TelnetClient::kSendPieceBytes;
    const std::string full = "(" + std::to_string(piece) + " bytes)";
    // The rows cover an empty text, exactly one piece, and two pieces with a rest of 7 bytes. An
    // empty text still makes one request, and a text that fills its piece exactly is not followed
    // by an empty one.
    for (const Row& row : {Row{0, {"(0 bytes)"}}, Row{piece, {full}}, Row{2 * piece + 7, {full, full, "(7 bytes)"}}}) {
        SCOPED_TRACE(row.bytes);
        std::string text(row.bytes, '\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The values wrap at 256, for example i = 37 gives 259 and is stored as 3. Zero bytes
            // occur too, so the text has to travel by length and not as a C string.
            text[i] = static_cast<char>(i * 7);
        }
        sim.clearJournal();
        client->Send(text);
        std::vector<std::string> sent;
        for (const sim::JournalEntry& entry : journal().requests("Telnet.Client.Send")) {
            // The second argument of the request carries the data, which reads here as its length,
            // such as "(7 bytes)".
            sent.push_back(
                entry.arguments.values<Korbalux::RPC::RecursiveAttribute>().at(1).values<std::string>().at(0));
        }
        EXPECT_EQ(sent, row.pieces);
        std::string echoed;
        // One Receive may return just a part of the echo, so the parts are joined until the length
        // is reached. For the empty row the loop body does not run, as there is nothing to wait
        // for.
        while (echoed.size() < text.size()) {
            echoed += client->Receive();
        }
        EXPECT_EQ(echoed, text);
    }
}

TEST_F(TelnetClientTest, CloseAndRemovalAreNotAwaited)
{
    // With both replies withheld, a call that waited for its answer could not complete normally.
    // The commands must still go out, Close before Destroy.
    sim.addFault(sim::Fault::NoReply("Telnet.Client.Close"));
    sim.addFault(sim::Fault::NoReply("Telnet.Client.Destroy"));
    client->Close();
    ports[0]->ProtocolTelnetClientRemove(*client);
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"Telnet.Client.Close", "Telnet.Client.Destroy"}));
}

} // namespace
} // namespace API::Testing
