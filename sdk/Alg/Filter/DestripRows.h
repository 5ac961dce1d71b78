// The destriping filter's loops, written once and compiled per instruction set (Destrip.cpp for
// SSE2, DestripAvx2.cpp with -mavx2, DestripAvx512.cpp with AVX-512).
// The loops have internal linkage, so each kernel file keeps its own copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"
#include "ThaloxSDK.h"

namespace {

constexpr int kMaxRadius = 16;
constexpr int kPad = kMaxRadius + 1;  // index-table margin: the window plus the running step
constexpr double kRecipLast = double((1 << 24) - 1);

}  // namespace

struct IRDestripObject {
    DestripInfoStruct applied;
    uint8_t* buffer;
    size_t bufferBytes;
    int width;
    int height;
    int r0, L0;
    int r1, L1;
    int stepShift;  // the row step k is 1 << stepShift
    int kept;       // rows of the detail and estimate planes
    int subT;
    int counter;
    double bias;    // L0^2 s0_regular^2
    double invDen, epsDen;  // 1 / (1024 L0^2) and half of it, for the smoothing's quotient
    double invL1, epsL1;    // 1 / L1 and half of it
    // Views into the buffer; padded rows hold width + 2 * r0 entries.
    int32_t* pad1;      // padded row: x, then a
    double* pad2;       // padded row: x^2, then (1024 - a) * S1
    int32_t* part1;    // partial sums of the window sums
    double* part2;
    int32_t* s1;        // window sums of pad1
    double* s2;         // window sums of pad2
    int32_t* colSum;    // one row: running column sums
    int32_t* colIdx;    // width + 2 * kPad: mirrored column index
    int32_t* rowOff;    // kept + 2 * kPad: mirrored kept-row offset
    int16_t* detail;    // kept x width
    int16_t* estimate;  // kept x width
};

namespace {

// Detail of one row: x minus its guided-filter smoothing over L0 pixels. The
// window sums S1 (of x) and S2 (of x^2) give the slope
// a = floor(2^20 j / (1024 j + bias)) with j = min((L0 S2 - S1^2) >> 10, 2^24 - 1)
// and d = (1024 - a) S1; their window sums give the smoothing
// (L0 x sum a + sum d) / (1024 L0^2), truncated. All steps are integers below
// 2^53 in double, so they are exact; the slope's quotient is corrected to the
// integer one and the smoothing (below 2^17 in magnitude) truncates exactly.
FILT_INLINE void RowDetail(const IRDestripObject* o, const int16_t* __restrict src, int16_t* __restrict out,
                           SimdLevel level) {
    const int w = o->width, r = o->r0;
    const int32_t* col = o->colIdx + kPad;
    int32_t* __restrict p1 = o->pad1;
    double* __restrict p2 = o->pad2;
    int32_t* __restrict s1 = o->s1;
    double* __restrict s2 = o->s2;
    filt::PadRow(src, w, r, col, p1);
    for (int k = 0; k < w + 2 * r; ++k) p2[k] = double(p1[k]) * double(p1[k]);
    filt::RowSums(level, p1, w, r, o->part1, s1);
    filt::RowSums(level, p2, w, r, o->part2, s2);
    const double L0 = o->L0, bias = o->bias;
    int32_t* __restrict a = p1 + r;
    double* __restrict d = p2 + r;
    // Two loops: a clamp before a division keeps the compiler from vectorizing.
    for (int x = 0; x < w; ++x) {
        const double m = s1[x];
        a[x] = int32_t(std::min((L0 * s2[x] - m * m) * (1.0 / 1024), kRecipLast));
    }
    for (int x = 0; x < w; ++x) {
        const int32_t slope = filt::Reciprocal(double(a[x]), bias);
        a[x] = slope;
        d[x] = double(1024 - slope) * double(s1[x]);
    }
    filt::MirrorMargins(p1, w, r, col);
    filt::MirrorMargins(p2, w, r, col);
    filt::RowSums(level, p1, w, r, o->part1, s1);
    filt::RowSums(level, p2, w, r, o->part2, s2);
    const double inv = o->invDen, eps = o->epsDen;
    for (int x = 0; x < w; ++x) {
        const int32_t v = src[x];
        const int32_t smoothed = filt::TruncDiv(double(s1[x]) * (L0 * double(v)) + s2[x], inv, eps);
        out[x] = filt::Saturate16(v - smoothed);
    }
}

// Subtracts estimate row i from the frame rows it stands for.
FILT_INLINE void ApplyRow(const IRDestripObject* o, int i, int16_t* frame) {
    const size_t w = size_t(o->width);
    const int16_t* __restrict e = o->estimate + size_t(i) * w;
    for (int g = 0; g < 1 << o->stepShift; ++g) {
        int16_t* __restrict p = frame + ((size_t(i) << o->stepShift) + size_t(g)) * w;
        for (size_t x = 0; x < w; ++x) p[x] = filt::Saturate16(int32_t(p[x]) - int32_t(e[x]));
    }
}

// Column means of the detail plane over L1 kept rows (mirrored at the kept-row
// count), truncated toward zero (exact: the sums stay below 2^21); each row of
// them is applied as soon as it is made.
FILT_INLINE void ColumnMean(const IRDestripObject* o, int16_t* frame) {
    const int w = o->width, r = o->r1;
    const int32_t* row = o->rowOff + kPad;
    int32_t* __restrict sum = o->colSum;
    const auto same = [](int16_t v) { return int32_t(v); };
    std::memset(sum, 0, size_t(w) * sizeof *sum);
    for (int t = -r; t <= r; ++t) filt::AddRow(sum, o->detail + row[t], w, same);
    const double inv = o->invL1, eps = o->epsL1;
    for (int i = 0; i < o->kept; ++i) {
        int16_t* __restrict e = o->estimate + size_t(i) * w;
        for (int x = 0; x < w; ++x) e[x] = int16_t(filt::TruncDiv(double(sum[x]), inv, eps));
        filt::SlideRow(sum, o->detail + row[i + r + 1], o->detail + row[i - r], w, same);
        ApplyRow(o, i, frame);
    }
}

FILT_INLINE void Run(IRDestripObject* o, int16_t* frame, bool renew, SimdLevel level) {
    if (!renew) {
        for (int i = 0; i < o->kept; ++i) ApplyRow(o, i, frame);
        return;
    }
    for (int i = 0; i < o->kept; ++i)
        RowDetail(o, frame + (size_t(i) << o->stepShift) * size_t(o->width), o->detail + size_t(i) * o->width, level);
    ColumnMean(o, frame);
}

}  // namespace

// The forms of each level.
void Destrip_RunSse2(IRDestripObject* o, int16_t* frame, bool renew);
void Destrip_RunAvx2(IRDestripObject* o, int16_t* frame, bool renew);
void Destrip_RunAvx512(IRDestripObject* o, int16_t* frame, bool renew);
