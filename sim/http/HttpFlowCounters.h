#pragma once

// What a multi-session HTTP flow did by a moment (sim/http/HttpFlow.h), as each
// end counts it: each counts a head or a segment as it leaves that end, and as
// it reaches the other while that one is open. Counts are held at the int64
// bounds (a flow may claim more than a count can hold); times are in ns on the
// server's clock, 0 where nothing happened.
//
// Threads: the server's loop thread only.

namespace sim {

// Whose counts a reading asks for: the client's, the server's, or both. A
// reading of one end leaves the other end's counts 0 where they would cost
// counts of their own (its bodies' progress, its heads).
enum class FlowView { Client, Server, Both };

// The segments of one end and direction that carry no HTTP byte: the
// handshakes' SYNs (with their options), the acknowledgements of the bodies'
// segments, the FINs and the last ACKs; when the first and the latest went
// (read only where there are segments).
struct FlowControlSegments {
    long long segments = 0;
    long long syns = 0;
    long long firstNs = 0;
    long long lastNs = 0;

    FlowControlSegments& operator+=(const FlowControlSegments& other);
};

struct FlowCounters {
    // Connections the flow opened (attempts included).
    long long connections = 0;
    // Sessions that carried their request (cut short at the flow's end included).
    long long sessionsCompleted = 0;
    long long sessionsFailed = 0;
    long long sessionsAborted = 0;
    // Established sessions (a handshake under way towards a listening server
    // included: it will be).
    long long sessionsActive = 0;
    // Attempts waiting for their refusal or their timeout, towards a host
    // where nothing listens or nobody answers: never established.
    long long connecting = 0;
    // The bodies' bytes and data segments their receiver received.
    long long bytes = 0;
    long long dataSegments = 0;
    // Those their sender sent (first transmissions), and its retransmissions.
    long long sentBytes = 0;
    long long sentSegments = 0;
    long long retransmissions = 0;
    long long roundTripNs = 0;
    // When the first and the latest of the bodies' segments left their sender
    // (first transmissions) and reached their receiver.
    long long firstBodySentNs = 0;
    long long lastBodySentNs = 0;
    long long firstBodyReceivedNs = 0;
    long long lastBodyReceivedNs = 0;
    // Requests whose head left the client, and of those the ones that reached
    // the server; the answers whose head left the server, and of those the
    // ones that reached the client; when the first and the latest of each
    // left or arrived.
    long long requestsSent = 0;
    long long requestsReceived = 0;
    long long answersSent = 0;
    long long answersReceived = 0;
    long long firstRequestSentNs = 0;
    long long lastRequestSentNs = 0;
    long long firstRequestReceivedNs = 0;
    long long lastRequestReceivedNs = 0;
    long long firstAnswerSentNs = 0;
    long long lastAnswerSentNs = 0;
    long long firstAnswerReceivedNs = 0;
    long long lastAnswerReceivedNs = 0;
    // The segments without HTTP bytes each end sent and received.
    FlowControlSegments clientSent;
    FlowControlSegments clientReceived;
    FlowControlSegments serverSent;
    FlowControlSegments serverReceived;
    // Up to when the server counted: the moment, or when it closed (0: it
    // never took part).
    long long serverUntilNs = 0;

    FlowCounters& operator+=(const FlowCounters& other);
    // What `times` slots that each did this did together: the counts
    // multiplied, the times and the round trip kept.
    FlowCounters scaled(long long times) const;
};

} // namespace sim
