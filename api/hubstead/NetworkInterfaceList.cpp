/*
 * Keeps one owner's interfaces in two structures that must agree: a vector of owning handles in
 * order of appearance, and a map from name to the same objects. Merge looks a record's name up,
 * then updates the object found or makes one and appends it to both. ReportProblem is the check an
 * owner runs over a whole report before merging its first record.
 */
#include "api/hubstead/NetworkInterfaceList.h"

#include <utility>

namespace API::Detail {

namespace {

namespace Mobile = Korbalux::Communication::MobileDevice;

// The limit itself is accepted; one record more gives a problem text with both numbers.
template <typename Record>
std::optional<std::string> TooMany(const std::vector<Record>& records)
{
    if (records.size() > Mobile::kMaxReportedInterfaces) {
        return std::to_string(records.size()) + " interfaces, more than " +
               std::to_string(Mobile::kMaxReportedInterfaces);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReportProblem(const std::vector<Mobile::InterfaceExt>& records)
{
    if (std::optional<std::string> problem = TooMany(records)) {
        return problem;
    }
    // Stops at the first faulty record. Only the key's presence counts, so an empty SSID passes.
    for (const Mobile::InterfaceExt& record : records) {
        const char* missing = !record.stringValues.contains(Mobile::InterfaceExt::StringTypes::Ssid)    ? "SSID"
                              : !record.stringValues.contains(Mobile::InterfaceExt::StringTypes::Bssid) ? "BSSID"
                                                                                                        : nullptr;
        if (missing != nullptr) {
            return "interface \"" + record.name + "\" without its " + missing + " text";
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReportProblem(const std::vector<Mobile::Interface>& records) { return TooMany(records); }

NetworkInterface* NetworkInterfaceList::Find(const std::string& name) const
{
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

// The vector takes ownership first. If the map insertion then throws, the handle is popped again,
// so that no interface is listed that Find cannot reach.
void NetworkInterfaceList::Append(ChildObject<NetworkInterface> made)
{
    NetworkInterface* added = made.Get();
    interfaces_.push_back(std::move(made));
    try {
        byName_.emplace(added->NameGet(), added);
    } catch (...) {
        interfaces_.pop_back();
        throw;
    }
}

void NetworkInterfaceList::Merge(AbstractObject& owner, const Mobile::InterfaceExt& record)
{
    if (NetworkInterface* known = Find(record.name)) {
        known->Update(record);
        return;
    }
    Append(MakeChildObject<NetworkInterface>(owner, record));
}

void NetworkInterfaceList::Merge(AbstractObject& owner, const Mobile::Interface& record)
{
    if (NetworkInterface* known = Find(record.name)) {
        known->Update(record.name, record.displayName, record.mac, record.ipv4, record.ipv6LinkLocal,
                      record.ipv6Global);
        return;
    }
    Append(MakeChildObject<NetworkInterface>(owner, record.name, record.displayName, record.mac, record.ipv4,
                                             record.ipv6LinkLocal, record.ipv6Global));
}

std::vector<NetworkInterface*> NetworkInterfaceList::Objects() const
{
    std::vector<NetworkInterface*> objects;
    objects.reserve(interfaces_.size());
    for (const ChildObject<NetworkInterface>& handle : interfaces_) {
        objects.push_back(handle.Get());
    }
    return objects;
}

// The index goes first, since its pointers do not own. Emptying the handles one by one fixes the
// order of deletion, which vector::clear leaves open.
void NetworkInterfaceList::Clear()
{
    byName_.clear();
    for (ChildObject<NetworkInterface>& handle : interfaces_) {
        handle = ChildObject<NetworkInterface>();
    }
    interfaces_.clear();
}

} // namespace API::Detail
