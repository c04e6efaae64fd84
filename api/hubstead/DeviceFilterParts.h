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
// are refused with Korbalux::Communication::InvalidConfig carrying the value
// (RuntimeError in Python), before anything is sent, and so is a reply below 1
// (nothing is kept then). Analyser is the published
// class, which binds the server's analyser (getClient, getRemoteId).
//
// Threads: the interpreter's thread only; no lock.

#include <string>
#include <utility>

#include "api/core/AttributeTable.h"
#include "api/rx/RxAnalyser.h"
#include "communication/Exceptions.h"
#include "communication/RangedValue.h"
#include "communication/commands/RoamlingTraffic.h"
#include "rpc/Client.h"

namespace API {

class Roamling;

template <typename Analyser, typename Commands>
class DeviceFilterParts {
public:
    // The sender's IP address the device counts frames of (text, not checked here).
    void FilterSourceAddressSet(const std::string& address)
    {
        Send<typename Commands::SetFilterSourceAddress>(address);
        fAddress = address;
    }
    std::string FilterSourceAddressGet() const
    {
        if (fAddress.empty()) {
            fAddress = Send<typename Commands::GetFilterSourceAddress>();
        }
        return fAddress;
    }
    // The frames' UDP source port; InvalidConfig below 1, nothing sent.
    void FilterUdpSourcePortSet(int port)
    {
        const Korbalux::Communication::DevicePort checked(port);
        Send<typename Commands::SetFilterSourceUdpPort>(checked);
        fSourcePort = port;
    }
    int FilterUdpSourcePortGet() const
    {
        return Known(fSourcePort, -1, [this] { return Send<typename Commands::GetFilterSourceUdpPort>(); });
    }
    // The frames' UDP destination port; InvalidConfig below 1, nothing sent.
    void FilterUdpDestinationPortSet(int port)
    {
        const Korbalux::Communication::DevicePort checked(port);
        Send<typename Commands::SetFilterDestinationUdpPort>(checked);
        fDestinationPort = port;
    }
    int FilterUdpDestinationPortGet() const
    {
        return Known(fDestinationPort, -1, [this] { return Send<typename Commands::GetFilterDestinationUdpPort>(); });
    }
    // How long the device watches, in nanoseconds; InvalidConfig below 1, nothing sent.
    void DurationSet(long long durationNs)
    {
        const Korbalux::Communication::DeviceDuration checked(durationNs);
        Send<typename Commands::SetDuration>(checked);
        fDurationNs = durationNs;
    }
    long long DurationGet() const
    {
        return Known(fDurationNs, 0LL, [this] { return Send<typename Commands::GetDuration>(); });
    }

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
    // asking the parts not known yet.
    std::string FilterPartsTextOf() const
    {
        return " ip src " + FilterSourceAddressGet() + " && udp src " + std::to_string(FilterUdpSourcePortGet()) +
               " && udp dst " + std::to_string(FilterUdpDestinationPortGet());
    }

    template <typename Cmd, typename... Args>
    typename Cmd::result_type Send(Args&&... args) const
    {
        const auto& analyser = static_cast<const Analyser&>(*this);
        return analyser.getClient().template send<Cmd>(analyser.getRemoteId(), std::forward<Args>(args)...);
    }

    // The kept value, else the reply of `ask`, refused below 1.
    template <typename T, typename Ask>
    static T Known(T& kept, T unknown, Ask ask)
    {
        if (kept != unknown) {
            return kept;
        }
        const T answer = ask();
        if (answer < 1) {
            throw Korbalux::Communication::InvalidConfig(answer);
        }
        kept = answer;
        return answer;
    }

    mutable std::string fAddress;
    mutable int fSourcePort = -1;
    mutable int fDestinationPort = -1;
    mutable long long fDurationNs = 0;
};

// What a device's receive analysers share in RxAnalyser (api/rx/RxAnalyser.h):
// they live on a Roamling, take no filter text (no SetFilter: the parts above
// instead), describe their parts rather than a filter, and clear their local
// results before the server's (they stay cleared when the request fails).
struct RoamlingAnalyserTraits {
    using Parent = Roamling;
    static constexpr bool kFilterClearsResults = false;
    static constexpr bool kDescribesFilter = false;
    static constexpr bool kFreshSnapshot = false;
    static constexpr ClearOrder kClearOrder = ClearOrder::HistoryThenSnapshotThenServer;
    static constexpr bool kClearedSnapshotKeepsInterval = false;
    static constexpr bool kReleasesHistoryFirst = false;
};

} // namespace API
