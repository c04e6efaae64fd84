#pragma once

// A timed stop of listening of an MLDv1 listener session, kept on the server:
// a script makes one from its session, which creates it there, and deletes it
// with its Python object, which sends nothing. The module has no call that
// prepares or starts it, nor does a schedule group take it: a script stops
// listening with the session's ListeningStop.
//
// Made with its session ("MLD.CreateStopSchedule"); handed to the session's
// addSchedule it is owned by the session, else by whoever made it (a script's
// object deletes it, sending nothing), and it is detached when the session
// goes: its calls then throw instead of reaching the session. Object name
// "MLDv1StopListening".
//
// Everything else is the multicast schedule's (MulticastSchedules.h):
// Prepare, Start, Stop, InitialTimeToWaitSet (ns), GetSchedulableObject. Once
// started, the server waits the schedule's initial time and then stops
// listening to the session's address.
//
// Threads: the interpreter's thread only.

#include "api/mld/MLDv1MulticastListenerSession.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

class MLDv1StopListening : public MulticastActionSchedule<MLDv1StopListening, MLDFamily::Wire::CreateLeaveSchedule> {
public:
    // Sends "MLD.CreateStopSchedule" with the session's id and waits; a refusal
    // propagates and nothing is made.
    explicit MLDv1StopListening(MLDv1MulticastListenerSession& session)
        : MulticastActionSchedule(session, "MLDv1StopListening")
    {
    }
};

} // namespace API
