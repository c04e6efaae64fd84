/*
 * Turns a filter text into a BPF program once, at construction, and then runs that program on
 * packet bytes in process. The constructor checks for NUL characters, length and term count first,
 * so an oversized text is refused before it takes the process-wide lock and reaches libpcap.
 * Matching only reads the finished program, so it needs neither the lock nor a pcap handle.
 */
#include "sim/rx/PacketFilter.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace sim {

// Snap length of the dead handle: the largest frame a port may carry.
constexpr int kSnapLength = 65535;

// Owns the instructions pcap_compile allocates. The code starts zeroed so that the destructor has
// nothing to free when the constructor throws before or during compiling.
struct PacketFilter::Program {
    bpf_program code{};
    ~Program() { pcap_freecode(&code); }
};

namespace {

std::mutex& CompileMutex()
{
    // A function-local static is initialised once, on first use, even when threads race to it.
    static std::mutex mutex;
    return mutex;
}

// The text as a message shows it: a NUL would end the message there.
std::string Shown(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    }
    return shown;
}

// The cast matters: isalnum is undefined for negative values, which a plain char holding a
// non-ASCII byte may have.
bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

} // namespace

std::size_t FilterTermCount(const std::string& text)
{
    std::size_t connectives = 0;
    for (std::size_t i = 0; i < text.size();) {
        // compare clamps at the end of the text, so a lone last character is simply unequal.
        if (text.compare(i, 2, "&&") == 0 || text.compare(i, 2, "||") == 0) {
            ++connectives;
            i += 2;
        } else if (IsWordCharacter(text[i])) {
            // Consumes the whole word at once, so the "or" inside "port" is not seen. "tcp AND
            // port 80 || udp" has two connectives and so three terms.
            std::size_t end = i;
            while (end < text.size() && IsWordCharacter(text[end])) {
                ++end;
            }
            std::string word = text.substr(i, end - i);
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            connectives += word == "and" || word == "or" ? 1 : 0;
            i = end;
        } else {
            ++i;
        }
    }
    // An empty text, or one without connectives, counts as one term.
    return connectives + 1;
}

PacketFilter::PacketFilter(const std::string& text) : text_(text), program_(std::make_unique<Program>())
{
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        throw RefusedFilter(Shown(text) + ": NUL character at offset " + std::to_string(nul) +
                            " (the filter would end there)");
    }
    // libpcap's compile time grows faster than the expression, and it runs on
    // the server's only thread: a long filter would stall every connection.
    if (text.size() > kMaxFilterLength) {
        throw RefusedFilter(text.substr(0, 40) + "...: filter of " + std::to_string(text.size()) +
                            " characters, at most " + std::to_string(kMaxFilterLength));
    }
    if (const std::size_t terms = FilterTermCount(text); terms > kMaxFilterTerms) {
        throw RefusedFilter(text.substr(0, 40) + "...: filter of " + std::to_string(terms) +
                            " terms joined by and/or, at most " + std::to_string(kMaxFilterTerms));
    }
    const std::lock_guard<std::mutex> lock(CompileMutex());
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, kSnapLength);
    if (handle == nullptr) {
        throw std::runtime_error("libpcap could not open a dead handle");
    }
    // Without a known netmask libpcap refuses tests that need one, such as "ip broadcast".
    const int result = pcap_compile(handle, &program_->code, text.c_str(), 1, PCAP_NETMASK_UNKNOWN);
    // The message lives in the handle, so it is copied before the handle is closed.
    const std::string reason = result == 0 ? std::string() : std::string(pcap_geterr(handle));
    pcap_close(handle);
    if (result != 0) {
        throw RefusedFilter(text + ": " + reason);
    }
}

// The destructor and moves are defined here because unique_ptr needs the complete Program, which
// the header only declares.
PacketFilter::~PacketFilter() = default;
PacketFilter::PacketFilter(PacketFilter&&) noexcept = default;
PacketFilter& PacketFilter::operator=(PacketFilter&&) noexcept = default;

bool PacketFilter::matches(const std::vector<std::uint8_t>& bytes) const
{
    const auto length = static_cast<u_int>(bytes.size());
    // Both lengths are the full size, as the packet is not truncated; a result of zero means
    // rejected.
    return bpf_filter(program_->code.bf_insns, bytes.data(), length, length) != 0;
}

} // namespace sim
