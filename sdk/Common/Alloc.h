// The one allocation seam of the SDK's creators. A test gives it a budget of
// allocations that still succeed, and sees each creator refuse cleanly once the
// budget is spent, with nothing left allocated.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

// Zero-filled memory of at least one byte, or null (budget spent, or no memory).
void* Sdk_Calloc(size_t bytes);
// n rounded up to a multiple of 64: where each part of a block made of several starts.
template <class T>
constexpr T Sdk_Align64(T n) {
    return (n + 63) & ~T(63);
}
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

// An object constructed in Sdk_Calloc memory, and its destruction. Null when
// the block or anything its construction allocates is refused.
template <typename T>
T* Sdk_New() {
    static_assert(alignof(T) <= alignof(std::max_align_t), "Sdk_Calloc aligns to max_align_t");
    void* block = Sdk_Calloc(sizeof(T));
    if (block == nullptr) return nullptr;
    try {
        return new (block) T();
    } catch (const std::bad_alloc&) {
        Sdk_Free(block);
        return nullptr;
    }
}
template <typename T>
void Sdk_Delete(T* object) {
    if (object == nullptr) return;
    object->~T();
    Sdk_Free(object);
}

// The release of an object that is one block from Sdk_Calloc: frees it and
// clears the caller's pointer; a null pointer or null object is ignored.
template <typename T>
void Sdk_FreeObject(T** object) {
    if (object == nullptr || *object == nullptr) return;
    Sdk_Free(*object);
    *object = nullptr;
}

// Containers whose storage comes from Sdk_Calloc; a refusal throws std::bad_alloc.
template <typename T>
struct SdkAllocator {
    using value_type = T;
    SdkAllocator() = default;
    template <typename U>
    SdkAllocator(const SdkAllocator<U>&) {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "Sdk_Calloc aligns to max_align_t");
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        void* block = Sdk_Calloc(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { Sdk_Free(p); }
    template <typename U>
    bool operator==(const SdkAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const SdkAllocator<U>&) const { return false; }
};
template <typename T>
using SdkVector = std::vector<T, SdkAllocator<T>>;
using SdkString = std::basic_string<char, std::char_traits<char>, SdkAllocator<char>>;
