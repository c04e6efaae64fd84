#pragma once

// Runs an io_context the way both ends of a connection want it run: after each
// burst of work the thread keeps polling for a while (within `spin`), since a
// caller's next request or the reply to the request just sent is usually
// microseconds away, and picking it up awake saves the wake-up through the
// kernel on both sides. Once the window passes without work it sleeps in the
// loop until there is some, so an idle thread costs nothing. Returns when the
// loop is stopped; a handler's exception propagates to the caller.

#include <boost/asio/io_context.hpp>

#include "rpc/SpinWindow.h"

namespace Korbalux::RPC {

inline void RunPolling(boost::asio::io_context& loop, SpinWindow& spin)
{
    while (!loop.stopped()) {
        if (loop.poll() > 0) {
            continue;
        }
        if (spin.poll([&loop] { return loop.poll() > 0 || loop.stopped(); })) {
            continue;
        }
        loop.run_one();
    }
}

} // namespace Korbalux::RPC
