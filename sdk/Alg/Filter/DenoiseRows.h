// The denoising filter's loops, written once and compiled per instruction set (Denoise.cpp for
// SSE2, DenoiseAvx2.cpp with -mavx2, DenoiseAvx512.cpp with AVX-512).
// The loops have internal linkage, so each kernel file keeps its own copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Alg/Filter/FilterUtil.h"
#include "ThaloxSDK.h"

namespace {

constexpr int kMaxRadius = 16;
constexpr int kPad = kMaxRadius + 1;  // index-table margin: the window plus the running step
constexpr double kRecipLast = double((1 << 20) - 1);
constexpr size_t kAppliedBytes = 32;

}  // namespace

struct IRDenoiseObject {
    uint8_t applied[kAppliedBytes];  // the first 32 bytes of the applied record
    uint8_t* buffer;
    size_t bufferBytes;
    int type;
    int width, height;
    int factorShift;        // reduction factor f = 1 << factorShift
    int workW, workH;       // working size, rounded up
    int r;
    int ringRows;           // coefficient rows kept: 2r + 2, or all of a short frame
    int64_t area;           // N = (2r + 1)^2
    double bias;            // N^2 eps
    double outInverse;      // 1 / (1024 N^2)
    double outHalf;         // 1/2 plus a quarter of outInverse
    // Views into the buffer.
    int32_t* colIdx;        // workW + 2 * kPad: mirrored column index
    int32_t* rowIdx;        // workH + 2 * kPad: mirrored row index
    int32_t* ringRow;       // ringRows: the working row each ring slot holds, -1 for none
    int32_t* ringA;         // ringRows x workW: slopes a (in 1/1024)
    int32_t* ringB;         // ringRows x workW: offsets b
    // Column sums, each with room for r mirrored entries either side.
    int32_t* acc1;          // workW: column sums of g
    double* acc2;           // workW: column sums of g^2
    int32_t* accA;          // workW: column sums of a
    // Sums of b: int32 while N^2 x 32768 (their bound) stays below 2^31, else double.
    bool narrowB;
    double* accB;           // workW: column sums of b
    int32_t* part1;         // partial sums of the window sums
    double* part2;
    int32_t* sum1;          // workW: window sums of the coefficients' rows
    double* sum2;
    int32_t* sumA;          // workW: window sums of the output row
    double* sumB;
    int32_t* wideA;         // width: window sums spread over the frame's columns
    double* wideB;
    int16_t* reduced;       // workW x workH, types 2 and 3
};

namespace {

// The filter streams down the working frame g. Column sums of g and g^2 over
// 2r + 1 rows, summed along the row, give S1 and S2 of each window and so its
// slope a and offset b; those rows go into a ring of 2r + 2 rows. Column sums
// of a and b over the ring, summed along the row, give every output pixel of
// the row r rows behind. Rows are produced in order and only when the output
// asks for them, so a row of the frame is read before the output row of the
// same index is written and the filter works in place. All sums are exact
// integers (int32, or double below 2^53).
struct Pass {
    IRDenoiseObject* o;
    const int16_t* g;
    int next;      // the next coefficient row to produce
    int w, h, r;
    const int32_t* col;
    const int32_t* row;
    SimdLevel level;  // the build the window sums run
};

FILT_INLINE double Square(int16_t v) { return double(v) * double(v); }

// Coefficients of working row k into its ring slot; rows arrive in order.
FILT_INLINE void Produce(Pass& p) {
    IRDenoiseObject* o = p.o;
    const int k = p.next++, w = p.w, r = p.r;
    const int16_t* g = p.g;
    const auto same = [](int16_t v) { return int32_t(v); };
    const auto square = [](int16_t v) { return Square(v); };
    if (k == 0) {
        std::memset(o->acc1, 0, size_t(w) * sizeof *o->acc1);
        std::memset(o->acc2, 0, size_t(w) * sizeof *o->acc2);
        for (int t = -r; t <= r; ++t) {
            filt::AddRow(o->acc1, g + size_t(p.row[t]) * w, w, same);
            filt::AddRow(o->acc2, g + size_t(p.row[t]) * w, w, square);
        }
    } else {
        const int16_t* in = g + size_t(p.row[k + r]) * w;
        const int16_t* gone = g + size_t(p.row[k - 1 - r]) * w;
        filt::SlideRow(o->acc1, in, gone, w, same);
        filt::SlideRow(o->acc2, in, gone, w, square);
    }
    filt::MirrorMargins(o->acc1 - r, w, r, p.col);
    filt::MirrorMargins(o->acc2 - r, w, r, p.col);
    filt::RowSums(p.level, o->acc1 - r, w, r, o->part1, o->sum1);
    filt::RowSums(p.level, o->acc2 - r, w, r, o->part2, o->sum2);
    const int slot = k % o->ringRows;
    int32_t* __restrict a = o->ringA + size_t(slot) * w;
    int32_t* __restrict b = o->ringB + size_t(slot) * w;
    const int32_t* __restrict s1 = o->sum1;
    const double* __restrict s2 = o->sum2;
    const double N = double(o->area), bias = o->bias;
    // Two loops: a clamp before a division keeps the compiler from vectorizing.
    for (int x = 0; x < w; ++x) {
        const double m = s1[x];
        a[x] = int32_t(std::min((N * s2[x] - m * m) * (1.0 / 1024), kRecipLast));
    }
    for (int x = 0; x < w; ++x) {
        const int32_t slope = filt::Reciprocal(double(a[x]), bias);
        a[x] = slope;
        // floor(s1 slope / 1024) in int32: s1 = 1024 hi + lo with 0 <= lo < 1024.
        const int32_t hi = s1[x] >> 10, lo = s1[x] & 1023;
        b[x] = s1[x] - hi * slope - ((lo * slope) >> 10);
    }
    o->ringRow[slot] = k;
}

// The ring rows of working row k (mirrored), produced first when needed.
FILT_INLINE int Slot(Pass& p, int k) {
    const int i = p.row[k];
    while (p.next <= i) Produce(p);
    return i % p.o->ringRows;
}

// a x + b over the window, divided by 1024 N^2 and rounded to nearest (halves
// up). The numerator is an exact integer and the quotient below 2^17 in
// magnitude, so num / divisor + 1/2 is 0 or at least 1 / (2 divisor) from an
// integer, and a multiplication by the inverse is within 2^-34 of it: a
// quarter of 1 / divisor more floors it exactly.
template <class B>
FILT_INLINE void OutputRow(const IRDenoiseObject* o, int16_t* __restrict p, const int32_t* __restrict sa,
                           const B* __restrict sb, int n) {
    const double N = double(o->area), inv = o->outInverse, half = o->outHalf;
    for (int x = 0; x < n; ++x) {
        const double num = N * double(p[x]) * double(sa[x]) + 1024.0 * double(sb[x]);
        const int32_t q = filt::FloorInt(num * inv + half);
        p[x] = filt::Saturate16(q);
    }
}

template <class B>
FILT_INLINE void Filter(IRDenoiseObject* o, int16_t* frame, SimdLevel level) {
    const int w = o->workW, h = o->workH, r = o->r, f = o->factorShift;
    B* const accB = reinterpret_cast<B*>(o->accB);
    B* const sumB = reinterpret_cast<B*>(o->sumB);
    B* const wideB = reinterpret_cast<B*>(o->wideB);
    B* partB;  // the partial sums' row of the same type
    if constexpr (std::is_same_v<B, double>) partB = o->part2;
    else partB = o->part1;
    const int16_t* g = frame;
    if (f > 0) {
        for (int i = 0; i < h; ++i) {
            const int16_t* src = frame + (size_t(i) << f) * size_t(o->width);
            int16_t* dst = o->reduced + size_t(i) * w;
            for (int j = 0; j < w; ++j) dst[j] = src[size_t(j) << f];
        }
        g = o->reduced;
    }
    Pass p{o, g, 0, w, h, r, o->colIdx + kPad, o->rowIdx + kPad, level};
    for (int k = 0; k < o->ringRows; ++k) o->ringRow[k] = -1;
    const auto same = [](int32_t v) { return v; };
    const auto wide = [](int32_t v) { return B(v); };
    std::memset(o->accA, 0, size_t(w) * sizeof *o->accA);
    std::memset(accB, 0, size_t(w) * sizeof *accB);
    for (int t = -r; t <= r; ++t) {
        const size_t s = size_t(Slot(p, t)) * w;
        filt::AddRow(o->accA, o->ringA + s, w, same);
        filt::AddRow(accB, o->ringB + s, w, wide);
    }
    for (int y = 0; y < h; ++y) {
        filt::MirrorMargins(o->accA - r, w, r, p.col);
        filt::MirrorMargins(accB - r, w, r, p.col);
        filt::RowSums(p.level, o->accA - r, w, r, o->part1, o->sumA);
        filt::RowSums(p.level, accB - r, w, r, partB, sumB);
        // Moved down before row y is written: making the next coefficient row
        // may still read frame row y.
        if (y + 1 < h) {
            const size_t in = size_t(Slot(p, y + r + 1)) * w, gone = size_t(Slot(p, y - r)) * w;
            filt::SlideRow(o->accA, o->ringA + in, o->ringA + gone, w, same);
            filt::SlideRow(accB, o->ringB + in, o->ringB + gone, w, wide);
        }
        if (f == 0) {
            OutputRow(o, frame + size_t(y) * w, o->sumA, sumB, w);
            continue;
        }
        for (int x = 0; x < o->width; ++x) {
            o->wideA[x] = o->sumA[x >> f];
            wideB[x] = sumB[x >> f];
        }
        const int y1 = std::min((y + 1) << f, o->height);
        for (int fy = y << f; fy < y1; ++fy) OutputRow(o, frame + size_t(fy) * o->width, o->wideA, wideB, o->width);
    }
}

}  // namespace

// The forms of each level.
void Denoise_FilterSse2(IRDenoiseObject* o, int16_t* frame);
void Denoise_FilterAvx2(IRDenoiseObject* o, int16_t* frame);
void Denoise_FilterAvx512(IRDenoiseObject* o, int16_t* frame);
