// The 3 x 3 median's loops, written once and compiled per instruction set (Median.cpp for
// SSE2, MedianAvx2.cpp with -mavx2).
// The loops have internal linkage, so each kernel file keeps its own copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Alg/Filter/FilterUtil.h"

namespace {

FILT_INLINE int16_t Min(int16_t a, int16_t b) { return a < b ? a : b; }
FILT_INLINE int16_t Max(int16_t a, int16_t b) { return a < b ? b : a; }
// Orders a and b, then limits c to that range: for 5, 9, 2 the inner results are 5 and min(9, 2) =
// 2, and the larger, 5, is the median.
FILT_INLINE int16_t Med3(int16_t a, int16_t b, int16_t c) { return Max(Min(a, b), Min(Max(a, b), c)); }

// Sorts each column's three values with three compare steps and no branches. For 7, 3, 5: t = 3, u
// = 7, v = 5, so lo, mid and hi become 3, 5 and 7.
FILT_INLINE void SortColumnsBody(const int16_t* __restrict a, const int16_t* __restrict b, const int16_t* __restrict c,
                 int16_t* __restrict lo, int16_t* __restrict mid, int16_t* __restrict hi, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        const int16_t t = Min(a[x], b[x]), u = Max(a[x], b[x]);
        const int16_t v = Min(u, c[x]);
        hi[x] = Max(u, c[x]);
        lo[x] = Min(t, v);
        mid[x] = Max(t, v);
    }
}

// Reads up to index n + 1 of the sorted rows, so they must hold n + 2 values.
FILT_INLINE void MedianRowBody(const int16_t* __restrict lo, const int16_t* __restrict mid, const int16_t* __restrict hi,
               int16_t* __restrict out, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        const int16_t l = Max(Max(lo[x], lo[x + 1]), lo[x + 2]);
        const int16_t m = Med3(mid[x], mid[x + 1], mid[x + 2]);
        const int16_t g = Min(Min(hi[x], hi[x + 1]), hi[x + 2]);
        out[x] = Med3(l, m, g);
    }
}

// Output row y comes from padded rows y to y + 2, whose middle row is frame row y because of the
// one-row border. Pixels are read only from padded, so frame can be overwritten as the loop goes.
FILT_INLINE void Median3x3Body(const int16_t* padded, int16_t* frame, int16_t* lo, int16_t* mid, int16_t* hi,
                               int w, int h) {
    const size_t pw = size_t(w) + 2;
    for (int y = 0; y < h; ++y) {
        const int16_t* a = padded + size_t(y) * pw;
        SortColumnsBody(a, a + pw, a + 2 * pw, lo, mid, hi, pw);
        MedianRowBody(lo, mid, hi, frame + size_t(y) * w, size_t(w));
    }
}

}  // namespace

// The forms of each level.
void Median3x3Sse2(const int16_t* padded, int16_t* frame, int16_t* lo, int16_t* mid, int16_t* hi, int w, int h);
void Median3x3Avx2(const int16_t* padded, int16_t* frame, int16_t* lo, int16_t* mid, int16_t* hi, int w, int h);
