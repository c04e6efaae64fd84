/*
 * Keeps the server's latest description of one physical interface and answers the getters from it.
 * The constructor stores the first description, Initialize builds the traffic interfaces from its
 * ids, and updateDescriptor later swaps the description without rebuilding them. Type and link
 * texts are parsed at each call, so an unknown text surfaces in the getter that reads it. Finalize
 * releases everything, after which the getters must not be called.
 */
#include "api/server/PhysicalInterface.h"

#include <stdexcept>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServer.h"
#include "common/Logger.h"

namespace API {

// All state that Finalize drops in one step. The name and id are fixed at creation; only the
// description is replaced later.
struct PhysicalInterface::Impl {
    int id;
    Descriptor descriptor;
    std::string name;
    std::vector<ChildObject<BurstmillInterface>> interfaces;
};

PhysicalInterface::PhysicalInterface(AbstractObject& server, Korbalux::RPC::Client& client, int id,
                                     const Descriptor& descriptor, const std::string& name)
    : AbstractObject(server, "PhysicalInterface"),
      Korbalux::RPC::ClientObject<PhysicalInterface>(client, descriptor.getPhysicalInterfaceId()),
      fImpl(std::make_unique<Impl>(Impl{id, descriptor, name, {}}))
{
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::TRACE)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::TRACE);
        helper.ss() << "Created PhysicalInterface: " << static_cast<const void*>(this);
    }
}

PhysicalInterface::~PhysicalInterface() = default;

// The traffic interfaces are made before the base is initialised, so a failure while making them
// propagates without the base step having run.
bool PhysicalInterface::Initialize()
{
    const std::vector<Korbalux::RPC::RemoteId>& ids = fImpl->descriptor.getInterfaceIds();
    if (TypeGet() == PhysicalInterfaceType::Trunk) {
        // A trunk's traffic interfaces are the switch ports, numbered from 1.
        int index = 1;
        // Three ids give indexes 1, 2 and 3 in the order listed. A trunk without ids gets no
        // traffic interfaces and is not an error.
        for (const Korbalux::RPC::RemoteId& id : ids) {
            fImpl->interfaces.push_back(MakeChildObject<BurstmillInterface>(*this, id, index++));
        }
    } else {
        // Must come before front(), which is undefined on an empty vector. Further ids are
        // ignored: of two ids only the first gets an interface, with index 0.
        if (ids.empty()) {
            throw std::out_of_range("Physical interface " + fImpl->name + " lists no traffic interface");
        }
        fImpl->interfaces.push_back(MakeChildObject<BurstmillInterface>(*this, ids.front(), 0));
    }
    return AbstractObject::Initialize();
}

const AttributeTable& PhysicalInterface::DescriptionAttributes() const
{
    // Built on the first call and shared by all instances. The entries take the object as a
    // parameter, so each read gives that object's current values.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<PhysicalInterface>({
        {"Name", [](const PhysicalInterface& self) { return self.NameGet(); }},
        {"Type", [](const PhysicalInterface& self) { return ConvertPhysicalInterfaceTypeToString(self.TypeGet()); }},
        {"NumberOfInterfaces", [](const PhysicalInterface& self) { return self.BurstmillInterfaceCountGet(); }},
        {"LinkStatus", [](const PhysicalInterface& self) { return ConvertLinkStatusToString(self.LinkStatusGet()); }},
    });
    return table;
}

bool PhysicalInterface::Finalize()
{
    // The test lets a repeated call skip the release. The children go before the base is
    // finalised, while this object, their tree parent, is still intact.
    if (fImpl) {
        // One at a time from the front, so the interfaces go in creation order.
        while (!fImpl->interfaces.empty()) {
            fImpl->interfaces.erase(fImpl->interfaces.begin());
        }
        fImpl.reset();
    }
    return AbstractObject::Finalize();
}

// The traffic interfaces keep their number even if the list of ids changes: a trunk first
// described with 3 ids and later with 4 still has 3.
void PhysicalInterface::updateDescriptor(const Descriptor& descriptor) { fImpl->descriptor = descriptor; }

int PhysicalInterface::IdGet() const { return fImpl->id; }

std::string PhysicalInterface::NameGet() const { return fImpl->name; }

PhysicalInterfaceType PhysicalInterface::TypeGet() const
{
    return ParsePhysicalInterfaceType(fImpl->descriptor.getInterfaceType());
}

LinkStatus PhysicalInterface::LinkStatusGet() const { return ParseLinkStatus(fImpl->descriptor.getLinkStatus()); }

LinkType PhysicalInterface::LinkTypeGet() const
{
    // Compares exact texts, unlike TypeGet, which ignores letter case: "USB" is a valid type there
    // but throws here.
    const std::string& type = fImpl->descriptor.getInterfaceType();
    if (type == "trunk" || type == "nontrunk") {
        return LinkType::Ethernet;
    }
    if (type == "usb") {
        return LinkType::USB;
    }
    throw PrivateExceptions::ParseEnumException("Invalid InterfaceType: " + type);
}

// The reference leads into the kept description, so copy the text if it must outlast the next
// updateDescriptor or Finalize.
const std::string& PhysicalInterface::MacAddressGet() const { return fImpl->descriptor.getMACAddress(); }

const std::string& PhysicalInterface::VendorNameGet() const { return fImpl->descriptor.getVendorName(); }

const std::string& PhysicalInterface::ProductNameGet() const { return fImpl->descriptor.getProductName(); }

// The list is a new one but its pointers are not owning; they are valid until Finalize destroys
// the interfaces.
std::vector<BurstmillInterface*> PhysicalInterface::BurstmillInterfaceGet()
{
    std::vector<BurstmillInterface*> interfaces;
    interfaces.reserve(fImpl->interfaces.size());
    for (const ChildObject<BurstmillInterface>& child : fImpl->interfaces) {
        interfaces.push_back(child.Get());
    }
    return interfaces;
}

unsigned PhysicalInterface::BurstmillInterfaceCountGet() const
{
    return static_cast<unsigned>(fImpl->interfaces.size());
}

BurstmillServer& PhysicalInterface::GetBurstmillServer() { return dynamic_cast<BurstmillServer&>(*ParentGet()); }

} // namespace API
