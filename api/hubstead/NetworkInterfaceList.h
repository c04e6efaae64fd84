#pragma once

// The network interfaces of one owner (the network information, or a sampled
// interval of a monitor), matched by name: an interface reported again is
// updated in place, a new one is appended, one no longer reported keeps its
// last values. Names match exactly, byte for byte; the list is indexed by
// name, so a report costs the same per interface however many are held.
//
// What a report may hold is checked before anything of it is taken
// (ReportProblem): an owner refuses a report that fails the check as a
// malformed reply, so that a refusal leaves every interface as it was.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/hubstead/NetworkInterface.h"

namespace API::Detail {

// The most interfaces one device report may list. A Roamling is a phone, a
// tablet or a computer: a few to a few dozen interfaces, a few hundred on a
// computer full of virtual ones. A report beyond this is no device's, and
// taking it would make hundreds of thousands of objects in one call.
inline constexpr std::size_t kMaxReportedInterfaces = 4096;

// The most interface records one monitor history reply may hold over all its
// intervals: its intervals are the samples a server kept of one device (a
// Hubstead keeps the last minute or so), each with the device's interfaces.
inline constexpr std::size_t kMaxSampledInterfaceRecords = 65536;

// What makes `records` no device's report, or nothing: more than
// kMaxReportedInterfaces of them, or an extended record without its SSID or
// BSSID text (a record of an interface without WiFi carries them empty).
std::optional<std::string> ReportProblem(
    const std::vector<Korbalux::Communication::MobileDevice::InterfaceExt>& records);
std::optional<std::string> ReportProblem(const std::vector<Korbalux::Communication::MobileDevice::Interface>& records);

class NetworkInterfaceList {
public:
    // Each made with `owner` as its tree parent. A record that ReportProblem
    // would refuse throws std::out_of_range "map::at" and changes nothing.
    void Merge(AbstractObject& owner, const Korbalux::Communication::MobileDevice::InterfaceExt& record);
    void Merge(AbstractObject& owner, const Korbalux::Communication::MobileDevice::Interface& record);

    // In order of first appearance; not owning.
    std::vector<NetworkInterface*> Objects() const;
    // How many interfaces the list holds.
    std::size_t Size() const { return interfaces_.size(); }
    // Finalises and deletes them, first to last.
    void Clear();

private:
    NetworkInterface* Find(const std::string& name) const;
    void Append(ChildObject<NetworkInterface> made);

    std::vector<ChildObject<NetworkInterface>> interfaces_;
    std::unordered_map<std::string, NetworkInterface*> byName_;
};

} // namespace API::Detail
