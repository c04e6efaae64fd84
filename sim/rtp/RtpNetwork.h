#pragma once

// The RTP and RTCP part of the simulated server: what the sessions send, as
// runs of the traffic engine (one frame template per payload block, over the
// same switch and link as streams: its latency, jitter, loss and reordering),
// what they receive through the receive hook, and the RTCP reports the
// endpoints send about the sessions they watch.
//
// A sending session's packet i of its run is its sequence number (first + i)
// and the timestamp after i increments; the payload blocks are taken in turn.
// A loss fraction leaves packets out on purpose: each is left out
// independently at that rate, drawn from the server's seed, and its sequence
// number is used all the same. The sender's counters follow in closed form.
//
// A receiving session keeps, per SSRC, the reception state of RFC 3550
// (appendix A.1: probation, cycles, bad sequence numbers; A.8: interarrival
// jitter, here in nanoseconds at the receiver's clock rate) and the last
// packets it read. Packets its security settings cannot read count as bad.
//
// RTCP endpoints that were started send a compound report every
// kRtcpReportIntervalNs of the server clock (the RFC's minimum interval,
// without its random spread so that counts stay exact): a sender report when
// the watched session has sent, else a receiver report, one report block per
// source the watched session receives (RFC 3550, A.3), and the source
// description items chosen. A report reaches the endpoint on the sender's
// segment whose port holds the remote address and whose local port is the
// remote port, the link's latency later, unless the link loses it.
//
// What captures and packet dumps see (sim/traffic/FrameTap.h): every packet a
// session sends, with its own sequence number and timestamp, none it leaves
// out; every report as a compound RTCP packet (sim/rtp/RtcpFrames.h), leaving
// its port when sent and reaching the port that holds the remote address a
// link latency later, unless lost.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "communication/RTCPRecords.h"
#include "communication/RTPRecords.h"
#include "sim/rtp/RtpObjects.h"
#include "sim/traffic/SendPlan.h"

namespace sim {

class SimState;
struct Arrival;

// Between two reports of one endpoint: 5 s of the server clock.
inline constexpr long long kRtcpReportIntervalNs = 5'000'000'000LL;
// The media clock of senders and of receivers that set none: 8 kHz.
inline constexpr double kDefaultRtpClockHz = 8000.0;

// The hash key of the link's losses of an endpoint's reports (report k is
// lost when traffic::LostUse(seed, key, loss, k)).
std::uint64_t RtcpLossKey(const Korbalux::RPC::RemoteId& endpoint);

// What one run of a sending session puts into its packets.
struct RtpSendPlan {
    std::shared_ptr<const StreamRun> run;
    std::uint32_t ssrc = 0;
    std::uint16_t firstSequence = 0;
    std::uint32_t firstTimestamp = 0;
    // Per block: payload bytes and the timestamp increment to the next packet.
    std::vector<long long> payloadSizes;
    std::vector<long long> increments;
    // Per block: the hash key of its leaving out, and the rate per million.
    std::vector<std::uint64_t> dropKeys;
    int dropPpm = 0;
    RtpSessionObject::Security security;
    bool wrongMac = false;

    std::size_t blocks() const { return payloadSizes.size(); }
    // Its timestamp without wrapping (the first plus the increments before it).
    long long timestampAt(long long index) const;
};

class RtpNetwork {
public:
    explicit RtpNetwork(SimState& state);
    RtpNetwork(const RtpNetwork&) = delete;
    RtpNetwork& operator=(const RtpNetwork&) = delete;

    // Everything up to `nowNs`: arrivals handed out, reports sent and heard.
    // Every RTP and RTCP command runs it first, and the traffic engine at
    // every move of its clock (then the arrivals are out already), so that a
    // report goes where its moment finds the remote address.
    void catchUp(long long nowNs);
    // When a report is sent or reaches its endpoint next (the largest long
    // long when none is to).
    long long nextReportNs() const;

    // Sending starts (again) from now with the current settings; a run that
    // was sending stops and its counters carry over.
    void startOutbound(RtpSessionObject& session, long long nowNs);
    void startInbound(RtpSessionObject& session);
    void stopInbound(RtpSessionObject& session);
    Korbalux::Communication::RTP::OutboundResult outboundResult(const RtpSessionObject& session, long long nowNs) const;

    // Reports from now on, the first at once.
    void startReports(RtcpEndpointObject& endpoint, long long nowNs);

private:
    struct SenderTotals {
        long long packets = 0;
        long long octets = 0;
        long long leftOut = 0;
        long long slots = 0;
        // Times the timestamp wrapped before the current run's first packet.
        long long timestampWraps = 0;
    };

    SenderTotals totals(const RtpSendPlan& plan, long long nowNs) const;
    void receive(const Korbalux::RPC::RemoteId& session, const Arrival& arrival);
    void reportsUpTo(long long nowNs);
    void sendReport(RtcpEndpointObject& endpoint, long long sentNs);

    SimState& state_;
    // The plan of every run whose packets may still arrive, by its templates.
    std::map<const PlannedFrame*, std::shared_ptr<const RtpSendPlan>> plans_;
    // What stopped runs of a session sent, by session.
    std::map<Korbalux::RPC::RemoteId, SenderTotals> carried_;
    // Whether any endpoint ever started sending reports.
    bool reporting_ = false;
};

} // namespace sim
