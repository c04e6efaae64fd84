#pragma once

// The out-of-sequence analyser of a port: reads the sequence-number tag of the
// received frames that match a BPF filter and counts those out of sequence,
// invalid or missing. Its tag settings live on the server. Addressed by the
// analyser's id (Create: by its port's).

#include <string>

#include "communication/commands/Command.h"
#include "communication/commands/TagSettingsCommands.h"

namespace Korbalux::Communication::OutOfSequence {

// Port id; the new analyser's id.
struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// The server compiles the text; one it cannot compile is refused with BadFilter.
struct SetFilter : Command<void, RemoteId, std::string> {};
struct ClearCounters : Command<void, RemoteId> {};

// "OutOfSequence.SetTagFormat" ... "OutOfSequence.GetTagPosition".
struct Tags : TagSettingsCommands<Tags> {};

using Commands = ConcatCommandLists<CommandList<Create, Destroy, SetFilter, ClearCounters>, Tags::Commands>;

} // namespace Korbalux::Communication::OutOfSequence
