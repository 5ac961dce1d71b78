// The detail filter as one streaming pass over the frame, written once and
// compiled per instruction set (Dde.cpp for SSE2, DdeAvx2.cpp with -mavx2).
// Everything here has internal linkage, so each kernel file keeps its own copy.
//
// Running sums of x and x * x down the columns, over the last seven rows, give
// the first filter's window sums and coefficients one row at a time; those go
// into a ring of eight rows, and running sums of the coefficients, three rows
// behind, give the detail of that row. Rows and columns are mirrored at the
// borders. All sums are exact integers, so the order of the passes does not
// change a result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Alg/Filter/StrObject.h"

namespace {

namespace dderows {

constexpr int kRadius = 3;
constexpr int kArea = 49;
constexpr int64_t kQ = (1 << 24) / (kArea * kArea);  // 6987
constexpr int kRing = 8;                            // rows a ring holds; a power of two
constexpr int kPadCols = kRadius;                   // mirrored columns each side of a padded row
constexpr int kPadRoom = 8;  // room each side of a padded row, so that the row itself starts 32-byte aligned

inline int MirrorRow(int y, int height) {
    return y < 0 ? -y - 1 : (y >= height ? 2 * height - y - 1 : y);
}

// Mirrors the three columns each side of a padded row (the row itself at pad + 3).
template <class T>
inline void FillPads(T* pad, int width) {
    T* row = pad + kPadCols;
    for (int i = 1; i <= kRadius; ++i) {
        row[-i] = row[i - 1];
        row[width - 1 + i] = row[width - i];
    }
}

// out[x] = sum of the seven padded entries around x.
template <class T>
inline T Taps(const T* __restrict pad, int x) {
    return pad[x] + pad[x + 1] + pad[x + 2] + pad[x + 3] + pad[x + 4] + pad[x + 5] + pad[x + 6];
}

// col += add - sub (column running sums); col is the padded row at pad + 3.
template <class T, class In>
inline void Slide(T* __restrict col, const In* __restrict add, const In* __restrict sub, int width) {
    for (int x = 0; x < width; ++x) {
        col[x] += T(add[x]) - T(sub[x]);
    }
}

// Squares summed in double: every value stays an integer below 2^53, so each
// step is exact and the lanes are as wide as 64-bit integers without needing
// 64-bit multiplies.
inline void SlideSquares(double* __restrict col, const int16_t* __restrict add, const int16_t* __restrict sub,
                         int width) {
    for (int x = 0; x < width; ++x) {
        const double a = add[x];
        const double s = sub[x];
        col[x] += a * a - s * s;
    }
}

using ColourRowFn = void (*)(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c,
                             uint32_t* out);

struct Rows {
    const DdeObject* d;
    const int16_t* temps;
    const DdeColour* colour;  // null: rows go to the detail plane
    ColourRowFn colourRow;
    int32_t c0;
    int32_t centre;  // subtracted before squaring on the 32-bit path
    int width;
    int height;

    // The filter input of a row: the samples, or the shifted copy in the ring.
    const int16_t* X(int y) const {
        return c0 == 0 ? temps + size_t(y) * size_t(width) : d->xRing + size_t(y & (kRing - 1)) * size_t(width);
    }
    // Makes row y of the filter input available (rows enter in order).
    void Enter(int y) const {
        if (c0 == 0) {
            return;
        }
        const int16_t* __restrict src = temps + size_t(y) * size_t(width);
        int16_t* __restrict dst = d->xRing + size_t(y & (kRing - 1)) * size_t(width);
        const int32_t c = c0;
        for (int x = 0; x < width; ++x) {
            // Saturated rather than wrapped: a pixel far from the frame's middle
            // must not turn into its opposite.
            int32_t v = int32_t(src[x]) - c;
            v = v > 32767 ? 32767 : v;
            v = v < -32768 ? -32768 : v;
            dst[x] = int16_t(v);
        }
    }
    template <class T>
    T* Ring(T* base, int y) const {
        return base + size_t(y & (kRing - 1)) * size_t(width);
    }
};

// The 32-bit path, for frames whose filter input spans at most 2 x 1337:
// with x' = x - centre, |x'| <= 1337, N x S2' < 2^32 and
// N x S2 - S1 x S1 = N x S2' - S1' x S1', so the window variance is exact in
// uint32 and the squares take eight lanes.
constexpr int32_t kNarrowReach = 1337;

inline void SlideSquaresNarrow(uint32_t* __restrict col, const int16_t* __restrict add,
                               const int16_t* __restrict sub, int32_t centre, int width) {
    for (int x = 0; x < width; ++x) {
        const int32_t a = add[x] - centre;
        const int32_t s = sub[x] - centre;
        col[x] += uint32_t(a * a) - uint32_t(s * s);
    }
}

// Slide and SlideSquaresNarrow in one pass over the rows.
inline void SlideBothNarrow(int32_t* __restrict col, uint32_t* __restrict colSq, const int16_t* __restrict add,
                            const int16_t* __restrict sub, int32_t centre, int width) {
    for (int x = 0; x < width; ++x) {
        const int32_t a = add[x];
        const int32_t s = sub[x];
        col[x] += a - s;
        colSq[x] += uint32_t((a - centre) * (a - centre)) - uint32_t((s - centre) * (s - centre));
    }
}

inline void SumsAndIndexNarrow(const int32_t* __restrict padS1, const uint32_t* __restrict padSq, int32_t centre,
                               int32_t* __restrict s1Row, int32_t* __restrict index, int width) {
    const int32_t shift = kArea * centre;
    for (int x = 0; x < width; ++x) {
        const int32_t s1 = Taps(padS1, x);
        const uint32_t sq = Taps(padSq, x);
        const uint32_t s1c = uint32_t(s1 - shift);
        const uint32_t k = (uint32_t(kArea) * sq - s1c * s1c) >> 10;
        s1Row[x] = s1;
        index[x] = int32_t(k < 0xFFFFFu ? k : 0xFFFFFu);
    }
}

// Window sums of x of a row and the reciprocal index of each pixel, from the
// padded column sums.
inline void SumsAndIndex(const int32_t* __restrict padS1, const double* __restrict padS2, int32_t* __restrict s1Row,
                         int32_t* __restrict index, int width) {
    for (int x = 0; x < width; ++x) {
        const int32_t s1 = Taps(padS1, x);
        const double s2 = Taps(padS2, x);
        // N x S2 - S1 x S1, exact in double (below 2^43) and never negative;
        // k >> 10 is capped at 0xFFFFF.
        double k = kArea * s2 - double(s1) * double(s1);
        k = k < 1073741823.0 ? k : 1073741823.0;
        s1Row[x] = s1;
        index[x] = int32_t(k) >> 10;
    }
}

// Both filters' coefficients a come from one entry, packed as they stay.
inline void Lookup(const uint32_t* __restrict recip, const int32_t* __restrict index, uint32_t* __restrict both,
                   int width) {
    for (int x = 0; x < width; ++x) {
        both[x] = recip[index[x]];
    }
}

// Offsets b of each filter. |S1| < 2^21 and a < 2^10: the product stays
// inside int32.
template <bool Two>
inline void Split(const int32_t* __restrict s1Row, const uint32_t* __restrict a, int32_t* __restrict b1,
                  int32_t* __restrict b2, int width) {
    for (int x = 0; x < width; ++x) {
        const int32_t s1 = s1Row[x];
        b1[x] = s1 - ((s1 * int32_t(a[x] & 0xFFFF)) >> 10);
        if (Two) {
            b2[x] = s1 - ((s1 * int32_t(a[x] >> 16)) >> 10);
        }
    }
}

// Coefficients of row y: window sums of x and x * x from the column sums, the
// window variance, one reciprocal per filter, and the offsets b.
template <bool Two, bool Narrow>
void CoefficientRow(const Rows& r, int y) {
    const DdeObject* d = r.d;
    const int w = r.width;
    int32_t* __restrict colS1 = d->colS1 + kPadCols;
    double* __restrict colS2 = d->colS2 + kPadCols;
    uint32_t* __restrict colSq = d->colSq + kPadCols;
    const int32_t centre = r.centre;
    if (y == 0) {
        for (int x = 0; x < w; ++x) {
            colS1[x] = 0;
            colS2[x] = 0;
            colSq[x] = 0;
        }
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            const int16_t* row = r.X(MirrorRow(dy, r.height));
            for (int x = 0; x < w; ++x) {
                colS1[x] += row[x];
                if (Narrow) {
                    colSq[x] += uint32_t((row[x] - centre) * (row[x] - centre));
                } else {
                    colS2[x] += double(row[x]) * double(row[x]);
                }
            }
        }
    } else {
        const int16_t* add = r.X(MirrorRow(y + kRadius, r.height));
        const int16_t* sub = r.X(MirrorRow(y - kRadius - 1, r.height));
        if (Narrow) {
            SlideBothNarrow(colS1, colSq, add, sub, centre, w);
        } else {
            Slide(colS1, add, sub, w);
            SlideSquares(colS2, add, sub, w);
        }
    }
    FillPads(d->colS1, w);
    if (Narrow) {
        FillPads(d->colSq, w);
        SumsAndIndexNarrow(d->colS1, d->colSq, centre, d->s1Row, d->indexRow, w);
    } else {
        FillPads(d->colS2, w);
        SumsAndIndex(d->colS1, d->colS2, d->s1Row, d->indexRow, w);
    }
    uint32_t* a = r.Ring(d->aRing, y);
    Lookup(d->recip, d->indexRow, a, w);
    Split<Two>(d->s1Row, a, r.Ring(d->b1Ring, y), r.Ring(d->b2Ring, y), w);
}

// Column sums of one coefficient plane for output row y (from the ring).
template <class T>
inline void SlideCoefficients(const Rows& r, T* pad, T* ring, int y) {
    T* __restrict col = pad + kPadCols;
    const int w = r.width;
    if (y == 0) {
        for (int x = 0; x < w; ++x) {
            col[x] = 0;
        }
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            const T* __restrict row = r.Ring(ring, MirrorRow(dy, r.height));
            for (int x = 0; x < w; ++x) {
                col[x] += row[x];
            }
        }
    } else {
        Slide(col, r.Ring(ring, MirrorRow(y + kRadius, r.height)), r.Ring(ring, MirrorRow(y - kRadius - 1, r.height)),
              w);
    }
    FillPads(pad, w);
}

// Detail of one row from the padded column sums of the coefficients.
template <bool Two>
inline void DetailKernel(const uint32_t* __restrict padA, const int32_t* __restrict padB1,
                         const int32_t* __restrict padB2,
                         const int16_t* __restrict xr, int16_t* __restrict out, int32_t gq1, int32_t gq2,
                         int32_t threshold, int32_t reach, int width) {
    // The detail in 32-bit lanes. The 64-bit products of the definition are
    // split where they would overflow; with |x| <= 2^15, Sa < 50128,
    // |Sb| < 2^27 and G / N <= 334 every partial result fits in int32, and
    // floor((A * 2^m + B) / 2^(m+n)) = floor((A + floor(B / 2^m)) / 2^n)
    // keeps each shift exact.
    for (int x = 0; x < width; ++x) {
        const uint32_t both = Taps(padA, x);
        int32_t sa = int32_t(both & 0xFFFF);
        int32_t sb = Taps(padB1, x);
        int32_t gq = gq1;
        if (Two) {
            // The strongly regularised filter where its mean coefficient is low.
            const bool flat = sa < threshold;
            const int32_t sa2 = int32_t(both >> 16);
            const int32_t sb2 = Taps(padB2, x);
            sa = flat ? sa2 : sa;
            sb = flat ? sb2 : sb;
            gq = flat ? gq2 : gq1;
        }
        const int32_t xv = xr[x];
        // ((x * N * Sa) >> 10) with p = x * Sa.
        const int32_t p = xv * sa;
        const int32_t u = kArea * (p >> 10) + ((kArea * (p & 1023)) >> 10) + sb;
        // (u * Q) >> 24 with u split at 2^12.
        const int32_t base = ((u >> 12) * int32_t(kQ) + (((u & 4095) * int32_t(kQ)) >> 12)) >> 12;
        const int32_t diff = xv - base;
        // (diff * Sa * G / N) >> 20 with m = Sa * G / N split at 2^10.
        const int32_t m = sa * gq;
        int32_t v = (diff * (m >> 10) + ((diff * (m & 1023)) >> 10)) >> 10;
        v = v > reach - 1 ? reach - 1 : v;
        v = v < -reach ? -reach : v;
        out[x] = int16_t(v);
    }
}

// Detail of row y from the window sums of the coefficients.
template <bool Two>
void DetailRow(const Rows& r, int y) {
    const DdeObject* d = r.d;
    const int w = r.width;
    SlideCoefficients(r, d->colA, d->aRing, y);
    SlideCoefficients(r, d->colB1, d->b1Ring, y);
    if (Two) {
        SlideCoefficients(r, d->colB2, d->b2Ring, y);
    }
    const size_t at = size_t(y) * size_t(w);
    int16_t* out = r.colour != nullptr ? d->detailRow : d->detail + at;
    // Saturated to int16 for the plane; held within the palette's reach for colour.
    const int32_t reach = r.colour != nullptr ? kDdeColourReach : 32768;
    DetailKernel<Two>(d->colA, d->colB1, d->colB2, r.X(y), out, d->g1 / kArea, d->g2 / kArea, d->threshold, reach, w);
    if (r.colour != nullptr) {
        // Coloured while the row is in the cache; the plane is not written.
        r.colourRow(r.temps + at, out, size_t(w), *r.colour, r.colour->out + at);
    }
}

template <bool Two, bool Narrow>
void RunRowsOf(const Rows& r) {
    for (int y = 0; y <= kRadius; ++y) {
        r.Enter(y);
    }
    // Coefficient row y, and the detail of row y - 3 once its window is complete.
    for (int y = 0; y < r.height + kRadius; ++y) {
        if (y < r.height) {
            if (y > 0 && y + kRadius < r.height) {
                r.Enter(y + kRadius);
            }
            CoefficientRow<Two, Narrow>(r, y);
        }
        if (y >= kRadius) {
            DetailRow<Two>(r, y - kRadius);
        }
    }
}

inline int32_t Saturate16(int32_t v) {
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
}

// minimum and maximum are the frame's extreme samples.
inline void RunRows(const DdeObject* d, const int16_t* temps, int32_t c0, int32_t minimum, int32_t maximum,
                    const DdeColour* colour, ColourRowFn colourRow) {
    const int32_t lo = Saturate16(minimum - c0);
    const int32_t hi = Saturate16(maximum - c0);
    const bool narrow = hi - lo <= 2 * kNarrowReach;
    const Rows r{d, temps, colour, colourRow, c0, (lo + hi) >> 1, d->width, d->height};
    if (d->twoFilters) {
        narrow ? RunRowsOf<true, true>(r) : RunRowsOf<true, false>(r);
    } else {
        narrow ? RunRowsOf<false, true>(r) : RunRowsOf<false, false>(r);
    }
}

}  // namespace dderows

}  // namespace
