// Detail enhancement: an integer guided filter over 7 x 7 windows that yields a
// signed grey-level detail per pixel.
#include <cstdlib>
#include <cstring>

#include "Alg/StrObject.h"
#include "Common/Alloc.h"

namespace {

constexpr int kRadius = 3;
constexpr int kArea = 49;                  // window area N
constexpr int64_t kQ = (1 << 24) / (kArea * kArea);  // 6987
constexpr int kRecipBits = 20;
constexpr int kRecipSize = 1 << kRecipBits;
constexpr int kPad = 32;                   // index-table margin on each side
constexpr int32_t kSwitchThreshold = 15052;
constexpr int kMinSize = 32;

int16_t Saturate16(int64_t v) {
    if (v > 32767) {
        return 32767;
    }
    if (v < -32768) {
        return -32768;
    }
    return static_cast<int16_t>(v);
}

void ChooseConstants(DdeObject* d) {
    const int32_t level = d->level;
    d->threshold = kSwitchThreshold;
    switch (d->scale) {
        case 1:
            d->eps1 = 25;
            d->eps2 = 0;
            d->twoFilters = false;
            d->g1 = level * 2048;
            d->g2 = 0;
            break;
        case 10:
            d->eps1 = 900;
            d->eps2 = 56;
            d->twoFilters = true;
            d->g1 = d->g2 = level * 2048;
            break;
        case 100:
            d->eps1 = 40000;
            d->eps2 = 2500;
            d->twoFilters = true;
            d->g1 = d->g2 = level * 1024;
            break;
        default:
            d->eps1 = 1600;
            d->eps2 = 100;
            d->twoFilters = true;
            d->g1 = d->g2 = level * 2048;
            break;
    }
}

void FillReciprocal(uint16_t* table, int64_t eps) {
    const int64_t bias = int64_t(kArea) * kArea * eps;
    table[0] = 0;
    for (int64_t k = 1; k < kRecipSize; ++k) {
        table[k] = static_cast<uint16_t>((k << 20) / (1024 * k + bias));
    }
}

// The buffer: 64-bit planes first, then 32-bit planes and tables, then 16-bit
// ones, so every view is aligned for its type.
struct Layout {
    size_t s2, tmp64, s1, a1, b1, a2, b2, sa1, sb1, sa2, sb2, tmp32, colIdx, rowOff, recip1, recip2, x, detail, total;
};

Layout MakeLayout(int width, int height) {
    const size_t n = size_t(width) * size_t(height);
    Layout l{};
    size_t at = 0;
    auto take = [&at](size_t bytes) {
        const size_t here = at;
        at += bytes;
        return here;
    };
    l.s2 = take(n * 8);
    l.tmp64 = take(n * 8);
    l.s1 = take(n * 4);
    l.a1 = take(n * 4);
    l.b1 = take(n * 4);
    l.a2 = take(n * 4);
    l.b2 = take(n * 4);
    l.sa1 = take(n * 4);
    l.sb1 = take(n * 4);
    l.sa2 = take(n * 4);
    l.sb2 = take(n * 4);
    l.tmp32 = take(n * 4);
    l.colIdx = take((size_t(width) + 2 * kPad) * 4);
    l.rowOff = take((size_t(height) + 2 * kPad) * 4);
    l.recip1 = take(size_t(kRecipSize) * 2);
    l.recip2 = take(size_t(kRecipSize) * 2);
    l.x = take(n * 2);
    l.detail = take(n * 2);
    l.total = at;
    return l;
}

int Mirror(int i, int size) {
    if (i < 0) {
        return -i - 1;
    }
    if (i >= size) {
        return 2 * size - i - 1;
    }
    return i;
}

// Window sums along columns: dst[y] = sum of f(src[y + dy]) for dy = -3..3,
// rows mirrored at the borders. Running sums, vectorised across the row.
template <class In, class Acc, class F>
void ColumnSums(const In* src, Acc* dst, int width, int height, const int32_t* rowOff, F f) {
    for (int x = 0; x < width; ++x) {
        Acc sum = 0;
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            sum += f(src[rowOff[dy] + x]);
        }
        dst[x] = sum;
    }
    for (int y = 1; y < height; ++y) {
        const In* add = src + rowOff[y + kRadius];
        const In* sub = src + rowOff[y - kRadius - 1];
        const Acc* prev = dst + size_t(y - 1) * width;
        Acc* out = dst + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            out[x] = prev[x] + f(add[x]) - f(sub[x]);
        }
    }
}

// Window sums along rows of the column sums: seven taps, columns mirrored at
// the borders through the index table; the inside needs no table.
template <class Acc>
void RowSums(const Acc* src, Acc* dst, int width, int height, const int32_t* col) {
    auto edge = [&](const Acc* row, int x) {
        Acc sum = 0;
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
            sum += row[col[x + dx]];
        }
        return sum;
    };
    for (int y = 0; y < height; ++y) {
        const Acc* row = src + size_t(y) * width;
        Acc* out = dst + size_t(y) * width;
        for (int x = 0; x < kRadius; ++x) {
            out[x] = edge(row, x);
        }
        for (int x = kRadius; x < width - kRadius; ++x) {
            out[x] = row[x - 3] + row[x - 2] + row[x - 1] + row[x] + row[x + 1] + row[x + 2] + row[x + 3];
        }
        for (int x = width - kRadius; x < width; ++x) {
            out[x] = edge(row, x);
        }
    }
}

// Exact integer window sums, so the order of the two passes does not matter.
template <class In, class Acc, class F>
void BoxSums(const In* src, Acc* tmp, Acc* dst, const DdeObject* d, F f) {
    ColumnSums(src, tmp, d->width, d->height, d->rowOff + kPad, f);
    RowSums(tmp, dst, d->width, d->height, d->colIdx + kPad);
}

// Guided-filter coefficients of each pixel for one or both regularisations;
// both share the window variance k.
void Coefficients(const DdeObject* d) {
    const size_t n = size_t(d->pixels);
    for (size_t p = 0; p < n; ++p) {
        const int64_t s1 = d->s1[p];
        // N x S2 >= S1 x S1 for any window, so k is never negative.
        const int64_t k = (kArea * d->s2[p] - s1 * s1) >> 10;
        const size_t index = k > 0xFFFFF ? 0xFFFFF : (k < 0 ? 0 : size_t(k));
        const int32_t c1 = d->recip1[index];
        d->a1[p] = c1;
        d->b1[p] = static_cast<int32_t>(s1 - ((s1 * c1) >> 10));
        if (d->twoFilters) {
            const int32_t c2 = d->recip2[index];
            d->a2[p] = c2;
            d->b2[p] = static_cast<int32_t>(s1 - ((s1 * c2) >> 10));
        }
    }
}

}  // namespace

DdeObject* Dde_Create() {
    auto* d = static_cast<DdeObject*>(Sdk_Calloc(sizeof(DdeObject)));
    if (d != nullptr) {
        ChooseConstants(d);
    }
    return d;
}

void Dde_Free(DdeObject* dde) {
    if (dde == nullptr) {
        return;
    }
    Sdk_Free(dde->buffer);
    Sdk_Free(dde);
}

void Dde_SetLevel(DdeObject* dde, uint8_t level) {
    dde->level = level;
    ChooseConstants(dde);
}

size_t Dde_BufferBytes(int width, int height) {
    return MakeLayout(width, height).total;
}

int Dde_Prepare(DdeObject* d, int width, int height, uint16_t scale) {
    if (d->buffer != nullptr && d->width == width && d->height == height && d->scale == scale) {
        return THALOX_OK;
    }
    if (width < kMinSize || height < kMinSize) {
        return THALOX_ERR_GENERIC;
    }
    const Layout l = MakeLayout(width, height);
    // Compared in bytes: a frame of the same pixel count but another shape
    // needs different index tables.
    if (d->buffer == nullptr || l.total > d->bufferBytes) {
        Sdk_Free(d->buffer);
        d->buffer = static_cast<uint8_t*>(Sdk_Calloc(l.total));
        if (d->buffer == nullptr) {
            d->bufferBytes = 0;
            d->width = d->height = 0;
            d->pixels = 0;
            return THALOX_ERR_UNSUPPORTED;
        }
        d->bufferBytes = l.total;
    }
    d->width = static_cast<uint16_t>(width);
    d->height = static_cast<uint16_t>(height);
    d->pixels = width * height;
    d->scale = scale;

    uint8_t* base = d->buffer;
    d->s2 = reinterpret_cast<int64_t*>(base + l.s2);
    d->tmp64 = reinterpret_cast<int64_t*>(base + l.tmp64);
    d->s1 = reinterpret_cast<int32_t*>(base + l.s1);
    d->a1 = reinterpret_cast<int32_t*>(base + l.a1);
    d->b1 = reinterpret_cast<int32_t*>(base + l.b1);
    d->a2 = reinterpret_cast<int32_t*>(base + l.a2);
    d->b2 = reinterpret_cast<int32_t*>(base + l.b2);
    d->sa1 = reinterpret_cast<int32_t*>(base + l.sa1);
    d->sb1 = reinterpret_cast<int32_t*>(base + l.sb1);
    d->sa2 = reinterpret_cast<int32_t*>(base + l.sa2);
    d->sb2 = reinterpret_cast<int32_t*>(base + l.sb2);
    d->tmp32 = reinterpret_cast<int32_t*>(base + l.tmp32);
    d->colIdx = reinterpret_cast<int32_t*>(base + l.colIdx);
    d->rowOff = reinterpret_cast<int32_t*>(base + l.rowOff);
    d->recip1 = reinterpret_cast<uint16_t*>(base + l.recip1);
    d->recip2 = reinterpret_cast<uint16_t*>(base + l.recip2);
    d->x = reinterpret_cast<int16_t*>(base + l.x);
    d->detail = reinterpret_cast<int16_t*>(base + l.detail);

    for (int x = -kPad; x < width + kPad; ++x) {
        d->colIdx[x + kPad] = Mirror(x, width);
    }
    for (int y = -kPad; y < height + kPad; ++y) {
        d->rowOff[y + kPad] = Mirror(y, height) * width;
    }
    ChooseConstants(d);
    FillReciprocal(d->recip1, d->eps1);
    FillReciprocal(d->recip2, d->eps2);
    return THALOX_OK;
}

void Dde_Compute(DdeObject* d, const int16_t* temps, int32_t lowTail, int32_t highTail) {
    const size_t n = size_t(d->pixels);
    int32_t c0 = 0;
    if (lowTail < -6144 || highTail > 6144) {
        c0 = (lowTail + highTail) / 2;
    }
    d->dcShift = c0;
    const int16_t* x = temps;
    if (c0 != 0) {
        // Saturated rather than wrapped: a pixel far from the frame's middle
        // must not turn into its opposite.
        for (size_t p = 0; p < n; ++p) {
            d->x[p] = Saturate16(int32_t(temps[p]) - c0);
        }
        x = d->x;
    }

    BoxSums(x, d->tmp32, d->s1, d, [](int16_t v) { return int32_t(v); });
    BoxSums(x, d->tmp64, d->s2, d, [](int16_t v) { return int64_t(v) * v; });

    auto same = [](int32_t v) { return v; };
    Coefficients(d);
    BoxSums(d->a1, d->tmp32, d->sa1, d, same);
    BoxSums(d->b1, d->tmp32, d->sb1, d, same);
    if (d->twoFilters) {
        BoxSums(d->a2, d->tmp32, d->sa2, d, same);
        BoxSums(d->b2, d->tmp32, d->sb2, d, same);
    }

    const int64_t gq1 = d->g1 / kArea;
    const int64_t gq2 = d->g2 / kArea;
    for (size_t p = 0; p < n; ++p) {
        int64_t sa = d->sa1[p];
        int64_t sb = d->sb1[p];
        int64_t gq = gq1;
        if (d->twoFilters && sa < d->threshold) {
            sa = d->sa2[p];
            sb = d->sb2[p];
            gq = gq2;
        }
        const int64_t xv = x[p];
        const int64_t xn = xv * kArea;
        const int64_t base = ((((xn * sa) >> 10) + sb) * kQ) >> 24;
        const int64_t diff = xv - base;
        d->detail[p] = Saturate16((diff * sa * gq) >> 20);
    }
}
