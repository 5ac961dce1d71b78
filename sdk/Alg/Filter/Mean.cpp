// Box mean: running sums along rows, then along columns, over mirrored
// borders; the quotient truncates toward zero.
#include <algorithm>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"
#include "Alg/Filter/MeanRows.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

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

}  // namespace

void Mean_RunSse2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) { MeanBody(o, src, dst, SimdLevel::Sse2); }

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
    static const auto run = Simd_Pick(Mean_RunSse2, Mean_RunAvx2);
    run(obj, src, dst);
    return THALOX_OK;
}
