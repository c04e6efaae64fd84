#pragma once

// The removal of several connections at once, as the teardown at exit does:
// each on a thread of its own, so that a server that stopped answering holds
// up its own connection's removal only, and the whole waits no longer than
// the longest time limit rather than their sum.
//
// The removals take turns at the library (one runs library code at a time, as
// one caller would: the object tree takes no lock) and give their turn up while
// they wait for a reply (rpc/ReplyWait.h), so that their servers' waits
// overlap. Each removal goes on for as long as its server keeps answering;
// its waits, its connection's close included, end once that server has owed
// a reply and said nothing for the connection's time limit (a WaitBound on
// its ServerSilence), after which the rest of it is sent without waiting;
// each counts its destroys (a DestroyTally), and what went unanswered is what
// it may have left.
//
// Threads: the caller must hold the library for the whole call (no other
// caller may run meanwhile); the removals run on threads of their own.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/core/LeftOnServer.h"
#include "rpc/ServerSilence.h"

namespace API::Detail {

struct ConnectionRemoval {
    // "host:port", for what it may leave.
    std::string server;
    // How long the server may owe a reply without a word.
    std::chrono::seconds timeLimit;
    // The connection's measure of that silence (Client::silence()).
    std::shared_ptr<const Korbalux::RPC::ServerSilence> silence;
    // Removes the connection with everything it holds; must not throw.
    std::function<void()> remove;
};

// Runs `removals` side by side and returns what each may have left (objects
// whose destroy its server did not answer or refused), in their order,
// leaving out those that left nothing. A removal that no thread can be
// started for runs on the calling thread, in turn with the others. Throws
// std::bad_alloc only, before any removal starts.
std::vector<LeftOnServer> RemoveSideBySide(const std::vector<ConnectionRemoval>& removals);

} // namespace API::Detail
