#pragma once

// Packet dumps: a traffic interface records its traffic on the server as a pcap
// byte stream, which the client downloads in parts while the recording runs.
// "Create" names the interface; every other command the dump it returned.
// Older servers have no packet dumps.

#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::PacketDump {

struct Destroy;
struct Create : Creating<Destroy, NewerCommand<RemoteId, RemoteId>> {};
// A BPF filter expression; empty: everything.
struct GetFilter : NewerCommand<std::string, RemoteId> {};
struct SetFilter : NewerCommand<void, RemoteId, std::string> {};
// Bytes kept of each frame.
struct GetSnapshotLength : NewerCommand<int, RemoteId> {};
struct SetSnapshotLength : NewerCommand<void, RemoteId, int> {};
// Starts a new recording: the stream restarts at offset 0 with the file header.
struct Start : NewerCommand<void, RemoteId> {};
// The recording's bytes from the offset, at most the maximum length (bytes);
// empty when nothing more has been recorded yet.
struct DownloadPart : NewerCommand<std::string, RemoteId, long long, int> {};
// Ends the recording; what was recorded stays downloadable.
struct Stop : NewerCommand<void, RemoteId> {};
struct Destroy : NewerCommand<void, RemoteId> {};

using Commands =
    CommandList<Create, GetFilter, SetFilter, GetSnapshotLength, SetSnapshotLength, Start, DownloadPart, Stop, Destroy>;

} // namespace Korbalux::Communication::PacketDump
