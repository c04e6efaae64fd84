/*
 * Checks how a PPP link keeps the authentication and network control objects added to it, and how
 * they go away together with the client. Adding and removing are local to the API objects, so both
 * tests also require that no command is sent. Order is part of what is tested: getters list
 * children as they were added, while the trace log shows the order in which they are finalized.
 */
#include "api/ppp/PPPProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ppp/CHAPProtocol.h"
#include "api/ppp/IPv4CPProtocol.h"
#include "api/ppp/IPv6CPProtocol.h"
#include "api/ppp/PAPProtocol.h"
#include "common/Logger.h"
#include "tests/api/ppp/PPPoEStack.h"
#include "tests/support/CapturedLog.h"

namespace API {
namespace {

using Testing::PPPoEStack;

TEST(PPPProtocolChildren, EachAddAppendsOneMoreChildAndSendsNothing)
{
    PPPoEStack stack;
    PPPProtocol& ppp = *stack.AddClient().PppGet();
    EXPECT_TRUE(ppp.AuthProtocolPapGet().empty());
    EXPECT_TRUE(ppp.AuthProtocolChapGet().empty());
    EXPECT_TRUE(ppp.NcpIpcpGet().empty());
    EXPECT_TRUE(ppp.NcpIpv6cpGet().empty());
    stack.sim.clearJournal();

    PAPProtocol* firstPap = ppp.AuthProtocolPapAdd();
    // Taken between the two adds, so it shows that the first add had already appended its object.
    const std::vector<PAPProtocol*> before = ppp.AuthProtocolPapGet();
    PAPProtocol* secondPap = ppp.AuthProtocolPapAdd();
    CHAPProtocol* chap = ppp.AuthProtocolChapAdd();
    IPv4CPProtocol* firstIpcp = ppp.NcpIpcpAdd();
    IPv4CPProtocol* secondIpcp = ppp.NcpIpcpAdd();
    IPv6CPProtocol* ipv6cp = ppp.NcpIpv6cpAdd();

    // A second add must create another object instead of handing back the first one.
    EXPECT_NE(firstPap, secondPap);
    EXPECT_EQ(before, (std::vector<PAPProtocol*>{firstPap}));
    EXPECT_EQ(ppp.AuthProtocolPapGet(), (std::vector<PAPProtocol*>{firstPap, secondPap}));
    EXPECT_EQ(ppp.AuthProtocolChapGet(), (std::vector<CHAPProtocol*>{chap}));
    EXPECT_EQ(ppp.NcpIpcpGet(), (std::vector<IPv4CPProtocol*>{firstIpcp, secondIpcp}));
    EXPECT_EQ(ppp.NcpIpv6cpGet(), (std::vector<IPv6CPProtocol*>{ipv6cp}));
    EXPECT_TRUE(stack.NewCommands().empty());
}

TEST(PPPProtocolChildren, GoWithTheirClientIPv6CPFirstAndPAPLastWithoutACommand)
{
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    PPPProtocol& ppp = *client.PppGet();
    ppp.AuthProtocolPapAdd();
    ppp.AuthProtocolChapAdd();
    ppp.NcpIpcpAdd();
    ppp.NcpIpcpAdd();
    ppp.NcpIpv6cpAdd();
    stack.sim.clearJournal();

    const Korbalux::Logging::LogLevel threshold = Korbalux::Logging::Detail::GetTreshold();
    // The finalizing messages are written at TRACE level and would not be captured under a higher
    // threshold.
    Korbalux::Logging::Detail::SetTreshold(Korbalux::Logging::TRACE);
    std::vector<std::string> finalized;
    {
        // Lives only around the removal, so messages from tearing down the rest of the stack do
        // not get into the list.
        Testing::CapturedLog log;
        stack.port->Layer25PPPoERemove(client);
        finalized = log.At(Korbalux::Logging::TRACE);
    }
    Korbalux::Logging::Detail::SetTreshold(threshold);

    // The client and its link come before their children, and the children go in the reverse of
    // the order in which their kinds were added above. IPv4CP appears twice because two were
    // added. Comparing the whole list also catches a child that is missing or finalized twice.
    const std::vector<std::string> expected = {
        "Finalizing API::ChildObject<API::PPPoEClient>*",    "Finalizing API::ChildObject<API::PPPProtocol>*",
        "Finalizing API::ChildObject<API::IPv6CPProtocol>*", "Finalizing API::ChildObject<API::IPv4CPProtocol>*",
        "Finalizing API::ChildObject<API::IPv4CPProtocol>*", "Finalizing API::ChildObject<API::CHAPProtocol>*",
        "Finalizing API::ChildObject<API::PAPProtocol>*",
    };
    EXPECT_EQ(finalized, expected);
    EXPECT_TRUE(stack.NewCommands().empty());
}

} // namespace
} // namespace API
