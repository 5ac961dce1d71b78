// Box mean: running sums along rows, then along columns, over mirrored
// borders; the quotient truncates toward zero.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Alg/FilterUtil.h"
#include "ThaloxSDK.h"

namespace {

constexpr int kMaxRadius = 64;
constexpr int kPad = kMaxRadius + 1;  // index-table margin: the window plus the running step
constexpr int kSumBits = 30;          // |window sum| < 129^2 x 2^15 < 2^30

}  // namespace

struct AlgMeanObject {
    uint8_t* buffer;
    size_t bufferBytes;
    int width, height, r;
    int32_t area;
    uint32_t quotientMul;  // ceil(2^quotientShift / area): exact quotients of sums below 2^30
    int quotientShift;
    int32_t* colIdx;       // width + 2 * kPad
    int32_t* rowOff;       // height + 2 * kPad, offsets into the row sums
    int32_t* acc;          // width: running column sums
    int32_t* rowSums;      // width x height
};

namespace {

struct Layout {
    size_t colIdx, rowOff, acc, rowSums, total;
};

Layout MakeLayout(int w, int h) {
    Layout l{};
    size_t at = 0;
    auto take = [&at](size_t bytes) {
        const size_t here = at;
        at += (bytes + 15) & ~size_t(15);
        return here;
    };
    l.colIdx = take((size_t(w) + 2 * kPad) * 4);
    l.rowOff = take((size_t(h) + 2 * kPad) * 4);
    l.acc = take(size_t(w) * 4);
    l.rowSums = take(size_t(w) * size_t(h) * 4);
    l.total = at;
    return l;
}

int Prepare(AlgMeanObject* o, int w, int h, int r) {
    if (o->buffer && o->width == w && o->height == h && o->r == r) return THALOX_OK;
    const Layout l = MakeLayout(w, h);
    if (!o->buffer || o->bufferBytes < l.total) {
        std::free(o->buffer);
        o->bufferBytes = 0;
        o->width = o->height = o->r = 0;
        o->buffer = static_cast<uint8_t*>(filt::Calloc(l.total));
        if (!o->buffer) return THALOX_ERR_UNSUPPORTED;
        o->bufferBytes = l.total;
    }
    o->colIdx = reinterpret_cast<int32_t*>(o->buffer + l.colIdx);
    o->rowOff = reinterpret_cast<int32_t*>(o->buffer + l.rowOff);
    o->acc = reinterpret_cast<int32_t*>(o->buffer + l.acc);
    o->rowSums = reinterpret_cast<int32_t*>(o->buffer + l.rowSums);
    filt::FillMirrorTable(o->colIdx, w, kPad, 1);
    filt::FillMirrorTable(o->rowOff, h, kPad, w);
    o->width = w;
    o->height = h;
    o->r = r;
    o->area = (2 * r + 1) * (2 * r + 1);
    int bits = 0;
    while ((int32_t(1) << bits) < o->area) ++bits;
    o->quotientShift = kSumBits + bits;
    o->quotientMul = uint32_t(((uint64_t(1) << o->quotientShift) + uint64_t(o->area) - 1) / uint64_t(o->area));
    return THALOX_OK;
}

void RowPass(const AlgMeanObject* o, const int16_t* src) {
    const int w = o->width, r = o->r;
    const int32_t* col = o->colIdx + kPad;
    // Inside the frame the window needs no index table.
    const int inFrom = std::min(r, w), inTo = std::max(inFrom, w - r - 1);
    for (int y = 0; y < o->height; ++y) {
        const int16_t* __restrict s = src + size_t(y) * w;
        int32_t* __restrict d = o->rowSums + size_t(y) * w;
        int32_t sum = 0;
        for (int t = -r; t <= r; ++t) sum += s[col[t]];
        int x = 0;
        for (; x < inFrom; ++x) {
            d[x] = sum;
            sum += s[col[x + r + 1]] - s[col[x - r]];
        }
        for (; x < inTo; ++x) {
            d[x] = sum;
            sum += s[x + r + 1] - s[x - r];
        }
        for (; x < w; ++x) {
            d[x] = sum;
            sum += s[col[x + r + 1]] - s[col[x - r]];
        }
    }
}

FILT_INLINE void ColumnPassBody(const AlgMeanObject* o, int16_t* dst) {
    const int w = o->width, h = o->height, r = o->r;
    const int32_t* row = o->rowOff + kPad;
    int32_t* __restrict acc = o->acc;
    std::memset(acc, 0, size_t(w) * sizeof *acc);
    for (int t = -r; t <= r; ++t) {
        const int32_t* p = o->rowSums + row[t];
        for (int x = 0; x < w; ++x) acc[x] += p[x];
    }
    const uint64_t mul = o->quotientMul;
    const int shift = o->quotientShift;
    for (int y = 0; y < h; ++y) {
        int16_t* __restrict d = dst + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const int32_t s = acc[x];
            const uint32_t m = uint32_t(s < 0 ? -s : s);
            const int32_t q = int32_t((uint64_t(m) * mul) >> shift);
            d[x] = int16_t(s < 0 ? -q : q);
        }
        if (y + 1 < h) {
            const int32_t* in = o->rowSums + row[y + r + 1];
            const int32_t* gone = o->rowSums + row[y - r];
            for (int x = 0; x < w; ++x) acc[x] += in[x] - gone[x];
        }
    }
}

void ColumnPassSse2(const AlgMeanObject* o, int16_t* dst) { ColumnPassBody(o, dst); }
FILT_AVX2 void ColumnPassAvx2(const AlgMeanObject* o, int16_t* dst) { ColumnPassBody(o, dst); }

}  // namespace

AlgMeanObject* Alg_MeanCreate(void) { return static_cast<AlgMeanObject*>(filt::Calloc(sizeof(AlgMeanObject))); }

void Alg_MeanFree(AlgMeanObject** obj) {
    if (!obj || !*obj) return;
    std::free((*obj)->buffer);
    std::free(*obj);
    *obj = nullptr;
}

int Alg_MeanExecute(AlgMeanObject* obj, int size, unsigned width, unsigned height, const int16_t* src,
                    int16_t* dst) {
    const int w = uint16_t(width), h = uint16_t(height);
    if (w < 32 || h < 32 || size < 3 || size > 130) return THALOX_ERR_GENERIC;
    if (!obj || !src || !dst) return THALOX_ERR_ARGUMENT;
    const int rc = Prepare(obj, w, h, (size - 1) / 2);
    if (rc != THALOX_OK) return rc;
    RowPass(obj, src);
    (filt::UseAvx2() ? ColumnPassAvx2 : ColumnPassSse2)(obj, dst);
    return THALOX_OK;
}
