#pragma once
// Test-only: what the process holds on the heap through operator new, counted by the test
// binary's own replacement of it (counted_heap_test.cpp), so the count holds under ASan too.
#include <cstddef>

namespace library_client::testing::heap {

// Bytes held now, the most held since the last `reset`, and the largest block asked for since.
std::size_t held();
std::size_t peak();
std::size_t largest();
// Starts a measurement: the peak from what is held now, no largest block yet.
void reset();

}  // namespace library_client::testing::heap
