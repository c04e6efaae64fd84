#pragma once

// The two latency analysers of a port: the basic one (minimum, average and
// maximum latency) and the tracker (a latency histogram over a range). Create
// takes the port's id; every other command the analyser's. Both read the
// time-stamp tag with settings of their own, kept by the server: a position
// counts bytes from the end of the frame to the start of the tag.

#include <string>
#include <utility>

#include "communication/commands/Command.h"
#include "communication/commands/TagSettingsCommands.h"

namespace Korbalux::Communication::Latency::Basic {

// Sent without waiting for the reply.
struct Destroy : Command<void, RemoteId> {};
// The port's id; the new analyser's id.
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// A BPF expression; empty: every frame.
struct SetFilter : Command<void, RemoteId, std::string> {};
struct ClearCounters : Command<void, RemoteId> {};
// "Latency.Basic.SetTagFormat" ... "Latency.Basic.GetTagPosition".
struct Tags : TagSettingsCommands<Tags> {};

using Commands = ConcatCommandLists<CommandList<Create, Destroy, SetFilter, ClearCounters>, Tags::Commands>;

} // namespace Korbalux::Communication::Latency::Basic

namespace Korbalux::Communication::Latency::Tracker {

// Sent without waiting for the reply.
struct Destroy : Command<void, RemoteId> {};
// The port's id; the new tracker's id.
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// The histogram's range in nanoseconds, minimum then maximum (excluded).
struct GetRange : Command<std::pair<long long, long long>, RemoteId> {};
struct SetRange : Command<void, RemoteId, long long, long long> {};
// Nanoseconds.
struct GetBucketWidth : Command<long long, RemoteId> {};
struct GetBucketCount : Command<int, RemoteId> {};
// A BPF expression; empty: every frame.
struct SetFilter : Command<void, RemoteId, std::string> {};
// Clears the counters.
struct Reset : Command<void, RemoteId> {};
// "Latency.Tracker.SetTagFormat" ... "Latency.Tracker.GetTagPosition".
struct Tags : TagSettingsCommands<Tags> {};

using Commands = ConcatCommandLists<
    CommandList<Create, Destroy, GetRange, SetRange, GetBucketWidth, GetBucketCount, SetFilter, Reset>, Tags::Commands>;

} // namespace Korbalux::Communication::Latency::Tracker
