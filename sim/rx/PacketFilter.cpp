#include "sim/rx/PacketFilter.h"

#include <pcap/pcap.h>

#include <mutex>

namespace sim {

// Snap length of the dead handle: the largest frame a port may carry.
constexpr int kSnapLength = 65535;

struct PacketFilter::Program {
    bpf_program code{};
    ~Program() { pcap_freecode(&code); }
};

namespace {

std::mutex& CompileMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

PacketFilter::PacketFilter(const std::string& text) : text_(text), program_(std::make_unique<Program>())
{
    if (text.find('\0') != std::string::npos) {
        throw RefusedFilter(text + ": NUL character in filter");
    }
    const std::lock_guard<std::mutex> lock(CompileMutex());
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, kSnapLength);
    if (handle == nullptr) {
        throw std::runtime_error("libpcap could not open a dead handle");
    }
    const int result = pcap_compile(handle, &program_->code, text.c_str(), 1, PCAP_NETMASK_UNKNOWN);
    const std::string reason = result == 0 ? std::string() : std::string(pcap_geterr(handle));
    pcap_close(handle);
    if (result != 0) {
        throw RefusedFilter(text + ": " + reason);
    }
}

PacketFilter::~PacketFilter() = default;
PacketFilter::PacketFilter(PacketFilter&&) noexcept = default;
PacketFilter& PacketFilter::operator=(PacketFilter&&) noexcept = default;

bool PacketFilter::matches(const std::vector<std::uint8_t>& bytes) const
{
    const auto length = static_cast<u_int>(bytes.size());
    return bpf_filter(program_->code.bf_insns, bytes.data(), length, length) != 0;
}

} // namespace sim
