// Counting the allocations a test program makes (malloc and its kin, and
// operator new, which goes through them), for tests that show that a path
// allocates nothing. Link tests/support/AllocationCounter.cpp into the
// program (tests/CMakeLists.txt does it for the programs that need it).
//
// In a normal build the C library's allocation entry points are replaced by
// counting ones that pass every call on to the C library's own allocator.
// AddressSanitizer owns those entry points itself; under it the counter is
// its allocation hook instead, so the same tests run in the sanitizer build.
#pragma once

#include <cstddef>

namespace velorin::testsupport {

// Allocations by every thread since the program started.
long allocationCalls();

// Allocations made by the calling thread while its counting is switched on.
void countThisThread(bool on);
long countedThreadAllocations();
void resetCountedThreadAllocations();

// From now on the calling thread's aligned allocations (posix_memalign) of
// exactly `size` bytes fail; 0 ends it. False, and nothing fails, where the
// sanitizer owns the allocator.
bool failAlignedAllocationsOfSize(size_t size);

}  // namespace velorin::testsupport
