#include "Common/Alloc.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> g_budget{-1};
std::atomic<long> g_live{0};

#if defined(__SANITIZE_ADDRESS__)
#define THALOX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define THALOX_ASAN 1
#endif
#endif
#ifdef THALOX_ASAN
// A large block is exactly its allocation, so that the sanitizer catches a
// write past its end.
constexpr bool kHugePlacement = false;
#else
constexpr bool kHugePlacement = true;
#endif

constexpr size_t kHugePage = size_t(2) << 20;
// Below this a block keeps its small pages: the huge pages at its ends would
// be mostly waste.
constexpr size_t kHugeBlockMin = 4 * kHugePage;
// Room in front of a large block's start for the allocation it lies in.
constexpr size_t kLargeLead = alignof(std::max_align_t);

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

void* Sdk_CallocLarge(size_t bytes) {
    const bool huge = kHugePlacement && bytes >= kHugeBlockMin;
    const size_t span = huge ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
    if (span < bytes || span > SIZE_MAX - kLargeLead - kHugePage) return nullptr;
    auto* base = static_cast<uint8_t*>(Sdk_Calloc(span + kLargeLead + (huge ? kHugePage : 0)));
    if (!base) return nullptr;
    uint8_t* block = base + kLargeLead;
    if (huge) {
        block += (kHugePage - reinterpret_cast<uintptr_t>(block) % kHugePage) % kHugePage;
        // Only advice: without huge pages the block works the same.
        madvise(block, span, MADV_HUGEPAGE);
    }
    memcpy(block - sizeof base, &base, sizeof base);
    return block;
}

void Sdk_FreeLarge(void* block) {
    if (block == nullptr) return;
    void* base;
    memcpy(&base, static_cast<uint8_t*>(block) - sizeof base, sizeof base);
    Sdk_Free(base);
}

void Sdk_SetAllocBudget(long budget) { g_budget = budget < 0 ? -1 : budget; }

long Sdk_LiveAllocations() { return g_live.load(); }
