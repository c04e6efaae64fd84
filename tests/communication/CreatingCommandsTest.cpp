// Every command of either catalogue that answers a new object's id (or ids) names the
// command that ends that object, unless the protocol has none (the object goes
// with its parent). The client relies on it to end an object whose creation the
// caller gave up waiting for; a creation added without its destroy fails here,
// by name.

#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Catalogue.h"
#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/CommandName.h"

namespace Korbalux::Communication {
namespace {

// Objects the protocol only ends with their parent (a port's layer 3 and the
// protocols on it, DHCP clients and their counters, PPPoE and PPP, RTP/RTCP
// sessions, TCP session information).
const std::set<std::string> kEndedWithTheirParent = {
    "IPv4.AddIPv4Protocol",
    "IPv6.AddIPv6Protocol",
    "DHCPv4.Create",
    "DHCPv4.SessionInfo.CreateSessionInfo",
    "DHCPv6.Create",
    "DHCPv6.SessionInfo.CreateSessionInfo",
    "PPPoE.Client.Create",
    "PPP.CreateOnTopOfPPPoE",
    "RTP.Create",
    "RTCP.Create",
    "TCP.SessionInfo.Create",
};

template <typename Catalogue>
void ExpectEveryCreationEndable()
{
    std::set<std::string> served;
    ForEachCommand(Catalogue{}, [&]<typename Cmd>() { served.insert(GetTypeName<Cmd>()); });
    ForEachCommand(Catalogue{}, [&]<typename Cmd>() {
        const std::string name = GetTypeName<Cmd>();
        if constexpr (requires { typename Cmd::destroyed_by; }) {
            using Destroy = typename Cmd::destroyed_by;
            static_assert(std::is_same_v<typename Cmd::result_type, RemoteId> ||
                          std::is_same_v<typename Cmd::result_type, std::vector<RemoteId>>);
            static_assert(std::is_same_v<typename Destroy::argument_type, std::tuple<RemoteId>>);
            static_assert(std::is_void_v<typename Destroy::result_type>);
            EXPECT_TRUE(served.count(GetTypeName<Destroy>()))
                << name << " is ended by " << GetTypeName<Destroy>() << ", which the same server does not serve";
            EXPECT_FALSE(kEndedWithTheirParent.count(name)) << name;
        } else if constexpr (std::is_same_v<typename Cmd::result_type, RemoteId> ||
                             std::is_same_v<typename Cmd::result_type, std::vector<RemoteId>>) {
            EXPECT_TRUE(kEndedWithTheirParent.count(name))
                << name << " answers a new object's id but names no command that ends it";
        }
    });
}

TEST(CreatingCommands, TrafficServerCreationsNameTheirDestroy) { ExpectEveryCreationEndable<Catalogue>(); }

TEST(CreatingCommands, HubsteadCreationsNameTheirDestroy) { ExpectEveryCreationEndable<HubsteadCatalogue>(); }

} // namespace
} // namespace Korbalux::Communication
