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

class PacketFilter {
public:
    // The empty text accepts every packet. Throws RefusedFilter for a text
    // libpcap refuses or one holding a NUL character (which libpcap would
    // silently cut short).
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
