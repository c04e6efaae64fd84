#include "rpc/TimerTickListener.h"

#include <algorithm>

namespace Korbalux::RPC {

void TimerTickListenerSet::add(TimerTickListener& listener)
{
    if (!contains(listener)) {
        listeners_.push_back(&listener);
    }
}

void TimerTickListenerSet::remove(TimerTickListener& listener) { std::erase(listeners_, &listener); }

bool TimerTickListenerSet::contains(const TimerTickListener& listener) const { return containsAddress(&listener); }

bool TimerTickListenerSet::containsAddress(const TimerTickListener* listener) const
{
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void TimerTickListenerSet::tickAll()
{
    // A listener may change the set while it runs; the copy keeps the walk valid and
    // the membership test keeps a listener that was just removed (and perhaps
    // destroyed) from being called.
    const std::vector<TimerTickListener*> snapshot = listeners_;
    for (TimerTickListener* listener : snapshot) {
        if (containsAddress(listener)) {
            listener->timerTick();
        }
    }
}

} // namespace Korbalux::RPC
