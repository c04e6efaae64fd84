#pragma once

// The largest single heap allocation made through operator new by any thread of
// the test program since the last reset, the bytes held now and the blocks
// allocated so far. For tests proving that a peer cannot make this process
// allocate what it merely claims to send, that what a reply needed is handed
// back, and that a reply refused for its size made nothing of its members.
// Thread-safe.

#include <cstddef>

namespace Korbalux::RPC::Testing {

void ResetLargestAllocation();
std::size_t LargestAllocationBytes();

// Bytes allocated through operator new by any thread and not yet deleted, as
// malloc sized the blocks. Compare two readings; the value itself includes
// whatever the program held before.
long long LiveAllocationBytes();

// Blocks allocated through operator new by any thread since the program
// started. Compare two readings: the work an operation did on the heap.
std::size_t AllocationCount();

} // namespace Korbalux::RPC::Testing
