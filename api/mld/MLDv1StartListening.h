#pragma once

// A timed start of listening of an MLDv1 listener session, as a script makes it
// for the session: once started, the server waits the schedule's initial time
// and then starts listening to the session's address.
//
// Made with its session ("MLD.CreateStartSchedule"); handed to the session's
// addSchedule it is owned by the session, else by whoever made it (a script's
// object deletes it, sending nothing), and it is detached when the session
// goes: its calls then throw instead of reaching the session. Object name
// "MLDv1StartListening".
//
// Everything else is the multicast schedule's (MulticastSchedules.h):
// Prepare, Start, Stop, InitialTimeToWaitSet (ns), GetSchedulableObject.
//
// Threads: the interpreter's thread only.

#include "api/mld/MLDv1MulticastListenerSession.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

class MLDv1StartListening : public MulticastActionSchedule<MLDv1StartListening, MLDFamily::Wire::CreateJoinSchedule> {
public:
    // Sends "MLD.CreateStartSchedule" with the session's id and waits; a refusal
    // propagates and nothing is made.
    explicit MLDv1StartListening(MLDv1MulticastListenerSession& session)
        : MulticastActionSchedule(session, "MLDv1StartListening")
    {
    }
};

} // namespace API
