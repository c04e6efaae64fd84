#pragma once

// The request and answer heads of a flow slot's sessions on the wire
// (sim/http/HttpFlow.h): each head takes the time its bytes (with a segment's
// headers, FCS, preamble and gap) take at the pace the slot's share of its
// lines gave it, as a body's segments do; one on the wire when that pace
// changes keeps the part of it that went out. The sessions of a slot run one
// after the other, so their heads' times are kept as runs of sessions that go
// alike, summed in closed form however many sessions there are.
//
// A session by duration ends at its duration, whatever went: its request
// counts only if all of it left by then, its answer only if all of it left
// by the time the client's FIN reaches the server (a one-way trip later), and
// reached the client before it closed; its body has what is left of the
// duration after the handshake's end, the heads and the request's and the
// answer's trips (at least nothing).
//
// Threads: the server's loop thread only.

#include <optional>
#include <vector>

#include "sim/traffic/Arithmetic.h"

namespace sim {

// What a head's count depends on, for sessions by duration.
enum class HeadEvent {
    // The request left the client before its session ended.
    RequestSent,
    // The answer left the server before it learned of the end.
    AnswerSent,
    // The answer reached the client before its session ended.
    AnswerReceived,
};

struct HeadTimes {
    long long requestNs = 0;
    long long answerNs = 0;
};

class SessionHeads {
public:
    SessionHeads() = default;
    // Heads of `requestWire` and `answerWire` bytes on the wire, a pace being
    // the time of `fullWire` bytes (0: the heads take no time), going at
    // `paceNs` until a change. `durationNs`: a session by duration's time
    // after its handshake (0: sessions that end with their bodies);
    // `oneWayNs`: the link's one-way latency.
    SessionHeads(long long requestWire, long long answerWire, long long fullWire, long long paceNs,
                 long long durationNs, long long oneWayNs);

    // The times session `session` (from 0)'s heads take.
    HeadTimes of(long long session) const;
    // The heads' times, and the bodies' (sessions by duration), of the
    // sessions before `sessions`, summed.
    traffic::Wide headsBefore(long long sessions) const;
    traffic::Wide bodiesBefore(long long sessions) const;
    // A session by duration's body time after its heads; its whole duration
    // (less the trips) for other sessions, whose bodies these do not bound.
    traffic::Wide bodyOf(long long session) const;
    // The session by duration whose body holds body time `bodyNs` (> 0, within
    // the bodies): the one whose body ends at or after it, begun before it.
    long long sessionOfBody(traffic::Wide bodyNs) const;
    // How many of the sessions before `sessions` `event` holds for; the first
    // and the latest of them.
    long long countBefore(HeadEvent event, long long sessions) const;
    std::optional<long long> firstBefore(HeadEvent event, long long sessions) const;
    std::optional<long long> latestBefore(HeadEvent event, long long sessions) const;
    long long fastestPaceNs() const;

    // From session `fromSession` on, the heads go at `paceNs`; where
    // `partial` is given, the session before goes as it says (a session whose
    // heads were on their way). Calls come with sessions that never go back.
    void paceFrom(long long fromSession, long long paceNs, std::optional<HeadTimes> partial = std::nullopt);
    // What a head takes at `paceNs`.
    long long requestNsAt(long long paceNs) const;
    long long answerNsAt(long long paceNs) const;

private:
    // Sessions from `fromSession` to the next run's going alike, and what
    // the sessions before it summed to.
    struct Run {
        long long fromSession = 0;
        long long paceNs = 0;
        HeadTimes times;
        traffic::Wide headsBefore = 0;
        traffic::Wide bodiesBefore = 0;
        long long countBefore[3] = {0, 0, 0};
        long long firstBefore[3] = {-1, -1, -1};
        long long latestBefore[3] = {-1, -1, -1};
    };

    const Run& runOf(long long session) const;
    bool holds(HeadEvent event, const HeadTimes& times) const;
    traffic::Wide bodyOf(const HeadTimes& times) const;
    void push(long long fromSession, long long paceNs, const HeadTimes& times);

    long long requestWire_ = 0;
    long long answerWire_ = 0;
    long long fullWire_ = 0;
    long long durationNs_ = 0;
    long long oneWayNs_ = 0;
    std::vector<Run> runs_;
};

} // namespace sim
