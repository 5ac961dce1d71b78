#pragma once
// Allocation of the vector core and the font atlas, with the budget hook the
// creation tests use to fail each allocation in turn.

#include <cstddef>

namespace krd {

void* krdMalloc(size_t size);
void* krdCalloc(size_t count, size_t size);
void* krdRealloc(void* ptr, size_t size);
void krdFree(void* ptr);

}  // namespace krd
