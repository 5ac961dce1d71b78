// The scan behind Alg_FrameExtremes, written once and compiled per instruction
// set (FrameExtremes.cpp for SSE2, FrameExtremesAvx2.cpp, FrameExtremesAvx512.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Alg/Filter/FrameExtremes.h"

namespace {

// Position of the first sample equal to v in row; v is in the row.
inline uint32_t FirstOf(const int16_t* row, int32_t v) {
    uint32_t x = 0;
    while (row[x] != v) ++x;
    return x;
}

inline void ScanExtremes(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out) {
    int32_t mn = temps[0], mx = temps[0];
    uint32_t minRow = 0, maxRow = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const int16_t* row = temps + size_t(y) * width;
        int16_t lo = row[0], hi = row[0];
        for (uint32_t x = 0; x < width; ++x) {
            lo = row[x] < lo ? row[x] : lo;
            hi = row[x] > hi ? row[x] : hi;
        }
        // The first row that holds an extreme keeps it.
        if (lo < mn) {
            mn = lo;
            minRow = y;
        }
        if (hi > mx) {
            mx = hi;
            maxRow = y;
        }
    }
    out->min = mn;
    out->max = mx;
    out->minY = minRow;
    out->maxY = maxRow;
    out->minX = FirstOf(temps + size_t(minRow) * width, mn);
    out->maxX = FirstOf(temps + size_t(maxRow) * width, mx);
}

}  // namespace
