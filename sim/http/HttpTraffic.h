#pragma once

// What ties the HTTP objects to the network and the clock: the state a
// client's request is in now, the servers' lists of clients, and what a
// server's stop does to the connections it serves.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimState.h"
#include "sim/http/HttpObjects.h"

namespace sim {

// The identifiers a client's request goes by: "<local address>:<local port>",
// the traffic server's machine id, and the two joined by "/".
std::string HttpClientId(SimState& state, const HttpClientObject& client);
std::string HttpServerId(const SimState& state);

// Brings the HTTP connections' paces up to the present moment
// (CatchUpHttpLines, sim/http/HttpLineShares.h), which starts every scheduled
// request whose page-request schedule fired by now, the client's among them,
// each at the moment it fired (sim/http/PageRequestSchedules.h): what a
// command calls before it reads a request's state or counters or changes it
// (what comes or goes at the present moment changes neither before it).
void FireHttpSchedule(SimState& state, HttpClientObject& client);

// Lists every client that connected by now with the server it reached.
void CatchUpHttpClients(SimState& state);

// The listener stopped (or goes) at `nowNs`: the requests it serves are reset,
// the flows towards it go on towards a host that refuses them.
void ListenerStopped(SimState& state, const HttpListener& listener, long long nowNs);

// The path of a flow's connections at `startNs`.
TcpPathPlan PlanFlow(SimState& state, const HttpMultiClientObject& client, long long startNs);

// The host part of a request (its URI and its Host line): "<address>:<port>",
// an IPv6 address in brackets.
std::string HttpHost(const std::string& address, std::int32_t port);
// The head of a request as it travels (request line, Host, blank line): the
// payload of the connection's first client segment. A flow's sessions ask for
// "/" of the address and port the flow was started with.
std::string HttpRequestHead(const std::string& method, const std::string& page, const std::string& address,
                            std::int32_t port);
std::string HttpRequestHead(const HttpFlow& flow);
// The head of an answer as it travels: "HTTP/1.1 200 OK" and the body's
// length, or, where the server cannot know that length when it answers,
// "Connection: close" (the body ends with the connection).
std::string HttpAnswerHead(std::optional<long long> contentLength);
// The answer a flow's server gives each session as its request arrives: the
// session size where the sessions have one (however they end), the
// connection's end otherwise.
std::string HttpAnswerHead(const HttpFlow& flow);

// Whether a method sends its body from the server (GET), from the client (PUT,
// POST), or none at all.
bool DownloadsBody(const std::string& method);
bool HasBody(const std::string& method);

} // namespace sim
