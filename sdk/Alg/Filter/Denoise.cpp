// Denoising: a self-guided filter whose slope tends to 0 in flat areas (the
// pixel takes its neighbourhood mean) and to 1 at edges (it keeps its value).
// The coefficients come from the frame itself or from every 2nd or 4th pixel.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Alg/Filter/DenoiseRows.h"
#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

namespace {

// Sets up and runs the in-place denoising of 16-bit frames. SetConfig checks the record, derives
// the working size, radius and constants, and lays the rows and planes into one buffer; Execute
// then filters frames of exactly that size through the build Simd_Pick chose. Lay runs twice with
// equal arguments, first to measure and then to place the views, so both passes must take the same
// views in the same order.
void Lay(filt::Arena& l, IRDenoiseObject* o, int width, int workW, int workH, int ringRows) {
    const size_t w = size_t(workW), padded = w + 2 * kMaxRadius, ring = size_t(ringRows) * w;
    l.Take(o->colIdx, w + 2 * kPad);
    l.Take(o->rowIdx, size_t(workH) + 2 * kPad);
    l.Take(o->ringRow, size_t(ringRows));
    l.Take(o->ringA, ring);
    l.Take(o->ringB, ring);
    l.Take(o->acc1, padded, kMaxRadius);
    l.Take(o->acc2, padded, kMaxRadius);
    l.Take(o->accA, padded, kMaxRadius);
    l.Take(o->accB, padded, kMaxRadius);
    l.Take(o->part1, padded);
    l.Take(o->part2, padded);
    l.Take(o->sum1, w);
    l.Take(o->sum2, w);
    l.Take(o->sumA, w);
    l.Take(o->sumB, w);
    l.Take(o->wideA, size_t(width));
    l.Take(o->wideB, size_t(width));
    l.Take(o->reduced, w * size_t(workH));
}

int FactorShift(int type) { return type == IRDenoiseType_GFSub2 ? 1 : (type == IRDenoiseType_GFSub4 ? 2 : 0); }

// Sliding the sums from row y to y + 1 needs rows y - r and y + r + 1 together, hence 2r + 2
// slots: r = 4 keeps 10 rows, or all 8 of an 8-row frame.
int RingRows(int h, int r) { return h < 2 * r + 2 ? h : 2 * r + 2; }

void DropBuffer(IRDenoiseObject* o) {
    Sdk_Free(o->buffer);
    o->buffer = nullptr;
    o->bufferBytes = 0;
    o->width = o->height = 0;
    std::memset(o->applied, 0, sizeof o->applied);
}

}  // namespace

// The views of b's sums are laid out for double, so the int32 form fits in them too.
void Denoise_FilterSse2(IRDenoiseObject* o, int16_t* frame) {
    o->narrowB ? Filter<int32_t>(o, frame, SimdLevel::Sse2) : Filter<double>(o, frame, SimdLevel::Sse2);
}

IRDenoiseObject* IRDenoise_Create(void) {
    return static_cast<IRDenoiseObject*>(Sdk_Calloc(sizeof(IRDenoiseObject)));
}

void IRDenoise_Free(IRDenoiseObject** obj) {
    if (!obj || !*obj) return;
    Sdk_Free((*obj)->buffer);
    Sdk_Free(*obj);
    *obj = nullptr;
}

int IRDenoise_IsValid(const DenoiseInfoStruct* info) {
    if (!info) return 0;
    const bool ok = info->width >= 32 && info->height >= 32 && info->gf_radius >= 1 && info->gf_radius <= 16 &&
                    info->gf_regular >= 1 && info->gf_regular <= 40;
    return ok ? 1 : 0;
}

int IRDenoise_SetConfig(IRDenoiseObject* obj, const DenoiseInfoStruct* info) {
    if (!obj || !info) return THALOX_ERR_ARGUMENT;
    static const uint8_t kZeros[sizeof(DenoiseInfoStruct) - kAppliedBytes] = {};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(info);
    // An unchanged record keeps the current setup; non-zero bytes past the first 32 rule this
    // shortcut out.
    if (obj->buffer && std::memcmp(obj->applied, bytes, kAppliedBytes) == 0 &&
        std::memcmp(bytes + kAppliedBytes, kZeros, sizeof kZeros) == 0)
        return THALOX_OK;
    if (!IRDenoise_IsValid(info) || info->type > IRDenoiseType_GFSub4) return THALOX_ERR_ARGUMENT;

    const int shift = FactorShift(info->type);
    const int f = 1 << shift;
    // Rounded up so that x >> shift stays inside the working row: width 641 at shift 2 gives 161
    // columns, and x = 640 reads column 160.
    const int workW = (info->width + f - 1) >> shift, workH = (info->height + f - 1) >> shift;
    int r = info->gf_radius >> shift;
    if (r == 0) r = 1;
    const int ringRows = RingRows(workH, r);
    filt::Arena measure(nullptr);
    Lay(measure, obj, info->width, workW, workH, ringRows);
    if (!filt::Reserve(obj->buffer, obj->bufferBytes, measure.Bytes())) {
        DropBuffer(obj);
        return THALOX_ERR_NO_MEMORY;
    }
    filt::Arena views(obj->buffer);
    Lay(views, obj, info->width, workW, workH, ringRows);

    obj->type = info->type;
    obj->width = info->width;
    obj->height = info->height;
    obj->factorShift = shift;
    obj->workW = workW;
    obj->workH = workH;
    obj->r = r;
    obj->ringRows = ringRows;
    obj->area = int64_t(2 * obj->r + 1) * (2 * obj->r + 1);
    // area is at most 225 for int32 sums: r = 7 gives 225 * 225 * 32768 = 1658880000, below 2^31,
    // while r = 8 (area 289) needs double.
    obj->narrowB = obj->area * obj->area * 32768 < (int64_t(1) << 31);
    obj->outInverse = 1.0 / double(1024 * obj->area * obj->area);
    obj->outHalf = 0.5 + 0.25 * obj->outInverse;
    const int64_t eps = int64_t(info->gf_regular) * info->gf_regular;
    obj->bias = double(obj->area * obj->area * eps);
    filt::FillMirrorTable(obj->colIdx, workW, kPad, 1);
    filt::FillMirrorTable(obj->rowIdx, workH, kPad, 1);
    // Stored last, so the shortcut above matches only a finished setup.
    std::memcpy(obj->applied, bytes, kAppliedBytes);
    return THALOX_OK;
}

int IRDenoise_Execute(IRDenoiseObject* obj, int16_t* frame, unsigned width, unsigned height) {
    if (!obj || !frame) return THALOX_ERR_ARGUMENT;
    // A type of None can be configured, yet it is refused here and the frame stays as it was.
    if (!obj->buffer || obj->type == IRDenoiseType_None || width != unsigned(obj->width) ||
        height != unsigned(obj->height))
        return THALOX_ERR_STATE;
    static const auto filter = Simd_Pick(Denoise_FilterSse2, Denoise_FilterAvx2, Denoise_FilterAvx512);
    filter(obj, frame);
    return THALOX_OK;
}
