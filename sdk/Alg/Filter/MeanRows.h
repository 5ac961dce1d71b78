// The box mean's loops, written once and compiled per instruction set (Mean.cpp for
// SSE2, MeanAvx2.cpp with -mavx2).
// The loops have internal linkage, so each kernel file keeps its own copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"

namespace {

constexpr int kMaxRadius = 64;
constexpr int kPad = kMaxRadius + 1;  // index-table margin: the window plus the running step

}  // namespace

struct AlgMeanObject {
    uint8_t* buffer;
    size_t bufferBytes;
    int width, height, r;
    int32_t area;
    float inverse;         // 1 / area, for the quotient's estimate
    int ringRows;          // row sums kept: every row of a short frame, else 2r + 2
    int32_t* colIdx;       // width + 2 * kPad: mirrored column
    int32_t* rowIdx;       // height + 2 * kPad: mirrored row
    int32_t* ringRow;      // ringRows: the frame row each ring slot holds, -1 for none
    int32_t* acc;          // width: running column sums
    int32_t* ring;         // ringRows x width row sums
    int32_t* pad;          // width + 2r: one source row with its mirrored borders
    int32_t* part;         // width + 2r: partial sums of the window sums
};

namespace {

// The row sums of frame row y, summed now unless the ring holds them.
FILT_INLINE const int32_t* RingRow(const AlgMeanObject* o, const int16_t* src, int y, SimdLevel level) {
    const int slot = y % o->ringRows;
    int32_t* d = o->ring + size_t(slot) * o->width;
    if (o->ringRow[slot] != y) {
        filt::PadRow(src + size_t(y) * o->width, o->width, o->r, o->colIdx + kPad, o->pad);
        filt::RowSums(level, o->pad, o->width, o->r, o->part, d);
        o->ringRow[slot] = y;
    }
    return d;
}

// Writes one output row from the column sums and moves the sums one row down.
// The quotient is estimated in float (off by at most one for sums below 2^30)
// and corrected by the remainder, which makes it exact.
FILT_INLINE void OutputRow(int32_t* __restrict acc, const int32_t* __restrict in, const int32_t* __restrict gone,
                           int16_t* __restrict d, int w, int32_t area, float inverse) {
    for (int x = 0; x < w; ++x) {
        const int32_t s = acc[x];
        const int32_t m = s < 0 ? -s : s;
        int32_t q = int32_t(float(m) * inverse);
        const int32_t rem = m - q * area;
        q += (rem >= area) - (rem < 0);
        d[x] = int16_t(s < 0 ? -q : q);
        acc[x] = s + in[x] - gone[x];
    }
}

FILT_INLINE void MeanBody(const AlgMeanObject* o, const int16_t* src, int16_t* dst, SimdLevel level) {
    const int w = o->width, h = o->height, r = o->r;
    const int32_t* row = o->rowIdx + kPad;
    for (int k = 0; k < o->ringRows; ++k) o->ringRow[k] = -1;
    int32_t* acc = o->acc;
    std::memset(acc, 0, size_t(w) * sizeof *acc);
    for (int t = -r; t <= r; ++t) filt::AddRow(acc, RingRow(o, src, row[t], level), w, [](int32_t v) { return v; });
    for (int y = 0; y < h; ++y) {
        // The two rows never share a ring slot; both are summed before the
        // output row is written, and in place the source row y + r + 1 is still intact.
        const int32_t* gone = RingRow(o, src, row[y - r], level);
        const int32_t* in = RingRow(o, src, row[y + r + 1], level);
        OutputRow(acc, in, gone, dst + size_t(y) * w, w, o->area, o->inverse);
    }
}

}  // namespace

// The forms of each level.
void Mean_RunSse2(const AlgMeanObject* o, const int16_t* src, int16_t* dst);
void Mean_RunAvx2(const AlgMeanObject* o, const int16_t* src, int16_t* dst);
