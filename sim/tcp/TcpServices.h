#pragma once

// The far ends a simulated port plays itself for TCP connections made to its
// address (sim/tcp/TcpReach.h decides which one answers):
// - the echo service, TCP port 7: sends back every byte it receives and ends
//   its stream when the peer ends its own;
// - the telnet service, TCP port 23: greets with kTelnetGreeting, answers each
//   line (ended by "\n", a "\r" before it dropped) with the line, "\r\n" and
//   the prompt "> "; the line "exit" or "logout" is answered "bye\r\n" and
//   closes the connection;
// - a running HTTP server of the port, on its TCP port: answers the first
//   request (once its header is complete) with "200 OK" and a short plain-text
//   page (no body for HEAD), then closes the connection.
// A service that closed the connection resets it when more bytes reach it
// (sim/tcp/ByteStream.h).
//
// Threads: the server's loop thread only.

#include <memory>
#include <string_view>

#include "sim/tcp/ByteStream.h"

namespace sim {

inline constexpr int kEchoServicePort = 7;
inline constexpr int kTelnetServicePort = 23;
inline constexpr std::string_view kTelnetGreeting = "burstmill-sim telnet\r\n> ";
inline constexpr std::string_view kHttpServicePage = "burstmill-sim\r\n";

std::unique_ptr<TcpService> MakeEchoService();
std::unique_ptr<TcpService> MakeTelnetService();
std::unique_ptr<TcpService> MakeHttpService();

} // namespace sim
