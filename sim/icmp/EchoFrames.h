#pragma once

// The frames of echo sessions, as captures and packet dumps see them
// (sim/traffic/FrameTap.h): an echo request from the session's port and the
// reply of the host or router that answers it, each carrying the session's
// identifier, the request's sequence number and its data.
//
// Threads: the server's loop thread only.

#include <cstdint>

#include "sim/SimState.h"
#include "sim/icmp/EchoSessionObject.h"
#include "sim/port/PortObject.h"
#include "sim/port/ResolutionFrames.h"

namespace sim {

// Whether someone watches the requests from `sender` or the replies of
// `answer` at `atNs`.
bool EchoesWatched(SimState& state, const PortObject& sender, const ResolutionAnswer& answer, long long atNs);

// `count` requests of `session` from `sender`, the first at `firstNs` and one
// every `intervalNs` after it, numbered on from `firstSequence`, each answered
// at once by `answer`. Built one by one only when someone watches them.
template <typename Family>
void RecordEchoes(SimState& state, const BasicEchoSession<Family>& session, const PortObject& sender,
                  const typename Family::Address& source, const ResolutionAnswer& answer, long long count,
                  long long firstNs, long long intervalNs, long long firstSequence);

} // namespace sim
