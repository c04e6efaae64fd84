// The Hubstead side's part of the simulator: its configuration lines (the
// simulated devices) and its state, made when a server starts.

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/ConfigLine.h"
#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/hubstead/HubsteadObjects.h"

namespace sim {

namespace {

namespace Wire = Korbalux::Communication;
namespace Mobile = Korbalux::Communication::MobileDevice;

// Splits at commas and drops empty pieces: "A,,B," gives A and B, and an empty text gives an empty
// list. Spaces are kept as part of an item.
std::vector<std::string> CommaList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

// Names match exactly and in lower case; a text that matches none is read as a number and cast
// unchecked, so the result may be a value without an enumerator.
Mobile::OsType OsTypeOf(const std::string& text)
{
    static const std::vector<std::pair<std::string, Mobile::OsType>> names{
        {"ios", Mobile::OsType::iOS},     {"android", Mobile::OsType::Android}, {"osx", Mobile::OsType::OSx},
        {"linux", Mobile::OsType::Linux}, {"windows", Mobile::OsType::Windows}, {"unknown", Mobile::OsType::Unknown}};
    for (const auto& [name, type] : names) {
        if (name == text) {
            return type;
        }
    }
    // A number: what a device of some other kind would report.
    return static_cast<Mobile::OsType>(ConfigNumber(text, "os"));
}

int InterfaceKind(const std::string& text)
{
    if (text == "wifi") {
        return Mobile::kInterfaceWiFi;
    }
    if (text == "ethernet") {
        return Mobile::kInterfaceEthernet;
    }
    if (text == "loopback") {
        return Mobile::kInterfaceLoopback;
    }
    // 400 lies outside the codes for loopback, Ethernet and WiFi (100, 200 and 300), so the
    // interface counts as another kind.
    if (text == "other") {
        return 400;
    }
    return static_cast<int>(ConfigNumber(text, "kind"));
}

// The reference points into the settings' device vector, so it must not be kept across a
// DeviceLine call, which can clear or reallocate that vector; each line looks its device up again.
// Before the first device line the default devices are found here, and that line then discards
// them with whatever was added to them.
DeviceConfig& DeviceNamed(HubsteadSettings& settings, const std::string& identifier)
{
    const auto found = std::ranges::find(settings.devices, identifier, &DeviceConfig::identifier);
    if (found == settings.devices.end()) {
        throw std::invalid_argument("no device " + identifier + " (a device line comes first)");
    }
    return *found;
}

// device ID os=android|ios|osx|linux|windows|unknown|N name=TEXT model=TEXT
//     os-version=TEXT app-version=TEXT battery=N latency=NS jitter=NS
//     loss-ppm=N reorder-ppm=N (the device's own link)
void DeviceLine(const std::vector<std::string>& words, HubsteadSettings& settings)
{
    if (words.size() < 2) {
        throw std::invalid_argument("device needs an identifier");
    }
    // The defaults go once, at the first device line, and before the duplicate check, so a
    // configuration may reuse the identifier of a default device.
    if (!settings.devicesConfigured) {
        settings.devices.clear();
        settings.devicesConfigured = true;
    }
    // Identifiers must be unique because DeviceNamed and the runtime state find a device by
    // identifier alone.
    if (std::ranges::find(settings.devices, words[1], &DeviceConfig::identifier) != settings.devices.end()) {
        throw std::invalid_argument("device listed twice: " + words[1]);
    }
    DeviceConfig device;
    device.identifier = words[1];
    // The identifier serves as the given name until a name setting replaces it. IPv4 starts as a
    // supported capability, which a later device-capability line for the same type replaces.
    device.givenName = words[1];
    device.capabilities.flags = {Wire::Capability<bool>(Wire::CapabilityType::IPv4, true, "1.0.0")};
    for (std::size_t i = 2; i < words.size(); ++i) {
        const auto [name, value] = ConfigSetting(words[i]);
        if (name == "os") {
            device.osType = OsTypeOf(value);
        } else if (name == "name") {
            device.givenName = value;
        } else if (name == "model") {
            device.model = value;
        } else if (name == "os-version") {
            device.osVersion = value;
        } else if (name == "app-version") {
            device.appVersion = value;
        } else if (name == "battery") {
            // The link settings are tried last, and the call in the condition does the work: it
            // stores a setting it recognises in device.link and returns false for a name it does
            // not know, which ends in the exception.
            device.batteryLevel = ConfigNumber(value, name);
        } else if (!ConfigLinkSetting(name, value, device.link)) {
            throw std::invalid_argument("unknown device setting: " + words[i]);
        }
    }
    // The link is checked once the whole line is read, so its settings may come in whatever order.
    // The device is added last, so a line that throws leaves no half-filled device behind.
    device.link = CheckedLink(device.link);
    settings.devices.push_back(device);
}

// device-interface ID NAME kind=wifi|ethernet|loopback|other|N display=TEXT mac=TEXT
//     ipv4=A,B ipv6-link-local=A,B ipv6=A,B ssid=TEXT bssid=TEXT rssi=N tx-rate=N
//     rx-rate=N channel=N
void InterfaceLine(const std::vector<std::string>& words, HubsteadSettings& settings)
{
    if (words.size() < 3) {
        throw std::invalid_argument("device-interface needs a device and an interface name");
    }
    // The device is looked up before the settings are parsed, so an interface for an unlisted
    // device fails here, whatever else its line holds.
    DeviceConfig& device = DeviceNamed(settings, words[1]);
    DeviceInterfaceConfig interface;
    interface.name = words[2];
    interface.displayName = words[2];
    for (std::size_t i = 3; i < words.size(); ++i) {
        const auto [name, value] = ConfigSetting(words[i]);
        if (name == "kind") {
            interface.kind = InterfaceKind(value);
        } else if (name == "display") {
            interface.displayName = value;
        } else if (name == "mac") {
            interface.mac = value;
        } else if (name == "ipv4") {
            interface.ipv4 = CommaList(value);
        } else if (name == "ipv6-link-local") {
            interface.ipv6LinkLocal = CommaList(value);
        } else if (name == "ipv6") {
            interface.ipv6Global = CommaList(value);
        } else if (name == "ssid") {
            interface.ssid = value;
        } else if (name == "bssid") {
            interface.bssid = value;
        } else if (name == "rssi") {
            interface.rssi = ConfigNumber(value, name);
        } else if (name == "tx-rate") {
            interface.txRate = ConfigNumber(value, name);
        } else if (name == "rx-rate") {
            interface.rxRate = ConfigNumber(value, name);
        } else if (name == "channel") {
            interface.channel = ConfigNumber(value, name);
        } else {
            throw std::invalid_argument("unknown device-interface setting: " + words[i]);
        }
    }
    // Interfaces keep the order of their lines, and that order matters: a device handle takes its
    // MAC and sending address from the first interface that is not a loopback and has an IPv4
    // address.
    device.interfaces.push_back(interface);
}

// device-capability ID NAME=VALUE...: true or false a flag, a number an
// integer, anything else a text.
void CapabilityLine(const std::vector<std::string>& words, HubsteadSettings& settings)
{
    if (words.size() < 3) {
        throw std::invalid_argument("device-capability needs a device and a capability");
    }
    DeviceConfig& device = DeviceNamed(settings, words[1]);
    for (std::size_t i = 2; i < words.size(); ++i) {
        const auto [name, value] = ConfigSetting(words[i]);
        const Wire::CapabilityType type = Wire::NameToCapability(name);
        // Capability names must be known ones, whereas their values are free: a value that is
        // neither true, false nor a number becomes a text.
        if (type == Wire::CapabilityType::Unknown) {
            throw std::invalid_argument("unknown capability: " + name);
        }
        // The type is removed from the three lists first, since the new value may be of another
        // kind than the old one. This keeps one entry per type, and the last setting wins: a flag
        // followed by a number for the same type leaves just the number.
        std::erase_if(device.capabilities.flags, [type](const auto& c) { return c.type == type; });
        std::erase_if(device.capabilities.numbers, [type](const auto& c) { return c.type == type; });
        std::erase_if(device.capabilities.texts, [type](const auto& c) { return c.type == type; });
        if (value == "true" || value == "false") {
            device.capabilities.flags.emplace_back(type, value == "true", "1.0.0");
            continue;
        }
        // The exception is how a text is told from a number: "12" lands in numbers, while "abc"
        // makes ConfigNumber throw and lands in texts. The number is parsed before emplace_back
        // runs, so a failed parse adds nothing to numbers.
        try {
            device.capabilities.numbers.emplace_back(type, ConfigNumber(value, name), "1.0.0");
        } catch (const std::invalid_argument&) {
            device.capabilities.texts.emplace_back(type, value, "1.0.0");
        }
    }
}

// Dispatches on the line's first word. The last branch takes what is left without checking it,
// which holds because HubsteadFamily lists exactly three keywords; a fourth one there needs its
// own branch here.
void ApplyLine(const std::vector<std::string>& words, SimConfig& config)
{
    HubsteadSettings& settings = config.settings<HubsteadSettings>();
    if (words[0] == "device") {
        DeviceLine(words, settings);
    } else if (words[0] == "device-interface") {
        InterfaceLine(words, settings);
    } else {
        CapabilityLine(words, settings);
    }
}

// Turns the parsed settings into the running state that the commands reach through state.family.
// HubsteadState holds its settings by value, and it is given the clock's current time, so the
// clock must be set up before this runs.
void Start(SimState& state, const SimConfig& config)
{
    state.families().emplace<HubsteadState>(config.settings<HubsteadSettings>(), state.clock().nowNs());
}

} // namespace

// Ties the three keywords to ApplyLine, which fills the settings line by line, and to Start, which
// makes the state from them.
SimFamily HubsteadFamily()
{
    return SimFamily{{"device", "device-interface", "device-capability"}, &ApplyLine, &Start};
}

} // namespace sim
