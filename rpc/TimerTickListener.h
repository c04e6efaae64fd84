#pragma once

// The periodic tick of the RPC server, delivered on its loop thread.

#include <vector>

namespace Korbalux::RPC {

class TimerTickListener {
public:
    virtual void timerTick() = 0;

protected:
    // Listeners are owned by whoever registers them, never through this interface.
    ~TimerTickListener() = default;
};

// The listeners of one tick source, ticked in the order they were added.
//
// Does not own the listeners: a listener must stay alive while it is in the set.
// A listener may add or remove listeners (itself included) while being ticked; one
// removed during a tick is not ticked later in that tick, one added is ticked from
// the next tick on. Not thread-safe: the server uses it on its loop thread only.
class TimerTickListenerSet {
public:
    // Adding a listener that is already in the set keeps one entry.
    void add(TimerTickListener& listener);
    // Removing an absent listener does nothing.
    void remove(TimerTickListener& listener);
    bool contains(const TimerTickListener& listener) const;
    bool empty() const { return listeners_.empty(); }

    // Whatever a listener throws leaves this call; the listeners after it are then
    // not ticked.
    void tickAll();

private:
    // Compares addresses only, so it may be asked about a listener already destroyed.
    bool containsAddress(const TimerTickListener* listener) const;

    std::vector<TimerTickListener*> listeners_;
};

} // namespace Korbalux::RPC
