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
    int ringRows;          // row sums kept: every row of a short frame, else 2r + 2
    int32_t* colIdx;       // width + 2 * kPad: mirrored column
    int32_t* rowIdx;       // height + 2 * kPad: mirrored row
    int32_t* ringRow;      // ringRows: the frame row each ring slot holds, -1 for none
    int32_t* acc;          // width: running column sums
    int32_t* ring;         // ringRows x width row sums
};

namespace {

// Row sums live in a ring of 2r + 2 rows (slot = row mod ring size): with the
// column window moving down one row per step, every row is summed once and is
// still held when the mirrored bottom rows come back to it. A frame of fewer
// rows keeps all of them. So each source row is read before the output row of
// the same index is written, and the mean may work in place.
struct Layout {
    size_t colIdx, rowIdx, ringRow, acc, ring, total;
};

int RingRows(int h, int r) { return std::min(h, 2 * r + 2); }

Layout MakeLayout(int w, int h, int r) {
    Layout l{};
    size_t at = 0;
    auto take = [&at](size_t bytes) {
        const size_t here = at;
        at += (bytes + 31) & ~size_t(31);
        return here;
    };
    const size_t ringRows = size_t(RingRows(h, r));
    l.colIdx = take((size_t(w) + 2 * kPad) * 4);
    l.rowIdx = take((size_t(h) + 2 * kPad) * 4);
    l.ringRow = take(ringRows * 4);
    l.acc = take(size_t(w) * 4);
    l.ring = take(ringRows * size_t(w) * 4);
    l.total = at;
    return l;
}

int Prepare(AlgMeanObject* o, int w, int h, int r) {
    if (o->buffer && o->width == w && o->height == h && o->r == r) return THALOX_OK;
    const Layout l = MakeLayout(w, h, r);
    if (!o->buffer || o->bufferBytes < l.total) {
        std::free(o->buffer);
        o->bufferBytes = 0;
        o->width = o->height = o->r = 0;
        o->buffer = static_cast<uint8_t*>(filt::Calloc(l.total));
        if (!o->buffer) return THALOX_ERR_UNSUPPORTED;
        o->bufferBytes = l.total;
    }
    o->colIdx = reinterpret_cast<int32_t*>(o->buffer + l.colIdx);
    o->rowIdx = reinterpret_cast<int32_t*>(o->buffer + l.rowIdx);
    o->ringRow = reinterpret_cast<int32_t*>(o->buffer + l.ringRow);
    o->acc = reinterpret_cast<int32_t*>(o->buffer + l.acc);
    o->ring = reinterpret_cast<int32_t*>(o->buffer + l.ring);
    filt::FillMirrorTable(o->colIdx, w, kPad, 1);
    filt::FillMirrorTable(o->rowIdx, h, kPad, 1);
    o->width = w;
    o->height = h;
    o->r = r;
    o->ringRows = RingRows(h, r);
    o->area = (2 * r + 1) * (2 * r + 1);
    int bits = 0;
    while ((int32_t(1) << bits) < o->area) ++bits;
    o->quotientShift = kSumBits + bits;
    o->quotientMul = uint32_t(((uint64_t(1) << o->quotientShift) + uint64_t(o->area) - 1) / uint64_t(o->area));
    return THALOX_OK;
}

// Running sums of one source row over the mirrored row window.
void RowSums(const AlgMeanObject* o, const int16_t* __restrict s, int32_t* __restrict d) {
    const int w = o->width, r = o->r;
    const int32_t* col = o->colIdx + kPad;
    // Inside the frame the window needs no index table.
    const int inFrom = std::min(r, w), inTo = std::max(inFrom, w - r - 1);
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

// The row sums of frame row y, summed now unless the ring holds them.
const int32_t* RingRow(const AlgMeanObject* o, const int16_t* src, int y) {
    const int slot = y % o->ringRows;
    int32_t* d = o->ring + size_t(slot) * o->width;
    if (o->ringRow[slot] != y) {
        RowSums(o, src + size_t(y) * o->width, d);
        o->ringRow[slot] = y;
    }
    return d;
}

FILT_INLINE void AddRow(int32_t* __restrict acc, const int32_t* __restrict p, int w) {
    for (int x = 0; x < w; ++x) acc[x] += p[x];
}

FILT_INLINE void SubtractRow(int32_t* __restrict acc, const int32_t* __restrict p, int w) {
    for (int x = 0; x < w; ++x) acc[x] -= p[x];
}

FILT_INLINE void Divide(const int32_t* __restrict acc, int16_t* __restrict d, int w, uint64_t mul, int shift) {
    for (int x = 0; x < w; ++x) {
        const int32_t s = acc[x];
        const uint32_t m = uint32_t(s < 0 ? -s : s);
        const int32_t q = int32_t((uint64_t(m) * mul) >> shift);
        d[x] = int16_t(s < 0 ? -q : q);
    }
}

FILT_INLINE void MeanBody(const AlgMeanObject* o, const int16_t* src, int16_t* dst) {
    const int w = o->width, h = o->height, r = o->r;
    const int32_t* row = o->rowIdx + kPad;
    for (int k = 0; k < o->ringRows; ++k) o->ringRow[k] = -1;
    int32_t* acc = o->acc;
    std::memset(acc, 0, size_t(w) * sizeof *acc);
    for (int t = -r; t <= r; ++t) AddRow(acc, RingRow(o, src, row[t]), w);
    for (int y = 0; y < h; ++y) {
        Divide(acc, dst + size_t(y) * w, w, o->quotientMul, o->quotientShift);
        if (y + 1 < h) {
            SubtractRow(acc, RingRow(o, src, row[y - r]), w);
            AddRow(acc, RingRow(o, src, row[y + r + 1]), w);
        }
    }
}

void MeanSse2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) { MeanBody(o, src, dst); }
FILT_AVX2 void MeanAvx2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) { MeanBody(o, src, dst); }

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
    (filt::UseAvx2() ? MeanAvx2 : MeanSse2)(obj, src, dst);
    return THALOX_OK;
}
