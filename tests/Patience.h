#pragma once

// How long a test waits for something a working system does by itself (a reply,
// a closed connection, a started program) before it calls the wait a hang. Load
// may make a test slow but must never fail it, so this is far above what even
// the heaviest wait takes on a loaded machine; only a failing test reaches it.
// It stays below the time CTest gives each test (tests/CMakeLists.txt), so that a
// hang still fails with the test's own message instead of being killed.

#include <chrono>

namespace BurstmillTesting {

inline constexpr std::chrono::seconds kPatience{300};

// The same in the whole seconds a client's connect limit takes, for tests whose
// subject is not that limit.
inline constexpr int kPatienceSeconds = static_cast<int>(kPatience.count());

} // namespace BurstmillTesting
