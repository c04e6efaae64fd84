/*
 * Turns each server report into a growing list of physical interfaces. Update asks the server,
 * matches every description against the list, and either refreshes the known object or names and
 * creates a new one through NextName. The plain getters read that list, while the lookup by name
 * searches the object tree below the server instead. Until Update has run the list is empty, and
 * the raw pointers handed out stay owned here and end with Clear.
 */
#include "api/server/InterfaceDiscovery.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/PhysicalInterface.h"
#include "common/Logger.h"
#include "communication/PhysicalInterfaceDescriptor.h"
#include "communication/commands/Server.h"
#include "rpc/Client.h"

namespace API {

namespace detail {

namespace {

// The only type texts this client can name; anything else is a newer kind. The
// text is also the prefix of the names the discovery gives interfaces.
constexpr Detail::EnumName<InterfaceTypeEnum> kInterfaceKinds[] = {
    {InterfaceTypeEnum::Trunk, "trunk"},
    {InterfaceTypeEnum::NonTrunk, "nontrunk"},
    {InterfaceTypeEnum::USB, "usb"},
};

} // namespace

// The lookup only decides whether the text is known; a match returns the argument itself, which
// works because matching is exact.
std::string interfaceTypeToString(const std::string& text)
{
    const std::optional<InterfaceTypeEnum> kind = ConvertToInterfaceTypeEnum(text);
    return kind ? text : "unknown";
}

std::optional<InterfaceTypeEnum> ConvertToInterfaceTypeEnum(const std::string& text)
{
    return Detail::FindEnumValue(kInterfaceKinds, text);
}

} // namespace detail

InterfaceDiscovery::InterfaceDiscovery(AbstractObject& server, Korbalux::RPC::Client& client)
    : server_(server), client_(client)
{
}

InterfaceDiscovery::~InterfaceDiscovery() { Clear(); }

// Counts first and then names, so the first trunk is "trunk-1" and the next "trunk-2", whatever
// other kinds came between. Update passes only kinds found in kInterfaceKinds, so the switch sets
// the counter for each of them.
std::string InterfaceDiscovery::NextName(detail::InterfaceTypeEnum kind)
{
    std::uint32_t* counter = nullptr;
    switch (kind) {
    case detail::InterfaceTypeEnum::Trunk:
        counter = &trunkCount_;
        break;
    case detail::InterfaceTypeEnum::NonTrunk:
        counter = &nonTrunkCount_;
        break;
    case detail::InterfaceTypeEnum::USB:
        counter = &usbCount_;
        break;
    }
    return std::string(Detail::FindEnumName(detail::kInterfaceKinds, kind)) + "-" + std::to_string(++*counter);
}

void InterfaceDiscovery::Update()
{
    using Korbalux::Communication::Server::PhysicalInterfaceDescriptor;
    // The request finishes before the list or the counters are touched, so an error thrown here
    // leaves both as they were.
    const std::vector<PhysicalInterfaceDescriptor> descriptors =
        client_.send<Korbalux::Communication::Server::GetInterfaces>();

    for (const PhysicalInterfaceDescriptor& descriptor : descriptors) {
        // The MAC text is what identifies a physical interface across reports.
        auto known = std::find_if(physicalInterfaces_.begin(), physicalInterfaces_.end(),
                                  [&](const ChildObject<PhysicalInterface>& child) {
                                      return child.Get()->MacAddressGet() == descriptor.getMACAddress();
                                  });
        // A MAC listed twice in one report also lands here the second time, since the first one is
        // already in the list. The object keeps its name, id and traffic interfaces.
        if (known != physicalInterfaces_.end()) {
            known->Get()->updateDescriptor(descriptor);
            continue;
        }

        const std::optional<detail::InterfaceTypeEnum> kind =
            detail::ConvertToInterfaceTypeEnum(descriptor.getInterfaceType());
        // A skipped description uses up neither a number nor an id. It is not remembered either,
        // so the next report that lists it is logged again.
        if (!kind) {
            if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::ERROR)) {
                {
                    // The inner braces end this helper before the second one is built, which keeps
                    // the two messages separate.
                    Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::ERROR);
                    helper.ss() << "Failed to generate name for interface of type "
                                << Korbalux::Logging::EscapeForLog(descriptor.getInterfaceType()) << ". "
                                << "Interface address: " << Korbalux::Logging::EscapeForLog(descriptor.getMACAddress());
                }
                Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::ERROR);
                helper.ss() << "Please update your client to use this interface.";
            }
            continue;
        }

        // The number is taken before the object exists. If creating "trunk-2" throws, nothing is
        // added to the list and the next attempt is named "trunk-3", but it gets the same id.
        const std::string name = NextName(*kind);
        // The size before the insertion is the new position: trunk, unknown kind, usb gives ids 0
        // and 1, not 0 and 2.
        const int id = static_cast<int>(physicalInterfaces_.size());
        physicalInterfaces_.push_back(MakeChildObject<PhysicalInterface>(server_, client_, id, descriptor, name));
    }
}

std::vector<PhysicalInterface*> InterfaceDiscovery::PhysicalInterfacesGet() const
{
    std::vector<PhysicalInterface*> found;
    found.reserve(physicalInterfaces_.size());
    for (const ChildObject<PhysicalInterface>& child : physicalInterfaces_) {
        found.push_back(child.Get());
    }
    return found;
}

// TypeGet reads the current description, so the filter follows the latest report rather than the
// kind in the interface's name.
std::vector<PhysicalInterface*> InterfaceDiscovery::PhysicalInterfacesGetByType(PhysicalInterfaceType type) const
{
    std::vector<PhysicalInterface*> found;
    for (const ChildObject<PhysicalInterface>& child : physicalInterfaces_) {
        if (child.Get()->TypeGet() == type) {
            found.push_back(child.Get());
        }
    }
    return found;
}

std::vector<std::string> InterfaceDiscovery::InterfaceNamesGet() const
{
    std::vector<std::string> names;
    for (const ChildObject<PhysicalInterface>& child : physicalInterfaces_) {
        for (BurstmillInterface* interface : child.Get()->BurstmillInterfaceGet()) {
            names.push_back(interface->NameGet());
        }
    }
    return names;
}

BurstmillInterface* InterfaceDiscovery::InterfaceGetByName(const std::string& name) const
{
    // All matches are collected instead of stopping at the first, so that a duplicate name is
    // reported and not settled by tree order.
    std::vector<BurstmillInterface*> matches;
    for (BurstmillInterface* interface : server_.GetChildrenByType<BurstmillInterface>()) {
        if (interface->NameGet() == name) {
            matches.push_back(interface);
        }
    }
    if (matches.empty()) {
        throw PrivateExceptions::UnknownBurstmillInterface(name);
    }
    if (matches.size() > 1) {
        throw TechnicalError("Detected interfaces with identical ids");
    }
    return matches.front();
}

// Erasing from the front fixes the order of destruction, which clearing the vector would leave
// open. A second call, such as the destructor's after an explicit Clear, finds an empty list and
// does nothing.
void InterfaceDiscovery::Clear()
{
    while (!physicalInterfaces_.empty()) {
        physicalInterfaces_.erase(physicalInterfaces_.begin());
    }
}

} // namespace API
