#pragma once
// Allocation of the vector core, the font atlas and the RHI back end, with the
// one budget hook (setAllocBudget) the tests use to fail each allocation in turn.

#include <climits>
#include <cstddef>
#include <cstdint>

namespace krd {

void* krdMalloc(size_t size);
void* krdCalloc(size_t count, size_t size);
void* krdRealloc(void* ptr, size_t size);
void krdFree(void* ptr);

// The one place where the renderer's arrays grow: when `need` items do not fit
// in `capacity`, the block is reallocated to `grown` items (the caller's growth
// rule). False, with the array unchanged, when refused or too large.
template <typename T>
bool krdGrow(T*& data, int& capacity, int64_t need, int64_t grown) {
    if (need <= capacity) return true;
    if (grown < need || grown > INT_MAX / int64_t(sizeof(T))) return false;
    T* p = static_cast<T*>(krdRealloc(data, size_t(grown) * sizeof(T)));
    if (!p) return false;
    data = p;
    capacity = int(grown);
    return true;
}

}  // namespace krd
