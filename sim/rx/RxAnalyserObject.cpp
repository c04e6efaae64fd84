/*
 * Connects an analyser to its port's arrivals for its whole lifetime, passing each one to the
 * watcher, then the filter, then the derived class's counting.
 */
#include "sim/rx/RxAnalyserObject.h"

#include <utility>

#include "sim/traffic/TrafficEngine.h"

namespace sim {

RxAnalyserObject::RxAnalyserObject(TrafficEngine& engine, Korbalux::RPC::RemoteId port)
    : port(std::move(port)), engine_(engine)
{
    // The parameter port has been moved from and hides the member, hence this->port.
    subscription_ = engine_.subscribeArrivals(this->port, [this](const Arrival& arrival) { arrived(arrival); });
}

RxAnalyserObject::~RxAnalyserObject() { engine_.unsubscribeArrivals(subscription_); }

void RxAnalyserObject::setFilter(const std::string& text)
{
    PacketFilter compiled(text);
    filter_ = std::move(compiled);
    // Remembered verdicts came from the old filter.
    verdicts_.forget();
}

void RxAnalyserObject::clear()
{
    if (clearWatcher_) {
        clearWatcher_();
    }
    clearCounters();
}

void RxAnalyserObject::arrived(const Arrival& arrival)
{
    if (watcher_) {
        watcher_(arrival.arrivalNs);
    }
    if (verdicts_.passes(filter_, arrival)) {
        onArrival(arrival);
    }
}

} // namespace sim
