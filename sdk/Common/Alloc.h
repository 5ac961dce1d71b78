// The one allocation seam of the SDK's creators (receiver, frame rings and queue,
// stretch, detail enhancement, measurement engine). A test gives it a budget of
// allocations that still succeed, and sees each creator refuse cleanly once the
// budget is spent, with nothing left allocated.
#pragma once

#include <cstddef>
#include <new>

// Zero-filled memory of at least one byte, or null (budget spent, or no memory).
void* Sdk_Calloc(size_t bytes);
// Frees what Sdk_Calloc returned; null is ignored.
void Sdk_Free(void* block);
// Zero-filled memory for a large block that is filled a piece at a time (a
// frame ring), or null as above; one allocation of the seam, freed with
// Sdk_FreeLarge. Blocks of several MiB are placed on 2 MiB boundaries and
// advised for transparent huge pages, so that their first filling takes a
// page fault per 2 MiB rather than per 4 KiB (faults of many threads queue
// on the process's memory map); nothing is touched here. Not so under
// AddressSanitizer, where a block ends where its allocation ends.
void* Sdk_CallocLarge(size_t bytes);
// Frees what Sdk_CallocLarge returned; null is ignored.
void Sdk_FreeLarge(void* block);
// Allocations that still succeed from now on; -1 (the default) for no limit.
void Sdk_SetAllocBudget(long budget);
// Blocks taken from Sdk_Calloc and not yet freed.
long Sdk_LiveAllocations();

// An object constructed in Sdk_Calloc memory, and its destruction.
template <typename T>
T* Sdk_New() {
    static_assert(alignof(T) <= alignof(std::max_align_t), "Sdk_Calloc aligns to max_align_t");
    void* block = Sdk_Calloc(sizeof(T));
    return block != nullptr ? new (block) T() : nullptr;
}
template <typename T>
void Sdk_Delete(T* object) {
    if (object == nullptr) return;
    object->~T();
    Sdk_Free(object);
}
