/*
 * Groups the ports and packet dumps made on one traffic interface under a fixed name, and asks the
 * server for the switch id and speed when it lists those commands. The state sits in fImpl, which
 * the constructor fills and Finalize releases; the accessors read it without a check, so they are
 * valid only before Finalize.
 */
#include "api/server/BurstmillInterface.h"

#include <cstdint>
#include <tuple>
#include <utility>

#include "api/capture/PacketDump.h"
#include "api/core/ChildList.h"
#include "api/core/ChildObject.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "api/server/PhysicalInterface.h"
#include "communication/commands/Interface.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace InterfaceCommands = Korbalux::Communication::Interface;

// What a server that cannot report the value is taken to have: every interface
// on one switch, at 1 Gbit/s.
constexpr long long kDefaultSwitchId = 1;
constexpr long long kDefaultSpeedBps = 1000000000LL;

// BurstmillServer::PortCreate builds the same "<name>-<index>" text to look up a trunk's
// interface, so the two must stay in step.
std::string InterfaceName(const PhysicalInterface& physicalInterface, int index)
{
    std::string name = physicalInterface.NameGet();
    if (index > 0) {
        name += "-" + std::to_string(index);
    }
    return name;
}

} // namespace

struct BurstmillInterface::Impl {
    // Held by reference, so the physical interface has to outlive this object.
    PhysicalInterface& physicalInterface;
    int index;
    std::string name;
    std::vector<ChildObject<BurstmillPort>> ports;
    ChildList<PacketDump> packetDumps;
};

BurstmillInterface::BurstmillInterface(PhysicalInterface& physicalInterface, const Korbalux::RPC::RemoteId& id,
                                       int index)
    : AbstractObject(physicalInterface, "BurstmillInterface"),
      Korbalux::RPC::ClientObject<BurstmillInterface>(physicalInterface.getClient(), id),
      fImpl(new Impl{physicalInterface, index, InterfaceName(physicalInterface, index), {}, {}})
{
}

BurstmillInterface::~BurstmillInterface() = default;

bool BurstmillInterface::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& BurstmillInterface::DescriptionAttributes() const
{
    // Built on the first call and shared by all instances, which is why the getter takes the
    // object as an argument.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<BurstmillInterface>({
        {"Name", [](const BurstmillInterface& self) { return self.NameGet(); }},
    });
    return table;
}

bool BurstmillInterface::Finalize()
{
    // Both lists are emptied by hand because the reset alone would destroy the members in reverse
    // order, dumps before ports.
    if (fImpl) {
        // From the front, so the ports' destroy requests leave in creation order.
        while (!fImpl->ports.empty()) {
            fImpl->ports.erase(fImpl->ports.begin());
        }
        fImpl->packetDumps.Clear();
        fImpl.reset();
    }
    return AbstractObject::Finalize();
}

const std::string& BurstmillInterface::NameGet() const { return fImpl->name; }

int BurstmillInterface::PortIdGet() const { return fImpl->index; }

// Counts the local list, so a port whose destroy the server refused is no longer included.
unsigned BurstmillInterface::PortCountGet() const { return static_cast<unsigned>(fImpl->ports.size()); }

PhysicalInterface& BurstmillInterface::GetPhysicalInterface() { return fImpl->physicalInterface; }

BurstmillPort* BurstmillInterface::PortCreate()
{
    ChildObject<BurstmillPort> port = MakeChildObject<BurstmillPort>(*this);
    fImpl->ports.push_back(port);
    return port.Get();
}

std::vector<BurstmillPort*> BurstmillInterface::PortGet()
{
    // A snapshot: ports created or destroyed later do not change a list already handed out.
    std::vector<BurstmillPort*> ports;
    ports.reserve(fImpl->ports.size());
    for (const ChildObject<BurstmillPort>& child : fImpl->ports) {
        ports.push_back(child.Get());
    }
    return ports;
}

void BurstmillInterface::PortDestroy(BurstmillPort* port)
{
    for (auto it = fImpl->ports.begin(); it != fImpl->ports.end(); ++it) {
        if (it->Get() == port) {
            // Taken out of the list first, so the list never holds a port that is
            // being finalised.
            ChildObject<BurstmillPort> removed = std::move(*it);
            // Erasing invalidates the iterator, hence the return right after it; `removed` is
            // destroyed on that return, when the list is already shorter.
            fImpl->ports.erase(it);
            return;
        }
    }
}

PacketDump* BurstmillInterface::PacketDumpCreate() { return fImpl->packetDumps.Add(*this); }

void BurstmillInterface::PacketDumpDestroy(PacketDump* dump)
{
    // Remove takes a reference, so null has to be filtered out here.
    if (dump) {
        fImpl->packetDumps.Remove(*dump);
    }
}

long long BurstmillInterface::SwitchIdGet() const
{
    const Korbalux::RPC::Client& client = getClient();
    if (!client.hasCommandImpl(Korbalux::Communication::GetTypeName<InterfaceCommands::GetSwitchId>())) {
        return kDefaultSwitchId;
    }
    // Only the low 32 bits count: 2147483647 passes unchanged, 2147483648 becomes -2147483648.
    const long long reply = RemoteGet<InterfaceCommands::GetSwitchId>(*this);
    // Servers report the switch id as a 32-bit value; a reply of 4294967295 is -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reply));
}

long long BurstmillInterface::SpeedGet() const
{
    const Korbalux::RPC::Client& client = getClient();
    if (!client.hasCommandImpl(Korbalux::Communication::GetTypeName<InterfaceCommands::GetSpeed>())) {
        return kDefaultSpeedBps;
    }
    // Not narrowed like the switch id: 10 Gbit/s is 10000000000, which does not fit in 32 bits.
    return RemoteGet<InterfaceCommands::GetSpeed>(*this);
}

} // namespace API
