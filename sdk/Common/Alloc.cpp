#include "Common/Alloc.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> g_budget{-1};
std::atomic<long> g_live{0};

// Takes one allocation from the budget; false once it is spent.
bool TakeFromBudget() {
    long left = g_budget.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (g_budget.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

}  // namespace

void* Sdk_Calloc(size_t bytes) {
    if (!TakeFromBudget()) return nullptr;
    void* block = std::calloc(1, bytes != 0 ? bytes : 1);
    if (block != nullptr) ++g_live;
    return block;
}

void Sdk_Free(void* block) {
    if (block == nullptr) return;
    --g_live;
    std::free(block);
}

void Sdk_SetAllocBudget(long budget) { g_budget = budget < 0 ? -1 : budget; }

long Sdk_LiveAllocations() { return g_live.load(); }
