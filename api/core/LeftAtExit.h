#pragma once

// What removals the exit gave up on may have left. From the exit on, a call of
// a thread that the exit gives up (rpc/ReplyWait.h's interruption check then
// ends its waits) runs no Python code any more, so a removal in it cannot warn
// the script: it keeps what it left here instead, and the teardown at exit
// says it with its own (api/server/Burstmill.h, TearDownAtExit).
//
// Threads: any.

#include <vector>

#include "api/core/LeftOnServer.h"

namespace API::Detail {

// The exit begins: the calls of the threads it gives up end from now on.
void NoteCallsGivenUpAtExit() noexcept;
// Whether the exit began (NoteCallsGivenUpAtExit).
bool CallsGivenUpAtExit() noexcept;

// Keeps what a removal the exit gave up on may have left.
void KeepLeftByCallGivenUp(const LeftOnServer& left) noexcept;
// Adds what those removals may have left to `left`, one entry per server,
// and forgets it.
void AddLeftByCallsGivenUp(std::vector<LeftOnServer>& left) noexcept;

} // namespace API::Detail
