#pragma once

// The largest single heap allocation made through operator new by any thread of
// the test program since the last reset, and the bytes held now. For tests
// proving that a peer cannot make this process allocate what it merely claims
// to send, and that what a reply needed is handed back. Thread-safe.

#include <cstddef>

namespace Korbalux::RPC::Testing {

void ResetLargestAllocation();
std::size_t LargestAllocationBytes();

// Bytes allocated through operator new by any thread and not yet deleted, as
// malloc sized the blocks. Compare two readings; the value itself includes
// whatever the program held before.
long long LiveAllocationBytes();

} // namespace Korbalux::RPC::Testing
