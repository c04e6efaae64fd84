// The port's capability list: what the server reports, completed by defaults
// that depend on the server's version and series and on the interface type.

#include "api/port/BurstmillPort.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/port/BurstmillPortImpl.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServer.h"
#include "api/server/BurstmillServerServiceInfo.h"
#include "api/server/PhysicalInterface.h"
#include "api/server/PhysicalInterfaceType.h"
#include "common/Logger.h"
#include "communication/commands/Port.h"
#include "rpc/Client.h"

namespace API {

namespace {

using Korbalux::Communication::CapabilityType;

// The initial 2.0.0 doubles as the fallback that ParseServerVersion returns for a text it cannot
// read.
struct ServerVersion {
    int major = 2;
    int minor = 0;
    int patch = 0;

    // A release threshold such as 2.20 holds for every patch of that release,
    // 2.20.-1 included.
    bool AtLeast(int wantedMajor, int wantedMinor) const
    {
        // Tuples compare left to right, so 3.0 passes a wanted 2.20 on the major number alone.
        return std::tie(major, minor) >= std::tie(wantedMajor, wantedMinor);
    }
    bool AtLeast(int wantedMajor, int wantedMinor, int wantedPatch) const
    {
        // The patch counts here: for a wanted 2.17.99, version 2.17.98 fails, while 2.18.-1 passes
        // because its minor number already decides.
        return std::tie(major, minor, patch) >= std::tie(wantedMajor, wantedMinor, wantedPatch);
    }
};

// A version part that is a whole signed decimal number ("20", "-1"); anything
// else ("4-rc1", "+1", " 4", "", a number beyond int) gives nothing.
std::optional<int> WholeNumber(std::string_view part)
{
    int value = 0;
    // A string_view has no terminating zero, so the end of the part has to be passed explicitly.
    const char* const end = part.data() + part.size();
    const auto [stop, error] = std::from_chars(part.data(), end, value, 10);
    // from_chars succeeds on a leading number: "4-rc1" yields 4 and stops at the '-'. Only the
    // comparison with end rejects such a part.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// major.minor.patch; whatever follows the second '.' is the patch part. A text
// that cannot be read is logged and counts as 2.0.0, so that capability
// queries still work against such a server.
ServerVersion ParseServerVersion(const std::string& text)
{
    ServerVersion version;
    const std::size_t firstDot = text.find('.');
    const std::size_t secondDot = firstDot == std::string::npos ? std::string::npos : text.find('.', firstDot + 1);
    std::optional<int> major, minor, patch;
    // A text with fewer than two dots, such as "2.20", leaves all three parts unset and so takes
    // the fallback below.
    if (secondDot != std::string::npos) {
        const std::string_view all(text);
        major = WholeNumber(all.substr(0, firstDot));
        // For "2.20.1" the dots are at 1 and 4, so this takes 4 - 1 - 1 = 2 characters, "20".
        minor = WholeNumber(all.substr(firstDot + 1, secondDot - firstDot - 1));
        patch = WholeNumber(all.substr(secondDot + 1));
    }
    if (!major || !minor || !patch) {
        if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
            Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
            helper.ss() << "BurstmillPort: Unable to parse server version string '"
                        << Korbalux::Logging::EscapeForLog(text) << "': Unknown version format";
        }
        return version;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// Series whose VLAN stacking depth depends on the interface type.
bool IsInterfaceBoundSeries(const std::string& series)
{
    return series == "2100" || series == "2200" || series == "4100";
}

long long StackingDepthOf(PhysicalInterfaceType type)
{
    // There is no default label; a type not listed falls through to the 4 below, the same depth
    // that other series get from version 2.3 on.
    switch (type) {
    case PhysicalInterfaceType::Trunk:
        return 2;
    case PhysicalInterfaceType::NonTrunk:
        return 3;
    case PhysicalInterfaceType::NonTrunkUSB:
        return 0;
    }
    return 4;
}

// Appends a default unless the list of its own value type already has that type.
template <typename T>
void AddDefault(std::vector<Korbalux::Communication::Capability<T>>& records, CapabilityType type, T value,
                const char* versionAdded)
{
    // A record from the server wins even when its value is false or 0, since only the type is
    // compared.
    for (const auto& record : records) {
        if (record.type == type) {
            return;
        }
    }
    records.emplace_back(type, value, versionAdded);
}

} // namespace

// Runs in three steps: fetch the server's records, fill the gaps with defaults, then make one
// Capability object per record. The public capability calls start here, so the first of them pays
// for the server requests and may throw their errors.
void BurstmillPort::Impl::initializeCapabilities()
{
    // The defaults guarantee at least one entry after a full run, so an empty list means "not
    // built yet", even for a server that reports nothing. If the fetch throws, the list is still
    // empty and the next call tries again.
    if (!capabilities.Empty()) {
        return;
    }
    BurstmillServerServiceInfo& info = *port->ServerGet()->ServiceInfoGet();
    const ServerVersion version = ParseServerVersion(info.VersionGet());

    Korbalux::RPC::Client& client = port->getClient();
    // A server without this command leaves the records empty, and every capability then comes from
    // the defaults.
    if (client.hasCommandImpl("Port.CapabilitiesGet")) {
        capabilityRecords = client.send<Korbalux::Communication::Port::CapabilitiesGet>(port->getRemoteId());
    }

    const std::string series = info.SeriesGet();
    const bool before23 = !version.AtLeast(2, 3);
    bool combine = true;
    // Examples: series 2100 on 2.2 gets depth 1, and on 2.3 with a NonTrunk interface 3; an
    // unlisted series on 2.3 gets 4. The listed series lose the combine flag on every version.
    long long stackingDepth = before23 ? 1 : 4;
    if (IsInterfaceBoundSeries(series)) {
        combine = false;
        if (!before23) {
            stackingDepth = StackingDepthOf(interface->GetPhysicalInterface().TypeGet());
        }
    }

    // This must stay a reference: the loops below read the lists inside capabilityRecords, and
    // defaults added to a copy would be lost.
    auto& flags = capabilityRecords.flags;
    AddDefault(flags, CapabilityType::IPv4, true, "2.0.0");
    AddDefault(flags, CapabilityType::IPv6, true, "2.0.0");
    AddDefault(capabilityRecords.numbers, CapabilityType::VlanStacking, stackingDepth, "2.0.0");
    AddDefault(flags, CapabilityType::TxLatency, true, "2.0.0");
    AddDefault(flags, CapabilityType::RxLatencyBasic, true, "2.0.0");
    AddDefault(flags, CapabilityType::RxLatencyDistribution, true, "2.0.0");
    // On an older version the capability is still listed, with the value false:
    // CapabilityGetByName finds it, and CapabilityIsSupported returns false.
    AddDefault(flags, CapabilityType::RxLatencyDistributionOverTime, version.AtLeast(2, 20), "2.20.0");
    AddDefault(flags, CapabilityType::CombineL4ChecksumTxTimestamp, combine, "2.0.0");
    AddDefault(flags, CapabilityType::TxOutOfSequence, true, "2.0.0");
    AddDefault(flags, CapabilityType::RxOutOfSequenceBasic, true, "2.0.0");
    AddDefault(flags, CapabilityType::PacketDump, version.AtLeast(2, 9), "2.9.0");
    AddDefault(flags, CapabilityType::ScenarioStop, version.AtLeast(2, 17, 99), "2.0.0");
    AddDefault(flags, CapabilityType::ScenarioLiveResultUpdates, true, "2.0.0");

    // Objects are made only after the last default is in. Appending can reallocate a vector, which
    // would invalidate references to its records. The resulting order is flags, numbers, texts.
    for (const auto& record : capabilityRecords.flags) {
        capabilities.Add(port, record);
    }
    for (const auto& record : capabilityRecords.numbers) {
        capabilities.Add(port, record);
    }
    for (const auto& record : capabilityRecords.texts) {
        capabilities.Add(port, record);
    }
}

// The port keeps ownership of the returned objects. Although const, the call may build the list
// through fImpl.
std::vector<Capability*> BurstmillPort::CapabilityListGet() const
{
    fImpl->initializeCapabilities();
    return fImpl->capabilities.Get();
}

// The name must match exactly, including case. An unknown name throws, so the result is never
// null.
Capability* BurstmillPort::CapabilityGetByName(const std::string& name) const
{
    fImpl->initializeCapabilities();
    for (Capability* capability : fImpl->capabilities.Get()) {
        if (capability->NameGet() == name) {
            return capability;
        }
    }
    throw PrivateExceptions::UnsupportedConfig("Capability " + name + " is not available!");
}

// Reduces a value of any kind to yes or no. An unknown name counts as unsupported, but other
// errors raised while building the list reach the caller.
bool BurstmillPort::CapabilityIsSupported(const std::string& name) const
{
    Capability* capability = nullptr;
    try {
        capability = CapabilityGetByName(name);
    } catch (const PrivateExceptions::UnsupportedConfig&) {
        return false;
    }
    const CapabilityValue& value = *capability->ValueGet();
    switch (value.TypeGet()) {
    case CapabilityValue::Type::BOOLEAN:
        return value.BooleanGet();
    case CapabilityValue::Type::INTEGER:
        // A VlanStacking depth of 0, the NonTrunkUSB default, therefore reads as unsupported, and
        // a depth of 1 as supported.
        return value.IntegerGet() > 0;
    case CapabilityValue::Type::STRING:
        // Any text that is not empty counts, even "false".
        return !value.StringGet().empty();
    }
    return false;
}

} // namespace API
