#pragma once

// What a single-request HTTP server keeps of the clients that connected to it
// (HttpServerObject::requests): each request from its start, under the
// server-client identifier it left with, listed from the moment its
// connection reached the server; a request that went (the client's next one
// in its place, or the client removed) stays listed once it had connected,
// and the server keeps a client that went as it was, so that its view of
// that client ("HTTP.SessionInfo.CreateServerInfoForClient") goes on reading
// the client's last request. What the list holds at a moment follows from
// the requests and the clock alone, however often it is read.
//
// Threads: the server's loop thread only.

#include <string>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/http/HttpObjects.h"

namespace sim {

// The client's request just started (its transfer in place, counted in
// requestsStarted): the server it goes to notes it.
void NoteServedRequest(SimState& state, const HttpClientObject& client);

// The client's current request goes at the present moment, ended or never
// let out: its server keeps it where it connected and forgets it otherwise;
// what its sender may still send keeps its share of its lines
// (sim/http/HttpLineShares.h). The client is left without a request.
void LetRequestGo(SimState& state, HttpClientObject& client);

// The client goes (the object table's destroy hook): its request stops at
// once and goes as LetRequestGo tells, and every server that lists the client
// keeps it as it was.
void LetClientGo(SimState& state, HttpClientObject& client);

// The server-client identifiers of the connections that reached `server` by
// the present moment, in the order they did (the clients' making orders
// those of one moment), each once. The lines' sharing must stand up to the
// present, the scheduled requests that fired by then started
// (SettleHttpLines).
std::vector<std::string> ServedClientIds(SimState& state, const HttpServerObject& server);

// The client `server` lists under `serverClientId`: its id (the client may
// have gone); InvalidConfig naming the identifier when it lists none. The
// same standing as ServedClientIds.
Korbalux::RPC::RemoteId ServedClientId(SimState& state, const HttpServerObject& server,
                                       const std::string& serverClientId);

// The client `client` as the server's view of it reads it: the client itself,
// or, once it went, the server's copy of it; a std::runtime_error naming the
// server-client identifier where the server kept none.
HttpClientObject& ServedClient(SimState& state, const HttpServerObject& server, const Korbalux::RPC::RemoteId& client,
                               const std::string& serverClientId);

} // namespace sim
