#pragma once

// The waits of a connection that last as long as its server keeps answering
// (rpc/ServerSilence.h), for rpc/Client.cpp: a removal's window of destroys
// in flight and the close's wait for the last replies.
//
// Threads: the thread that sends the requests or destroys the client.

#include <chrono>
#include <future>

#include "rpc/ServerSilence.h"

namespace Korbalux::RPC {

// Before a removal's destroy leaves: waits while a window of them is owed, as
// long as the server answers (within the WaitBound in force; none without
// one), given up for Ctrl-C or a silent server (NoteWaitGaveUp), after which
// the destroy leaves all the same. Never throws.
void KeepRemovalWindow(const ServerSilence& silence, std::chrono::seconds timeLimit);

// Waits for `done` (the close) until the server has owed a reply and said
// nothing for `timeLimit`, counted from the call at the earliest, and no
// longer than the WaitBound in force; whether it came. After a removal gave up
// on the server, only its silence counts, once it has answered anything since:
// until then it has twice its slowest reply (at least 250 ms, at most
// `timeLimit`) from the moment all that was sent has been `written`.
bool ClosedWhileAnswered(const std::future<void>& done, const std::future<void>& written, const ServerSilence& silence,
                         std::chrono::seconds timeLimit);

} // namespace Korbalux::RPC
