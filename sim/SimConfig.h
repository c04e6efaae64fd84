#pragma once

// What a simulated traffic server is started with: listeners, command-set
// profile, clock, identity texts and interfaces. A plain value; the program
// fills it from its options and configuration file (sim/ConfigFile.h,
// sim/CommandLine.h), tests fill it directly.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/FamilyParts.h"
#include "sim/ServeLater.h"

namespace sim {

class CommandTable;

// Which commands "RPC.Server.GetCommands" announces (and the server serves).
enum class Profile {
    Modern, // every command and every "/Batch" form
    Legacy, // without the newer commands and without any "/Batch" form
};

// "modern" / "legacy"; std::invalid_argument "Unknown profile: <text>" otherwise.
Profile ParseProfile(const std::string& text);
const char* ToString(Profile profile);

enum class ClockMode {
    Real,   // the system clock
    Manual, // moves only when a test advances it
};

// "real" / "manual"; std::invalid_argument "Unknown clock: <text>" otherwise.
ClockMode ParseClockMode(const std::string& text);

// Where a manual clock starts (2023-11-14T22:13:20Z), so that timestamps look
// like real ones and tests can still predict them exactly.
inline constexpr long long kManualClockStartNs = 1700000000000000000LL;

// One physical interface and the traffic interfaces it carries.
struct PhysicalInterfaceConfig {
    // Sent as written: "trunk", "nontrunk", "usb", or a type the client does not
    // know (which the client is expected to skip).
    std::string type;
    std::string mac;
    std::string linkStatus = "Online";
    std::string vendor = "Simulated Networks";
    std::string product = "Virtual NIC";
    // Traffic interfaces on it: one for a non-trunk or USB interface; a trunk
    // may carry any number, 0 included.
    int trafficInterfaces = 1;
    long long speedBps = 1000000000LL;
    long long switchId = 0;
    // The largest MDL (frame length in bytes) a port on it accepts; jumbo
    // frames by default.
    std::uint32_t maxMdl = 9014;
};

// The smallest MDL a port accepts: a minimum Ethernet frame without its FCS.
inline constexpr std::uint32_t kMinimumMdl = 60;

// One trunk with two traffic interfaces and two non-trunk interfaces.
std::vector<PhysicalInterfaceConfig> DefaultInterfaces();

// The texts of the "Server.Get..." identity commands.
struct ServiceIdentity {
    std::string serviceType = "TrafficServer";
    std::string series = "2100";
    std::string version = "2.21.0";
    std::string machineId = "SIM-0001";
    std::string serviceId = "TrafficServer:SIM-0001";
};

// The virtual switch between the ports of one server. Every frame delivered
// is delayed by the latency plus or minus up to half the jitter (uniform, so
// the latency is the mean; never below 0); each frame towards a
// receiver is dropped with a chance of `lossPpm` per million and held back
// until the frame behind it has arrived with one of `reorderPpm`, each drawn
// from the traffic seed.
struct LinkImpairment {
    long long latencyNs = 0;
    long long jitterNs = 0;
    int lossPpm = 0;
    int reorderPpm = 0;
    friend bool operator==(const LinkImpairment&, const LinkImpairment&) = default;
};

// A frame can only be lost or reordered once: at most every frame.
inline constexpr int kPartsPerMillion = 1000000;

// The longest latency and the widest jitter a link takes: an hour, chosen from
// what the plans' arithmetic holds. A connection's plan adds about ten one-way
// trips and a jitter (address resolution, handshake, request, answer, the
// closing exchange) to a clock reading in plain 64-bit nanoseconds: at an hour
// each, under half a day, which fits beside every clock reading up to half a
// day before 64-bit nanoseconds run out (in 2262). Paces, retransmissions and
// packet delays, which multiply a delay, are reckoned in 128 bits
// (sim/traffic/Arithmetic.h). No path a test models comes near an hour.
inline constexpr long long kMaxLinkDelayNs = 3'600'000'000'000LL;

// Returns `link` when its delays lie within 0 to kMaxLinkDelayNs and its rates
// within 0 to a million; otherwise throws InvalidConfig naming the setting,
// the value and the range (sim/Refusal.h).
LinkImpairment CheckedLink(const LinkImpairment& link);

inline constexpr long long kDefaultEgressQueueBytes = 512 * 1024;
// The largest egress queue a configuration takes: a past moment of a line
// where frames queue is worked out again from as far back as the longest
// wait (8.6 s of a 1 Gbit/s line for this one).
inline constexpr long long kMaxEgressQueueBytes = 1LL << 30;

// The traffic engine's settings; every other family's settings are a struct of
// its own in its folder, kept in SimConfig::families.
struct TrafficSettings {
    LinkImpairment link;
    // Every random choice of the traffic (timing, sizes, field values, jitter)
    // follows from it: the same seed gives the same traffic.
    std::uint64_t seed = 1;
    // Departures (and the families' scheduled frames) one slice of a delivery
    // takes at most while the clock moves (sim/traffic/ArrivalFeed.h): it bounds
    // what the engine holds at once and changes no figure, which tests prove by
    // lowering it (1 at the least; a value below counts as 1).
    long long deliverySlicePackets = 16384;
    // The egress queue of each traffic interface's receive line: the bytes of
    // frames (with preamble, CRC and gap) the switch holds for the line while
    // it is busy (sim/traffic/ReceiveLine.h); 512 KiB, 4.2 ms at 1 Gbit/s.
    long long egressQueueBytes = kDefaultEgressQueueBytes;
};

// Registers additional commands (a test's own command family) next to the
// built-in ones; called once while the server is built.
using CommandFamily = std::function<void(CommandTable&)>;

struct SimConfig {
    // Listens on loopback unless `allowRemote` is set; a non-loopback address
    // without it is refused when the server starts.
    std::string bindAddress = "127.0.0.1";
    bool allowRemote = false;
    // 0: the system picks a free port (SimServer::port tells which).
    std::uint16_t port = 0;
    // Extra listeners of the program; absent: not opened.
    std::optional<std::uint16_t> probePort;
    std::optional<std::uint16_t> hubsteadPort;

    // Registers the "Sim.*" control commands (the C++ accessors of SimServer
    // work either way).
    bool testControl = false;

    Profile profile = Profile::Modern;
    std::set<std::string> hiddenCommands;

    // A closed connection's objects stay (ports keep running, packet dumps keep
    // recording), as on a real server, instead of being destroyed: a client
    // must destroy what it made before it goes. The program's
    // --keep-closed-objects; off by default, so that a long-running simulator
    // does not fill up with what crashed clients left.
    bool keepClosedConnectionObjects = false;

    ClockMode clock = ClockMode::Real;
    long long manualClockStartNs = kManualClockStartNs;

    ServiceIdentity identity;
    std::vector<PhysicalInterfaceConfig> interfaces = DefaultInterfaces();
    // Object kinds ("port", "schedule", ...) whose ids are texts.
    std::set<std::string> stringIdKinds;

    std::vector<CommandFamily> extraCommands;

    TrafficSettings traffic;
    // What one run of a request served in turns may do (sim/ServeLater.h), in
    // TurnBudget units: tests lower it (to 1 at the least) to split every long
    // piece of work as finely as it goes, which changes no figure.
    long long turnUnits = TurnBudget::kUnitsPerTurn;
    // The settings of the other families (sim/SimFamilies.h), by type:
    // config.settings<DHCPSettings>().v4.poolSize = 10.
    FamilySettings families;
    template <typename Settings>
    Settings& settings()
    {
        return families.get<Settings>();
    }
    template <typename Settings>
    const Settings& settings() const
    {
        return families.get<Settings>();
    }
};

} // namespace sim
