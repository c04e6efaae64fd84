#pragma once

// What a running HTTP server of either kind answers a byte stream that reaches
// it (a TCP socket's or a telnet client's connection, sim/tcp/TcpReach.h): the
// first request, once its header is complete, gets "200 OK" and a short
// plain-text page (no body for HEAD), then the server closes the connection.
// A request whose header is not complete within kHttpServiceHeaderLimit bytes
// gets "431 Request Header Fields Too Large" instead, so that a peer sending
// without end cannot make the simulator hold its bytes. A server that closed
// the connection resets it when more bytes reach it (sim/tcp/ByteStream.h).
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <memory>
#include <string_view>

#include "sim/tcp/ByteStream.h"

namespace sim {

inline constexpr std::string_view kHttpServicePage = "burstmill-sim\r\n";
inline constexpr std::size_t kHttpServiceHeaderLimit = 64 * 1024;

std::unique_ptr<TcpService> MakeHttpService();

} // namespace sim
