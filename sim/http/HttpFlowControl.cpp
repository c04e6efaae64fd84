#include "sim/http/HttpFlowControl.h"

#include <algorithm>

namespace sim {

namespace {

using traffic::Clamp;
using traffic::Wide;

// Beyond any moment of a flow.
constexpr Wide kNever = Wide(kFlowUnlimited) * 4;
// How many sessions back a count walks from where the slot stood at the
// client's moment before it asks the slot anew: the moments the ends count at
// lie at most three one-way trips before it, and a slot's sessions begin a
// round trip or more apart, so a walk takes two steps at most.
constexpr int kWalkSteps = 3;

// A slot's sessions as their handshakes and closes go, in slot time.
class SessionMarks {
public:
    SessionMarks(const FlowSlot& slot, long long cap, const FlowSlotProgress& atClient, Wide clientAt, Wide closesAt,
                 bool finAtClose)
        : slot_(slot), cap_(cap), atClient_(atClient), clientAt_(clientAt), closesAt_(closesAt), finAtClose_(finAtClose)
    {
    }

    // Sessions begun by `at`: no session begins after the client's moment.
    long long startedBy(Wide at) const { return countedBy(at, &FlowSlotProgress::started, 0); }
    Wide latestStart(long long started) const { return slot_.sessionStart(started - 1); }

    // Sessions closed by `at` (each session's FIN): those that ended by
    // themselves, and at the client's close the one it cuts short.
    long long closedBy(Wide at) const
    {
        return endedBy(std::min(at, closesAt_)) + (finAtClose_ && at >= closesAt_ ? 1 : 0);
    }
    Wide latestClose(Wide at) const
    {
        return finAtClose_ && at >= closesAt_ ? closesAt_ : slot_.sessionStart(endedBy(at));
    }
    Wide firstClose() const { return atClient_.completed > 0 ? slot_.firstEnd() : closesAt_; }

private:
    // Sessions that ended by themselves by `at`; session k ends as k + 1 begins.
    long long endedBy(Wide at) const { return countedBy(at, &FlowSlotProgress::completed, 1); }

    // The sessions of `count` by `at`, the n-th counted once session n - 1 +
    // `startsLater` began: walked back a few sessions from the client's
    // moment, the slot asked anew when more lie between.
    long long countedBy(Wide at, long long FlowSlotProgress::*count, long long startsLater) const
    {
        if (at < 0) {
            return 0;
        }
        long long sessions = atClient_.*count;
        if (at >= clientAt_) {
            return sessions;
        }
        for (int step = 0; sessions > 0 && slot_.sessionStart(sessions - 1 + startsLater) > at; ++step, --sessions) {
            if (step == kWalkSteps) {
                return slot_.at(at, cap_).*count;
            }
        }
        return sessions;
    }

    const FlowSlot& slot_;
    long long cap_;
    const FlowSlotProgress& atClient_;
    Wide clientAt_;
    Wide closesAt_;
    bool finAtClose_;
};

// `count` segments of a kind, the first at `firstNs` and the latest at
// `lastNs` (slot time, from `startNs`), SYNs where `syn`.
FlowControlSegments Segments(long long count, Wide firstNs, Wide lastNs, long long startNs, bool syn)
{
    if (count <= 0) {
        return {};
    }
    return {count, syn ? count : 0, Clamp(Wide(startNs) + firstNs), Clamp(Wide(startNs) + lastNs)};
}

} // namespace

FlowSlotControl FlowHandshakesAndCloses(const FlowSlot& slot, long long startNs, long long cap,
                                        const FlowSlotProgress& atClient, long long clientAtNs,
                                        const FlowCloses& closes, long long nowNs, long long oneWayNs, FlowView view)
{
    const Wide oneWay = oneWayNs;
    const Wide now = Wide(nowNs) - startNs;
    const Wide clientAt = Wide(clientAtNs) - startNs;
    const Wide closesAt = closes.clientNs ? Wide(*closes.clientNs) - startNs : kNever;
    // A server stopped under the flow counts nothing after its stop.
    const Wide gone = closes.reset ? Wide(*closes.serverNs) - startNs : kNever;
    // The session running at the client's close sends its FIN then, once
    // established and unless its server reset it.
    bool finAtClose = false;
    if (clientAt >= closesAt && !closes.reset && atClient.started > atClient.completed) {
        finAtClose = slot.sessionStart(atClient.started - 1) + 2 * oneWay <= closesAt;
    }
    const SessionMarks marks(slot, cap, atClient, clientAt, closesAt, finAtClose);

    FlowSlotControl control;
    const auto handshakes = [&](Wide at, Wide tripNs) {
        const long long count = marks.startedBy(at - tripNs);
        return count > 0 ? Segments(count, tripNs, marks.latestStart(count) + tripNs, startNs, true)
                         : FlowControlSegments{};
    };
    const auto closings = [&](Wide at, Wide tripNs) {
        const long long count = marks.closedBy(at - tripNs);
        return count > 0 ? Segments(count, marks.firstClose() + tripNs, marks.latestClose(at - tripNs) + tripNs,
                                    startNs, false)
                         : FlowControlSegments{};
    };
    const auto both = [](FlowControlSegments one, const FlowControlSegments& other) { return one += other; };

    // The client: its SYNs, and the server's SYN-ACKs that came back to a
    // session still open, sent by a server that had not stopped. The closing
    // exchange: the client's FIN, the server's as that one reached it, and the
    // client's last ACK as the server's FIN came back.
    if (view != FlowView::Server) {
        const FlowControlSegments returned = closings(std::min(now, gone + oneWay), 2 * oneWay);
        control.clientSent = both(both(handshakes(clientAt, 0), closings(now, 0)), returned);
        control.clientReceived = both(handshakes(std::min({now, closesAt, gone + oneWay}), 2 * oneWay), returned);
    }
    // The server: the SYNs that reached it, each answered at once (cut by the
    // total, none whose answer would reach the client after it closed), the
    // client's FINs, each answered at once, and the last ACKs.
    if (view != FlowView::Client) {
        const FlowControlSegments syns = handshakes(std::min(now, gone), oneWay);
        const FlowControlSegments fins = closings(std::min(now, gone), oneWay);
        const Wide answersUntil = closes.cut ? closesAt - oneWay : kNever;
        control.serverReceived = both(both(syns, fins), closings(std::min(now, gone), 3 * oneWay));
        control.serverSent = both(handshakes(std::min({now, gone, answersUntil}), oneWay), fins);
    }
    return control;
}

} // namespace sim
