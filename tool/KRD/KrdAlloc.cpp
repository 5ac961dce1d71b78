/*
 * Forwards to the C heap behind a countdown: a negative budget never refuses, a positive one drops
 * by one per allocation, and at zero krdMalloc, krdCalloc and krdRealloc return null.
 */
#include "KRD/KrdAlloc.h"

#include <atomic>
#include <cstdlib>

#include "KRD/VectorContext.h"

namespace krd {

namespace {
std::atomic<long> g_allocBudget{-1};

bool takeBudget() {
    long b = g_allocBudget.load(std::memory_order_relaxed);
    if (b < 0) return true;
    if (b == 0) return false;
    g_allocBudget.store(b - 1, std::memory_order_relaxed);
    return true;
}
}  // namespace

void setAllocBudget(long budget) { g_allocBudget.store(budget); }

void* krdMalloc(size_t size) { return takeBudget() ? std::malloc(size) : nullptr; }

void* krdCalloc(size_t count, size_t size) { return takeBudget() ? std::calloc(count, size) : nullptr; }

// A refusal leaves the old block allocated and unchanged.
void* krdRealloc(void* ptr, size_t size) { return takeBudget() ? std::realloc(ptr, size) : nullptr; }

void krdFree(void* ptr) { std::free(ptr); }

}  // namespace krd
