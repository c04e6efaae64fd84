#pragma once

// A source-filtered listen of an MLDv2 listener session at a set time, kept on
// the server: a script makes one from its session, which creates it there,
// sets its filter mode and sources (SourceFilterSet, MulticastSourcesSet), and
// deletes it with its Python object, which sends nothing. The module has no
// call that prepares or starts it, nor does a schedule group take it: a script
// applies a filter at once with the session's MulticastListen.
//
// Made with its session ("MLD.CreateIPMulticastListenSchedule", then the first
// filter, Exclude); handed to the session's addSchedule it is owned by the
// session, else by whoever made it (a script's object deletes it, sending
// nothing), and it is detached when the session goes: its calls then throw
// instead of reaching the session. Object name "MLDv2IPMulticastListen".
//
// Everything but the constructor is the listen schedule's of every multicast
// family (MulticastSchedules.h): SourceFilterGet/Set
// ("MLD.Schedule.SetFilterMode"), MulticastSourcesGet/Set
// ("MLD.Schedule.SetSourceList", IPv6 address texts), kept once the server
// accepted them and apart from the session's own filter; Prepare, Start,
// Stop, InitialTimeToWaitSet (ns), GetSchedulableObject. Once started, the
// server waits the schedule's initial time and then applies the schedule's
// filter mode and sources to the session's address.
//
// Threads: the interpreter's thread only.

#include "api/mld/MLDv2MulticastListenerSession.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

class MLDv2IPMulticastListen : public MulticastListenSchedule<MLDv2IPMulticastListen, MLDFamily> {
public:
    // Sends "MLD.CreateIPMulticastListenSchedule" with the session's id, then
    // "MLD.Schedule.SetFilterMode" (exclude); a refusal propagates and nothing
    // is left on the server.
    explicit MLDv2IPMulticastListen(MLDv2MulticastListenerSession& session)
        : MulticastListenSchedule(session, "MLDv2IPMulticastListen")
    {
    }
};

} // namespace API
