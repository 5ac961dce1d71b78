// Box mean: running sums along rows, then along columns, over mirrored
// borders; the quotient truncates toward zero.
#include <algorithm>
#include <cstring>

#include <immintrin.h>

#include "Alg/FilterUtil.h"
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
    int16_t* padRow;       // width + 2r + 8: one source row with its mirrored borders
    uint32_t* prefix;      // width + 2r + 9: prefix sums of padRow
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
    a.Take(o->padRow, size_t(w) + 2 * kMaxRadius + 8);
    a.Take(o->prefix, size_t(w) + 2 * kMaxRadius + 9);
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

// The same sums as differences of prefix sums, eight at a time: the prefix
// within each half of a vector by shifted adds, then across the halves and
// from the vector before. Sums wrap modulo 2^32; their differences are exact.
FILT_AVX2 void RowSumsAvx2(const AlgMeanObject* o, const int16_t* __restrict s, int32_t* __restrict d) {
    const int w = o->width, r = o->r, n = w + 2 * r;
    const int32_t* col = o->colIdx + kPad;
    int16_t* __restrict pad = o->padRow;
    uint32_t* __restrict p = o->prefix;
    for (int i = 0; i < r; ++i) pad[i] = s[col[i - r]];
    std::memcpy(pad + r, s, size_t(w) * sizeof *s);
    for (int i = 0; i < r; ++i) pad[r + w + i] = s[col[w + i]];
    p[0] = 0;
    __m256i carry = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(7);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + i)));
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
        const __m256i lowTotal = _mm256_shuffle_epi32(x, 0xFF);
        x = _mm256_add_epi32(x, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
        x = _mm256_add_epi32(x, carry);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 1), x);
        carry = _mm256_permutevar8x32_epi32(x, last);
    }
    for (; i < n; ++i) p[i + 1] = p[i] + uint32_t(int32_t(pad[i]));
    const int span = 2 * r + 1;
    for (int x = 0; x < w; ++x) d[x] = int32_t(p[x + span] - p[x]);
}

// The row sums of frame row y, summed now unless the ring holds them.
const int32_t* RingRow(const AlgMeanObject* o, const int16_t* src, int y, bool avx2) {
    const int slot = y % o->ringRows;
    int32_t* d = o->ring + size_t(slot) * o->width;
    if (o->ringRow[slot] != y) {
        if (avx2)
            RowSumsAvx2(o, src + size_t(y) * o->width, d);
        else
            RowSums(o, src + size_t(y) * o->width, d);
        o->ringRow[slot] = y;
    }
    return d;
}

FILT_INLINE void AddRow(int32_t* __restrict acc, const int32_t* __restrict p, int w) {
    for (int x = 0; x < w; ++x) acc[x] += p[x];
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

FILT_INLINE void MeanBody(const AlgMeanObject* o, const int16_t* src, int16_t* dst, bool avx2) {
    const int w = o->width, h = o->height, r = o->r;
    const int32_t* row = o->rowIdx + kPad;
    for (int k = 0; k < o->ringRows; ++k) o->ringRow[k] = -1;
    int32_t* acc = o->acc;
    std::memset(acc, 0, size_t(w) * sizeof *acc);
    for (int t = -r; t <= r; ++t) AddRow(acc, RingRow(o, src, row[t], avx2), w);
    for (int y = 0; y < h; ++y) {
        // The two rows never share a ring slot; both are summed before the
        // output row is written, and in place the source row y + r + 1 is still intact.
        const int32_t* gone = RingRow(o, src, row[y - r], avx2);
        const int32_t* in = RingRow(o, src, row[y + r + 1], avx2);
        OutputRow(acc, in, gone, dst + size_t(y) * w, w, o->area, o->inverse);
    }
}

void MeanSse2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) { MeanBody(o, src, dst, false); }
FILT_AVX2 void MeanAvx2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) { MeanBody(o, src, dst, true); }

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
