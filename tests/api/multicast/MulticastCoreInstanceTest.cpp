// The multicast-membership cores serve a family none of their files names: a
// third one made here, of its own classes over IGMP's commands, instantiates
// each core in this file as an instance's own source does, and runs against
// the simulator. A core that instantiated its known families itself, or kept
// its members out of reach, would not link.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/multicast/MulticastCountersImpl.h"
#include "api/multicast/MulticastFamily.h"
#include "api/multicast/MulticastProtocolCoreImpl.h"
#include "api/multicast/MulticastSessionCoreImpl.h"
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/server/BurstmillServer.h"
#include "communication/commands/IGMP.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

// External linkage, so that the instantiated members the test leaves unused
// are an ordinary library's, not dead code.
namespace API::Testing::ThirdMulticast {

namespace ThirdWire = Korbalux::Communication::IGMP;

// The family alias names these four classes, and each of them derives from a template that depends
// on the alias or on another of the four. Declaring them first breaks that circle.
class ThirdProtocol;
class ThirdSession;
class ThirdSessionInfo;
class ThirdProtocolInfo;
using ThirdFamily = MulticastFamily<ThirdWire::Membership, IPv4Configuration, ThirdProtocol, ThirdSession,
                                    ThirdSessionInfo, ThirdProtocolInfo, PrivateExceptions::BadIPv4Address>;

class ThirdSession : public MulticastSessionCore<ThirdFamily> {
public:
    static constexpr const char* kObjectName = "ThirdSession";
    using MulticastSessionCore::MulticastSessionCore;

    int VersionGet() const { return static_cast<int>(VersionSent()); }
    void Join() { SendJoin(); }
    // Answers null whatever type is asked for: sessions of this family offer no schedules.
    Schedule* createSchedule(const std::type_info&) override { return nullptr; }
};

// The class passes itself to its base, together with its owner type and the three commands that
// create, read and destroy the counters on the server.
class ThirdSessionInfo
    : public MulticastCounters<ThirdSessionInfo, ThirdSession, ThirdWire::Membership::SessionInfoCreate,
                               ThirdWire::Membership::SessionSnapshot, ThirdWire::Membership::SessionInfoDestroy> {
    using Id = ThirdWire::SessionInfo::CounterId;

public:
    static constexpr const char* kObjectName = "ThirdSessionInfo";
    // Ties the printed name to the counter id that TxGet uses.
    static constexpr MulticastCounterRow<Id> kCounters[] = {{"Tx", Id::Tx}};
    using MulticastCounters::MulticastCounters;

    long long TxGet() const { return Counter(Id::Tx); }
};

// The same pattern one level up: the owner is the protocol, and the ids come from the protocol's
// own enumeration, not the session's.
class ThirdProtocolInfo
    : public MulticastCounters<ThirdProtocolInfo, ThirdProtocol, ThirdWire::Membership::ProtocolInfoCreate,
                               ThirdWire::Membership::ProtocolSnapshot, ThirdWire::Membership::ProtocolInfoDestroy> {
    using Id = ThirdWire::ProtocolInfo::CounterId;

public:
    static constexpr const char* kObjectName = "ThirdProtocolInfo";
    static constexpr MulticastCounterRow<Id> kCounters[] = {{"Tx", Id::Tx}};
    using MulticastCounters::MulticastCounters;

    long long TxGet() const { return Counter(Id::Tx); }
};

class ThirdProtocol : public MulticastProtocolCore<ThirdFamily> {
public:
    // Designated initialisers have to follow the order in which the fields are declared. These
    // rules belong with the teardown order the test expects, where the protocol's own destroy
    // comes last.
    static constexpr MulticastProtocolRules kRules{
        .name = "ThirdProtocol", .destroyFirst = false, .destroyAwaited = true};
    using MulticastProtocolCore::MulticastProtocolCore;

    // The version is fixed, so callers choose only the group. The text is checked on the way, and
    // a non-multicast address raises the family's exception type.
    ThirdSession* SessionAdd(const std::string& group) { return AddSession(ThirdWire::Version::IGMPv2, group); }
    // Id and version change places between this signature and the session's constructor, so take
    // care when touching either. The caller receives a newly allocated object and has to take
    // ownership.
    static ThirdSession* NewSession(ThirdProtocol& protocol, ThirdWire::Version version,
                                    const Korbalux::RPC::RemoteId& id, const Korbalux::IPv4Address& group)
    {
        return new ThirdSession(protocol, id, version, group);
    }
};

} // namespace API::Testing::ThirdMulticast

namespace API {

// An explicit instantiation compiles all members of the template, including those the test does
// not call. It needs the complete classes above and must stand in a namespace that encloses the
// template.
template class MulticastSessionCore<Testing::ThirdMulticast::ThirdFamily>;
template class MulticastProtocolCore<Testing::ThirdMulticast::ThirdFamily>;
// The arguments must match the base class of ThirdSessionInfo exactly; any difference would
// instantiate another type and leave the members in use undefined.
template class MulticastCounters<Testing::ThirdMulticast::ThirdSessionInfo, Testing::ThirdMulticast::ThirdSession,
                                 Testing::ThirdMulticast::ThirdWire::Membership::SessionInfoCreate,
                                 Testing::ThirdMulticast::ThirdWire::Membership::SessionSnapshot,
                                 Testing::ThirdMulticast::ThirdWire::Membership::SessionInfoDestroy>;
template class MulticastCounters<Testing::ThirdMulticast::ThirdProtocolInfo, Testing::ThirdMulticast::ThirdProtocol,
                                 Testing::ThirdMulticast::ThirdWire::Membership::ProtocolInfoCreate,
                                 Testing::ThirdMulticast::ThirdWire::Membership::ProtocolSnapshot,
                                 Testing::ThirdMulticast::ThirdWire::Membership::ProtocolInfoDestroy>;

} // namespace API

namespace API::Testing {
namespace {

class MulticastCoreInstanceTest : public SimTest {
protected:
    MulticastCoreInstanceTest() : SimTest({.server = ManualClockConfig(), .connect = Connect::Library})
    {
        // The port is built from the bottom up: Ethernet address first, then the IPv4 layer that
        // the protocol under test attaches to.
        BurstmillPort* port = server->PortCreate("trunk-1-2");
        port->Layer2EthIISet()->AddressSet("00:00:5e:00:53:a1");
        layer3 = port->Layer3IPv4Set();
        layer3->IpSet("10.0.0.1/24");
    }

    // Belongs to the port; the fixture only borrows it.
    IPv4Configuration* layer3 = nullptr;
};

TEST_F(MulticastCoreInstanceTest, AFamilyTheCoresDoNotNameRunsOnThemFromItsOwnSource)
{
    // Created directly as a child of the IPv4 layer, and owned by this local object, which lets
    // the test decide when teardown happens.
    ChildObject<ThirdMulticast::ThirdProtocol> protocol = MakeChildObject<ThirdMulticast::ThirdProtocol>(*layer3);
    EXPECT_THROW(protocol.Get()->SessionAdd("10.0.0.1"), PrivateExceptions::BadIPv4Address);
    ThirdMulticast::ThirdSession* session = protocol.Get()->SessionAdd("239.1.1.1");
    session->Join();
    // The counters are created after the join, so their first fetch already includes the one
    // message sent.
    EXPECT_EQ(session->SessionInfoGet()->TxGet(), 1);
    EXPECT_EQ(protocol.Get()->ProtocolInfoGet()->TxGet(), 1);
    EXPECT_NE(session->DescriptionGet().find("MulticastAddress: 239.1.1.1"), std::string::npos);

    // The result is dropped on purpose: the call uses up the commands so far, so that the next one
    // returns only those of the teardown.
    NewCommands();
    // Assigning an empty holder destroys the protocol and its sessions, so the session pointer
    // must not be used from here on.
    protocol = ChildObject<ThirdMulticast::ThirdProtocol>();
    // From the inside out: the session's counters, the session, the protocol's counters, then the
    // protocol. Each object is still known to the server when the things hanging on it are
    // removed.
    const std::vector<std::string> expected{"IGMP.SessionInfo.Destroy", "IGMP.DestroySession",
                                            "IGMP.ProtocolInfo.Destroy", "IGMP.Destroy"};
    EXPECT_EQ(NewCommands(), expected);
}

} // namespace
} // namespace API::Testing
