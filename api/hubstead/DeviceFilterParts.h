#pragma once

// What a device's receive analysers (TriggerBasicMobile, LatencyBasicMobile,
// LatencyDistributionMobile) take instead of a filter text: the sender's
// address, the UDP source and destination ports, and how long the device
// watches, each one command of the analyser's area (Commands, a
// DeviceFilterCommands instance, communication/commands/RoamlingTraffic.h).
//
// Each value is kept once the server accepted it or answered it, and never
// asked again: an empty address, a port of -1 and a duration of 0 mean "not
// known yet", and only an unknown value is asked. Ports and durations below 1
// are refused with ConfigError naming the part and the value, before anything
// is sent; a reply below 1 is refused as malformed (TechnicalError naming the
// command), and nothing is kept then (DeviceSettingChecks.h). Analyser is the
// published class, which binds the server's analyser (getClient, getRemoteId).
//
// Threads: the interpreter's thread only; no lock.

#include <string>
#include <string_view>
#include <utility>

#include "api/core/AttributeTable.h"
#include "api/core/RemoteSetting.h"
#include "api/hubstead/DeviceSettingChecks.h"
#include "api/rx/RxAnalyser.h"
#include "communication/commands/RoamlingTraffic.h"
#include "rpc/Client.h"

namespace API {

template <typename Analyser, typename Commands>
class DeviceFilterParts {
public:
    // The sender's IP address the device counts frames of, as text (not
    // checked here). The setter sends it and waits, keeping it once accepted;
    // the getter asks the Hubstead while none is known.
    void FilterSourceAddressSet(const std::string& address)
    {
        SendThenKeep<typename Commands::SetFilterSourceAddress>(self(), fAddress, address);
    }
    std::string FilterSourceAddressGet() const
    {
        if (fAddress.empty()) {
            fAddress = Send<typename Commands::GetFilterSourceAddress>();
        }
        return fAddress;
    }
    // The frames' UDP source port. The setter refuses a port below 1
    // (ConfigError, nothing sent), else sends it and waits, keeping it once
    // accepted; the getter asks the Hubstead while none is known.
    void FilterUdpSourcePortSet(int port)
    {
        SendThenKeep<typename Commands::SetFilterSourceUdpPort>(self(), fSourcePort, port,
                                                                Detail::CheckedDevicePort(port, kSourcePort));
    }
    int FilterUdpSourcePortGet() const
    {
        return Known<typename Commands::GetFilterSourceUdpPort>(fSourcePort, -1, kSourcePort);
    }
    // The frames' UDP destination port. The setter refuses a port below 1
    // (ConfigError, nothing sent), else sends it and waits, keeping it once
    // accepted; the getter asks the Hubstead while none is known.
    void FilterUdpDestinationPortSet(int port)
    {
        SendThenKeep<typename Commands::SetFilterDestinationUdpPort>(self(), fDestinationPort, port,
                                                                     Detail::CheckedDevicePort(port, kDestinationPort));
    }
    int FilterUdpDestinationPortGet() const
    {
        return Known<typename Commands::GetFilterDestinationUdpPort>(fDestinationPort, -1, kDestinationPort);
    }
    // How long the device watches, in nanoseconds. The setter refuses a
    // duration below 1 (ConfigError, nothing sent), else sends it and waits,
    // keeping it once accepted; the getter asks the Hubstead while none is
    // known.
    void DurationSet(long long durationNs)
    {
        SendThenKeep<typename Commands::SetDuration>(self(), fDurationNs, durationNs,
                                                     Detail::CheckedDeviceDuration(durationNs, kDuration));
    }
    long long DurationGet() const { return Known<typename Commands::GetDuration>(fDurationNs, 0LL, kDuration, " ns"); }

protected:
    // "Duration", "Filter.SourceAddress", "Filter.Udp.SourcePort",
    // "Filter.Udp.DestinationPort" on top of `base` (each getter may ask).
    static AttributeTable AttributesOver(const AttributeTable& base)
    {
        return base.template With<Analyser>({
            {"Duration", &DeviceFilterParts::DurationGet},
            {"Filter.SourceAddress", &DeviceFilterParts::FilterSourceAddressGet},
            {"Filter.Udp.SourcePort", &DeviceFilterParts::FilterUdpSourcePortGet},
            {"Filter.Udp.DestinationPort", &DeviceFilterParts::FilterUdpDestinationPortGet},
        });
    }

private:
    // RxAnalyser's FilterGet is this text.
    template <typename>
    friend class RxAnalyser;

    // The three parts as a filter text: " ip src A && udp src S && udp dst D",
    // asking the parts not known yet in the text's order (one statement would
    // leave the order of the requests to the compiler).
    std::string FilterPartsTextOf() const
    {
        const std::string address = FilterSourceAddressGet();
        const int sourcePort = FilterUdpSourcePortGet();
        const int destinationPort = FilterUdpDestinationPortGet();
        return " ip src " + address + " && udp src " + std::to_string(sourcePort) + " && udp dst " +
               std::to_string(destinationPort);
    }

    const Analyser& self() const { return static_cast<const Analyser&>(*this); }

    template <typename Cmd, typename... Args>
    typename Cmd::result_type Send(Args&&... args) const
    {
        return self().getClient().template send<Cmd>(self().getRemoteId(), std::forward<Args>(args)...);
    }

    // The kept value, else the reply to Get, refused below 1.
    template <typename Get, typename T>
    T Known(T& kept, T unknown, std::string_view what, std::string_view unit = "") const
    {
        if (kept != unknown) {
            return kept;
        }
        const auto& analyser = static_cast<const Analyser&>(*this);
        kept = Detail::AnsweredAtLeastOne<Get>(analyser.getClient(), T(Send<Get>()), what, unit);
        return kept;
    }

    static constexpr std::string_view kSourcePort = "UDP source port";
    static constexpr std::string_view kDestinationPort = "UDP destination port";
    static constexpr std::string_view kDuration = "duration";

    mutable std::string fAddress;
    mutable int fSourcePort = -1;
    mutable int fDestinationPort = -1;
    mutable long long fDurationNs = 0;
};

// What a device's receive analysers share in RxAnalyser (api/rx/RxAnalyser.h):
// they live on a Roamling, take no filter text (no SetFilter: the parts above
// instead), describe their parts rather than a filter, clear their local
// results before the server's (they stay cleared when the request fails), and
// send a tag position's 32 bits as they are, as a Hubstead takes them.
struct RoamlingAnalyserTraits {
    static constexpr bool kTagPositionAsBits = true;
    static constexpr bool kFilterClearsResults = false;
    static constexpr bool kDescribesFilter = false;
    static constexpr bool kFreshSnapshot = false;
    static constexpr ClearOrder kClearOrder = ClearOrder::HistoryThenSnapshotThenServer;
    static constexpr bool kClearedSnapshotKeepsInterval = false;
    static constexpr bool kReleasesHistoryFirst = false;
};

} // namespace API
