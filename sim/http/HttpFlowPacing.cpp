#include "sim/http/HttpFlowPacing.h"

namespace sim {

using traffic::Clamp;
using traffic::Wide;

void RepaceFlowGroup(FlowGroupPace& pace, const FlowSessionShape& shape, long long oneWayNs, const FlowCohort& cohort,
                     long long atNs, long long paceNs)
{
    const Wide oneWay = oneWayNs;
    const FlowSlot slot(shape, pace, oneWayNs);
    const Wide elapsed = Wide(atNs) - cohort.startNs;
    // What is on the wire now: the heads as they leave, the body's segment
    // that arrives a one-way trip later. Each from where the last change found
    // them: a slot that moved by less than a segment since costs no count.
    const FlowSlotProgress leaving = slot.at(elapsed, cohort.cap);
    const FlowSlotProgress arriving = slot.at(elapsed + oneWay, cohort.cap);
    const Wide bodyNs = arriving.bodyNs;
    if (leaving.started == 0) {
        pace.heads.paceFrom(0, paceNs);
    } else if (leaving.started > leaving.completed) {
        const long long session = leaving.started - 1;
        const HeadTimes times = pace.heads.of(session);
        const Wide into = elapsed - slot.sessionStart(session) - 2 * oneWay;
        // A head on the wire keeps the part of it that went out; the rest
        // goes at the new pace.
        const auto rest = [](Wide sent, long long was, long long now) {
            return Clamp(sent + ((Wide(was) - sent) * now + was - 1) / was);
        };
        const long long request = pace.heads.requestNsAt(paceNs);
        const long long answer = pace.heads.answerNsAt(paceNs);
        if (into < 0) {
            pace.heads.paceFrom(session, paceNs);
        } else if (into < times.requestNs) {
            pace.heads.paceFrom(session + 1, paceNs, HeadTimes{rest(into, times.requestNs, request), answer});
        } else if (into < Wide(times.requestNs) + oneWay) {
            pace.heads.paceFrom(session + 1, paceNs, HeadTimes{times.requestNs, answer});
        } else if (into < Wide(times.requestNs) + oneWay + times.answerNs) {
            const Wide sent = into - times.requestNs - oneWay;
            pace.heads.paceFrom(session + 1, paceNs, HeadTimes{times.requestNs, rest(sent, times.answerNs, answer)});
        } else {
            pace.heads.paceFrom(session + 1, paceNs);
        }
    }
    pace.stream.paceFrom(bodyNs, paceNs, &arriving.carried, arriving.carried.uses == 0 ? pace.firstLost : -1);
    // What went stays: the next reading starts from here.
    pace.leaving = {elapsed, cohort.cap, leaving};
    pace.arriving = {elapsed + oneWay, cohort.cap, arriving};
}

} // namespace sim
