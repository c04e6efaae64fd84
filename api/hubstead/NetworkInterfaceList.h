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

// What makes `records` no device's report, or nothing: more than
// kMaxReportedInterfaces of them (communication/commands/MobileDevice.h, where
// the reply of a report is held to it before it is decoded), or an extended
// record without its SSID or BSSID text (a record of an interface without WiFi
// carries them empty).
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
