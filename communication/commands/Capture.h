#pragma once

// Raw packet captures: a port records the frames it receives that pass a BPF
// filter, and the client downloads them in parts by index. "Add" names the
// port; every other command names the capture it returned.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/FastMap.h"
#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Capture {

// Values of StatusInfoId::State.
enum class State : std::int32_t { Unknown = 0, Unavailable = 1, Inactive = 2, Active = 3 };

using Status = FastMap<StatusInfoId, long long>;

struct Destroy : Command<void, RemoteId> {};
struct Add : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// A BPF filter expression; empty: everything.
struct SetFilter : Command<void, RemoteId, std::string> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};
// Forgets the frames and the counters.
struct Clear : Command<void, RemoteId> {};
struct GetStatus : Command<Status, RemoteId> {};
// The first frame index and the number of frames asked for; fewer come back
// when the capture holds fewer. Its batch names many captures, each with its
// own first index and number.
struct GetFrames : BatchedCommand<CaptureResult, long long, long long> {};

using Commands = CommandList<Add, Destroy, SetFilter, Start, Stop, Clear, GetStatus, GetFrames>;

} // namespace Korbalux::Communication::Capture
