// The echo cores serve a family none of their files names: a third one made
// here, of its own classes over ICMP's commands, instantiates each core in
// this file as an instance's own source does, and pings against the
// simulator. A core that instantiated its known families itself, or kept its
// members out of reach, would not link.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/icmp/EchoFamily.h"
#include "api/icmp/EchoProtocolCoreImpl.h"
#include "api/icmp/EchoSessionCoreImpl.h"
#include "api/icmp/EchoSessionInfoCoreImpl.h"
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/server/BurstmillServer.h"
#include "communication/commands/ICMP.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

// External linkage, so that the instantiated members the test leaves unused
// are an ordinary library's, not dead code.
namespace API::Testing::ThirdEcho {

class ThirdEchoProtocol;
class ThirdEchoSession;
class ThirdEchoInfo;
using ThirdEchoFamily = EchoFamily<Korbalux::Communication::ICMPv4::EchoCommands, IPv4Configuration, ThirdEchoProtocol,
                                   ThirdEchoSession, ThirdEchoInfo>;

class ThirdEchoProtocol : public EchoProtocolCore<ThirdEchoFamily> {
public:
    static constexpr const char* kObjectName = "ThirdEchoProtocol";
    using EchoProtocolCore::EchoProtocolCore;
};

class ThirdEchoSession : public EchoSessionCore<ThirdEchoFamily> {
public:
    static constexpr EchoSessionRules kRules{
        .name = "ThirdEchoSession", .destination = "Far end", .hopLimit = 17, .destroyAwaited = true};
    using EchoSessionCore::EchoSessionCore;

    int HopLimitGet() const { return HopLimit(); }
};

class ThirdEchoInfo : public EchoSessionInfoCore<ThirdEchoFamily> {
public:
    static constexpr const char* kObjectName = "ThirdEchoInfo";
    using EchoSessionInfoCore::EchoSessionInfoCore;
};

} // namespace API::Testing::ThirdEcho

namespace API {

template class EchoProtocolCore<Testing::ThirdEcho::ThirdEchoFamily>;
template class EchoSessionCore<Testing::ThirdEcho::ThirdEchoFamily>;
template class EchoSessionInfoCore<Testing::ThirdEcho::ThirdEchoFamily>;

} // namespace API

namespace API::Testing {
namespace {

class EchoCoreInstanceTest : public SimTest {
protected:
    EchoCoreInstanceTest() : SimTest({.server = ManualClockConfig(), .connect = Connect::Library})
    {
        BurstmillPort* port = server->PortCreate("trunk-1-2");
        port->Layer2EthIISet()->AddressSet("00:00:5e:00:53:a1");
        layer3 = port->Layer3IPv4Set();
        layer3->IpSet("10.0.0.1/24");
    }

    IPv4Configuration* layer3 = nullptr;
};

TEST_F(EchoCoreInstanceTest, AFamilyTheCoresDoNotNameRunsOnThemFromItsOwnSource)
{
    ChildObject<ThirdEcho::ThirdEchoProtocol> protocol = MakeChildObject<ThirdEcho::ThirdEchoProtocol>(*layer3);
    ThirdEcho::ThirdEchoSession* session = protocol.Get()->SessionAdd(7);
    EXPECT_EQ(session->HopLimitGet(), 17);
    session->RemoteAddressSet("10.0.0.99");
    session->EchoRequestSend();
    EXPECT_EQ(session->SessionInfoGet()->TxEchoRequestsGet(), 1);
    EXPECT_NE(session->DescriptionGet().find("Far end: 10.0.0.99"), std::string::npos);

    NewCommands();
    protocol = ChildObject<ThirdEcho::ThirdEchoProtocol>();
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"ICMPv4.DestroySession"});
}

} // namespace
} // namespace API::Testing
