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

#include "Alg/StrObject.h"

namespace {

namespace dderows {

constexpr int kRadius = 3;
constexpr int kArea = 49;
constexpr int64_t kQ = (1 << 24) / (kArea * kArea);  // 6987
constexpr int kRing = 8;                            // rows a ring holds; a power of two
constexpr int kPadCols = kRadius;                   // mirrored columns each side of a padded row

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

template <class T, class In>
inline void SlideSquares(T* __restrict col, const In* __restrict add, const In* __restrict sub, int width) {
    for (int x = 0; x < width; ++x) {
        col[x] += T(add[x]) * T(add[x]) - T(sub[x]) * T(sub[x]);
    }
}

struct Rows {
    const DdeObject* d;
    const int16_t* temps;
    int32_t c0;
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
    int32_t* Ring(int32_t* base, int y) const {
        return base + size_t(y & (kRing - 1)) * size_t(width);
    }
};

// Coefficients of row y: window sums of x and x * x from the column sums, the
// window variance, one reciprocal per filter, and the offsets b.
template <bool Two>
void CoefficientRow(const Rows& r, int y) {
    const DdeObject* d = r.d;
    const int w = r.width;
    int32_t* __restrict colS1 = d->colS1 + kPadCols;
    int64_t* __restrict colS2 = d->colS2 + kPadCols;
    if (y == 0) {
        for (int x = 0; x < w; ++x) {
            colS1[x] = 0;
            colS2[x] = 0;
        }
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            const int16_t* row = r.X(MirrorRow(dy, r.height));
            for (int x = 0; x < w; ++x) {
                colS1[x] += row[x];
                colS2[x] += int64_t(row[x]) * row[x];
            }
        }
    } else {
        const int16_t* add = r.X(MirrorRow(y + kRadius, r.height));
        const int16_t* sub = r.X(MirrorRow(y - kRadius - 1, r.height));
        Slide(colS1, add, sub, w);
        SlideSquares(colS2, add, sub, w);
    }
    FillPads(d->colS1, w);
    FillPads(d->colS2, w);

    const int32_t* __restrict padS1 = d->colS1;
    const int64_t* __restrict padS2 = d->colS2;
    int32_t* __restrict s1Row = d->s1Row;
    int32_t* __restrict index = d->indexRow;
    for (int x = 0; x < w; ++x) {
        const int32_t s1 = Taps(padS1, x);
        const int64_t s2 = Taps(padS2, x);
        // N x S2 >= S1 x S1 for any window, so k is never negative.
        const int64_t k = (kArea * s2 - int64_t(s1) * s1) >> 10;
        s1Row[x] = s1;
        index[x] = int32_t(k > 0xFFFFF ? 0xFFFFF : (k < 0 ? 0 : k));
    }
    int32_t* __restrict a1 = r.Ring(d->a1Ring, y);
    int32_t* __restrict a2 = r.Ring(d->a2Ring, y);
    const uint16_t* recip1 = d->recip1;
    const uint16_t* recip2 = d->recip2;
    for (int x = 0; x < w; ++x) {
        a1[x] = recip1[index[x]];
        if (Two) {
            a2[x] = recip2[index[x]];
        }
    }
    // |S1| < 2^21 and a < 2^10: the product stays inside int32.
    int32_t* __restrict b1 = r.Ring(d->b1Ring, y);
    int32_t* __restrict b2 = r.Ring(d->b2Ring, y);
    for (int x = 0; x < w; ++x) {
        const int32_t s1 = s1Row[x];
        b1[x] = s1 - ((s1 * a1[x]) >> 10);
        if (Two) {
            b2[x] = s1 - ((s1 * a2[x]) >> 10);
        }
    }
}

// Column sums of one coefficient plane for output row y (from the ring).
inline void SlideCoefficients(const Rows& r, int32_t* pad, int32_t* ring, int y) {
    int32_t* __restrict col = pad + kPadCols;
    const int w = r.width;
    if (y == 0) {
        for (int x = 0; x < w; ++x) {
            col[x] = 0;
        }
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            const int32_t* __restrict row = r.Ring(ring, MirrorRow(dy, r.height));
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

// Detail of row y from the window sums of the coefficients.
template <bool Two>
void DetailRow(const Rows& r, int y) {
    const DdeObject* d = r.d;
    const int w = r.width;
    SlideCoefficients(r, d->colA1, d->a1Ring, y);
    SlideCoefficients(r, d->colB1, d->b1Ring, y);
    if (Two) {
        SlideCoefficients(r, d->colA2, d->a2Ring, y);
        SlideCoefficients(r, d->colB2, d->b2Ring, y);
    }
    const int32_t* __restrict padA1 = d->colA1;
    const int32_t* __restrict padB1 = d->colB1;
    const int32_t* __restrict padA2 = d->colA2;
    const int32_t* __restrict padB2 = d->colB2;
    const int16_t* __restrict xr = r.X(y);
    int16_t* __restrict out = d->detail + size_t(y) * size_t(w);
    const int64_t gq1 = d->g1 / kArea;
    const int64_t gq2 = d->g2 / kArea;
    const int32_t threshold = d->threshold;
    for (int x = 0; x < w; ++x) {
        int64_t sa = Taps(padA1, x);
        int64_t sb = Taps(padB1, x);
        int64_t gq = gq1;
        if (Two) {
            // The strongly regularised filter where its mean coefficient is low.
            const bool flat = sa < threshold;
            const int64_t sa2 = Taps(padA2, x);
            const int64_t sb2 = Taps(padB2, x);
            sa = flat ? sa2 : sa;
            sb = flat ? sb2 : sb;
            gq = flat ? gq2 : gq1;
        }
        const int64_t xv = xr[x];
        const int64_t xn = xv * kArea;
        const int64_t base = ((((xn * sa) >> 10) + sb) * kQ) >> 24;
        int64_t v = ((xv - base) * sa * gq) >> 20;
        v = v > 32767 ? 32767 : v;
        v = v < -32768 ? -32768 : v;
        out[x] = int16_t(v);
    }
}

template <bool Two>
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
            CoefficientRow<Two>(r, y);
        }
        if (y >= kRadius) {
            DetailRow<Two>(r, y - kRadius);
        }
    }
}

inline void RunRows(const DdeObject* d, const int16_t* temps, int32_t c0) {
    const Rows r{d, temps, c0, d->width, d->height};
    if (d->twoFilters) {
        RunRowsOf<true>(r);
    } else {
        RunRowsOf<false>(r);
    }
}

}  // namespace dderows

}  // namespace
