#pragma once

// What the client tests against a scripted peer set up alike: the peer kit
// (tests/rpc/ClientTestPeer.h) and the tests' patience under the names the
// tests use, and an interruption check installed for one scope. A test file
// takes them with `using namespace Testing;` in its own unnamed namespace.

#include "rpc/ReplyWait.h"
#include "tests/Patience.h"
#include "tests/rpc/ClientTestPeer.h"

namespace Korbalux::RPC::Testing {

using BurstmillTesting::kPatience;
using BurstmillTesting::kPatienceSeconds;

// Installs `check` as the process's interruption check for the scope; none is
// installed outside it. One at a time: the check is process-wide.
class ScopedInterruptionCheck {
public:
    explicit ScopedInterruptionCheck(InterruptionCheck check) { SetInterruptionCheck(check); }
    ~ScopedInterruptionCheck() { SetInterruptionCheck(nullptr); }
    ScopedInterruptionCheck(const ScopedInterruptionCheck&) = delete;
    ScopedInterruptionCheck& operator=(const ScopedInterruptionCheck&) = delete;
};

} // namespace Korbalux::RPC::Testing
