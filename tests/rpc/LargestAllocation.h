#pragma once

// The largest single heap allocation made through operator new by any thread of
// the test program since the last reset. For tests proving that a peer cannot
// make this process allocate what it merely claims to send. Thread-safe.

#include <cstddef>

namespace Korbalux::RPC::Testing {

void ResetLargestAllocation();
std::size_t LargestAllocationBytes();

}  // namespace Korbalux::RPC::Testing
