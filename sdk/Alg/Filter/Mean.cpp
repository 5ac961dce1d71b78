// Box mean: running sums along rows, then along columns, over mirrored
// borders; the quotient truncates toward zero.
#include <algorithm>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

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

// Row sums live in a ring of 2r + 2 rows (slot = row mod ring size): with the
// column window moving down one row per step, every row is summed once and is
// still held when the mirrored bottom rows come back to it. A frame of fewer
// rows keeps all of them. So each source row is read before the output row of
// the same index is written, and the mean may work in place.
int RingRows(int h, int r) { return std::min(h, 2 * r + 2); }

void Lay(filt::Arena& a, AlgMeanObject* o, int w, int h, int r) {
    const size_t ringRows = size_t(RingRows(h, r));
    a.Take(o->colIdx, size_t(w) + 2 * kPad);
    a.Take(o->rowIdx, size_t(h) + 2 * kPad);
    a.Take(o->ringRow, ringRows);
    a.Take(o->acc, size_t(w));
    a.Take(o->ring, ringRows * size_t(w));
    a.Take(o->pad, size_t(w) + 2 * kMaxRadius);
    a.Take(o->part, size_t(w) + 2 * kMaxRadius);
}

int Prepare(AlgMeanObject* o, int w, int h, int r) {
    if (o->buffer && o->width == w && o->height == h && o->r == r) return THALOX_OK;
    filt::Arena measure(nullptr);
    Lay(measure, o, w, h, r);
    if (!filt::Reserve(o->buffer, o->bufferBytes, measure.Bytes())) {
        o->width = o->height = o->r = 0;
        return THALOX_ERR_UNSUPPORTED;
    }
    filt::Arena views(o->buffer);
    Lay(views, o, w, h, r);
    filt::FillMirrorTable(o->colIdx, w, kPad, 1);
    filt::FillMirrorTable(o->rowIdx, h, kPad, 1);
    o->width = w;
    o->height = h;
    o->r = r;
    o->ringRows = RingRows(h, r);
    o->area = (2 * r + 1) * (2 * r + 1);
    o->inverse = 1.0f / float(o->area);
    return THALOX_OK;
}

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

void MeanSse2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) { MeanBody(o, src, dst, SimdLevel::Sse2); }
FILT_AVX2 void MeanAvx2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) {
    MeanBody(o, src, dst, SimdLevel::Avx2);
}

}  // namespace

AlgMeanObject* Alg_MeanCreate(void) { return static_cast<AlgMeanObject*>(Sdk_Calloc(sizeof(AlgMeanObject))); }

void Alg_MeanFree(AlgMeanObject** obj) {
    if (!obj || !*obj) return;
    Sdk_Free((*obj)->buffer);
    Sdk_Free(*obj);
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
