#pragma once

// A receive filter: a BPF expression (the tcpdump language) compiled with
// libpcap for Ethernet frames and run on a packet's bytes. The text is data:
// it only ever reaches pcap_compile, never a shell or another program.
//
// Name lookups that the expression asks for ("host name") are libpcap's and
// happen while compiling, on the calling thread.
//
// Not copyable; movable. Threads: any, one object at a time; compiling is
// serialised process-wide, since several servers may run in one test process.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "communication/Exceptions.h"

namespace sim {

// How a filter the server cannot compile is refused: BadFilter (a ConfigError)
// whose message is the text and libpcap's reason.
class RefusedFilter : public Korbalux::Communication::BadFilter {
public:
    explicit RefusedFilter(std::string message) : BadFilter(std::move(message)) {}
};

// The largest filter the server compiles: libpcap's compile time grows faster
// than the expression (a few hundred terms take seconds, thousands minutes),
// and the server has one thread. Within these bounds a compile takes well under
// a second; real filters hold a handful of terms.
inline constexpr std::size_t kMaxFilterLength = 2048;
inline constexpr std::size_t kMaxFilterTerms = 32;

// The primitives of an expression, counted by the connectives that join them
// ("and", "or", "&&", "||", in any case); a word that merely holds "or" is no
// connective.
std::size_t FilterTermCount(const std::string& text);

class PacketFilter {
public:
    // The empty text accepts every packet. Throws RefusedFilter for a text
    // libpcap refuses, one holding a NUL character (which libpcap would
    // silently cut short; the message shows it as \0), one longer than
    // kMaxFilterLength characters or one of more than kMaxFilterTerms terms
    // joined by "and", "or", "&&" or "||".
    explicit PacketFilter(const std::string& text);
    ~PacketFilter();
    PacketFilter(PacketFilter&&) noexcept;
    PacketFilter& operator=(PacketFilter&&) noexcept;

    const std::string& text() const { return text_; }
    // Whether the packet (as it left its sender, without CRC) passes.
    bool matches(const std::vector<std::uint8_t>& bytes) const;

private:
    struct Program;

    std::string text_;
    std::unique_ptr<Program> program_;
};

} // namespace sim
