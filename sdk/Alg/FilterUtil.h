// Pieces shared by the frame filters: border indices, reciprocal tables,
// saturation and the work-buffer allocation that tests can make fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filt {

// Mirrors i into 0..size-1 with the edge pixel repeated (-1 -> 0, size -> size - 1);
// an index that one reflection leaves outside is clamped to the nearer edge.
inline int MirrorIndex(int i, int size) {
    if (i < 0) i = -i - 1;
    if (i >= size) i = 2 * size - i - 1;
    if (i < 0) i = 0;
    if (i >= size) i = size - 1;
    return i;
}

// table[k] = MirrorIndex(k - pad, size) * stride for k in 0..size + 2 * pad - 1.
void FillMirrorTable(int32_t* table, int size, int pad, int32_t stride);

// table[j] = floor(j * 2^20 / (1024 * j + bias)) for j in 0..count-1 (bias > 0).
// The values rise from 0 to at most 1023, so the table is filled range by range
// from the first index of each value.
void FillReciprocal(uint16_t* table, size_t count, int64_t bias);

inline int16_t Saturate16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
inline int16_t Saturate16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Hot loops are built twice, for SSE2 and for AVX2: the body is an always-inline
// function called from a plain wrapper and from one marked FILT_AVX2; the AVX2
// one runs when Simd_Level() allows AVX2 and tests have not turned it off.
#define FILT_INLINE inline __attribute__((always_inline))
#define FILT_AVX2 __attribute__((target("avx2")))
bool UseAvx2();
// Tests: false runs the SSE2 builds even where AVX2 is present.
void AllowAvx2(bool allowed);

// Zero-filled work memory; null on failure. Release with std::free.
void* Calloc(size_t bytes);
// Tests: the next `budget` allocations succeed, later ones fail; -1 lifts the limit.
void SetAllocBudget(long budget);

}  // namespace filt
