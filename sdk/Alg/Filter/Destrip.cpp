// Destriping: a one-dimensional guided filter along each kept row separates
// fine detail from the scene; the details of each column averaged over
// neighbouring kept rows estimate the column offset, which is subtracted.
#include <algorithm>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

namespace {

constexpr int kMaxRadius = 16;
constexpr int kPad = kMaxRadius + 1;  // index-table margin: the window plus the running step
constexpr double kRecipLast = double((1 << 24) - 1);

}  // namespace

struct IRDestripObject {
    DestripInfoStruct applied;
    uint8_t* buffer;
    size_t bufferBytes;
    int width;
    int height;
    int r0, L0;
    int r1, L1;
    int stepShift;  // the row step k is 1 << stepShift
    int kept;       // rows of the detail and estimate planes
    int subT;
    int counter;
    double bias;    // L0^2 s0_regular^2
    double invDen, epsDen;  // 1 / (1024 L0^2) and half of it, for the smoothing's quotient
    double invL1, epsL1;    // 1 / L1 and half of it
    // Views into the buffer; padded rows hold width + 2 * r0 entries.
    int32_t* pad1;      // padded row: x, then a
    double* pad2;       // padded row: x^2, then (1024 - a) * S1
    int32_t* part1;    // partial sums of the window sums
    double* part2;
    int32_t* s1;        // window sums of pad1
    double* s2;         // window sums of pad2
    int32_t* colSum;    // one row: running column sums
    int32_t* colIdx;    // width + 2 * kPad: mirrored column index
    int32_t* rowOff;    // kept + 2 * kPad: mirrored kept-row offset
    int16_t* detail;    // kept x width
    int16_t* estimate;  // kept x width
};

namespace {

void Lay(filt::Arena& a, IRDestripObject* o, int width, int kept) {
    const size_t w = size_t(width), padded = w + 2 * kMaxRadius, plane = w * size_t(kept);
    a.Take(o->pad1, padded);
    a.Take(o->pad2, padded);
    a.Take(o->part1, padded);
    a.Take(o->part2, padded);
    a.Take(o->s1, w);
    a.Take(o->s2, w);
    a.Take(o->colSum, w);
    a.Take(o->colIdx, w + 2 * kPad);
    a.Take(o->rowOff, size_t(kept) + 2 * kPad);
    a.Take(o->detail, plane);
    a.Take(o->estimate, plane);
}

int StepShift(int subY) {
    int s = 0;
    while ((2 << s) <= subY) ++s;
    return s;
}

void DropBuffer(IRDestripObject* o) {
    Sdk_Free(o->buffer);
    o->buffer = nullptr;
    o->bufferBytes = 0;
    std::memset(&o->applied, 0, sizeof o->applied);
}

// Detail of one row: x minus its guided-filter smoothing over L0 pixels. The
// window sums S1 (of x) and S2 (of x^2) give the slope
// a = floor(2^20 j / (1024 j + bias)) with j = min((L0 S2 - S1^2) >> 10, 2^24 - 1)
// and d = (1024 - a) S1; their window sums give the smoothing
// (L0 x sum a + sum d) / (1024 L0^2), truncated. All steps are integers below
// 2^53 in double, so they are exact; the slope's quotient is corrected to the
// integer one and the smoothing (below 2^17 in magnitude) truncates exactly.
FILT_INLINE void RowDetail(const IRDestripObject* o, const int16_t* __restrict src, int16_t* __restrict out,
                           SimdLevel level) {
    const int w = o->width, r = o->r0;
    const int32_t* col = o->colIdx + kPad;
    int32_t* __restrict p1 = o->pad1;
    double* __restrict p2 = o->pad2;
    int32_t* __restrict s1 = o->s1;
    double* __restrict s2 = o->s2;
    filt::PadRow(src, w, r, col, p1);
    for (int k = 0; k < w + 2 * r; ++k) p2[k] = double(p1[k]) * double(p1[k]);
    filt::RowSums(level, p1, w, r, o->part1, s1);
    filt::RowSums(level, p2, w, r, o->part2, s2);
    const double L0 = o->L0, bias = o->bias;
    int32_t* __restrict a = p1 + r;
    double* __restrict d = p2 + r;
    // Two loops: a clamp before a division keeps the compiler from vectorizing.
    for (int x = 0; x < w; ++x) {
        const double m = s1[x];
        a[x] = int32_t(std::min((L0 * s2[x] - m * m) * (1.0 / 1024), kRecipLast));
    }
    for (int x = 0; x < w; ++x) {
        const int32_t slope = filt::Reciprocal(double(a[x]), bias);
        a[x] = slope;
        d[x] = double(1024 - slope) * double(s1[x]);
    }
    filt::MirrorMargins(p1, w, r, col);
    filt::MirrorMargins(p2, w, r, col);
    filt::RowSums(level, p1, w, r, o->part1, s1);
    filt::RowSums(level, p2, w, r, o->part2, s2);
    const double inv = o->invDen, eps = o->epsDen;
    for (int x = 0; x < w; ++x) {
        const int32_t v = src[x];
        const int32_t smoothed = filt::TruncDiv(double(s1[x]) * (L0 * double(v)) + s2[x], inv, eps);
        out[x] = filt::Saturate16(v - smoothed);
    }
}

// Subtracts estimate row i from the frame rows it stands for.
FILT_INLINE void ApplyRow(const IRDestripObject* o, int i, int16_t* frame) {
    const size_t w = size_t(o->width);
    const int16_t* __restrict e = o->estimate + size_t(i) * w;
    for (int g = 0; g < 1 << o->stepShift; ++g) {
        int16_t* __restrict p = frame + ((size_t(i) << o->stepShift) + size_t(g)) * w;
        for (size_t x = 0; x < w; ++x) p[x] = filt::Saturate16(int32_t(p[x]) - int32_t(e[x]));
    }
}

// Column means of the detail plane over L1 kept rows (mirrored at the kept-row
// count), truncated toward zero (exact: the sums stay below 2^21); each row of
// them is applied as soon as it is made.
FILT_INLINE void ColumnMean(const IRDestripObject* o, int16_t* frame) {
    const int w = o->width, r = o->r1;
    const int32_t* row = o->rowOff + kPad;
    int32_t* __restrict sum = o->colSum;
    const auto same = [](int16_t v) { return int32_t(v); };
    std::memset(sum, 0, size_t(w) * sizeof *sum);
    for (int t = -r; t <= r; ++t) filt::AddRow(sum, o->detail + row[t], w, same);
    const double inv = o->invL1, eps = o->epsL1;
    for (int i = 0; i < o->kept; ++i) {
        int16_t* __restrict e = o->estimate + size_t(i) * w;
        for (int x = 0; x < w; ++x) e[x] = int16_t(filt::TruncDiv(double(sum[x]), inv, eps));
        filt::SlideRow(sum, o->detail + row[i + r + 1], o->detail + row[i - r], w, same);
        ApplyRow(o, i, frame);
    }
}

FILT_INLINE void Run(IRDestripObject* o, int16_t* frame, bool renew, SimdLevel level) {
    if (!renew) {
        for (int i = 0; i < o->kept; ++i) ApplyRow(o, i, frame);
        return;
    }
    for (int i = 0; i < o->kept; ++i)
        RowDetail(o, frame + (size_t(i) << o->stepShift) * size_t(o->width), o->detail + size_t(i) * o->width, level);
    ColumnMean(o, frame);
}

void RunSse2(IRDestripObject* o, int16_t* frame, bool renew) { Run(o, frame, renew, SimdLevel::Sse2); }
FILT_AVX2 void RunAvx2(IRDestripObject* o, int16_t* frame, bool renew) { Run(o, frame, renew, SimdLevel::Avx2); }
FILT_AVX512 void RunAvx512(IRDestripObject* o, int16_t* frame, bool renew) { Run(o, frame, renew, SimdLevel::Avx512); }

}  // namespace

IRDestripObject* IRDestrip_Create(void) {
    return static_cast<IRDestripObject*>(Sdk_Calloc(sizeof(IRDestripObject)));
}

void IRDestrip_Free(IRDestripObject** obj) {
    if (!obj || !*obj) return;
    Sdk_Free((*obj)->buffer);
    Sdk_Free(*obj);
    *obj = nullptr;
}

int IRDestrip_IsValid(const DestripInfoStruct* info) {
    if (!info) return 0;
    const bool ok = info->width >= 80 && info->height >= 60 && info->s0_radius >= 1 && info->s0_radius <= 16 &&
                    info->s0_regular != 0 && info->s1_radius >= 1 && info->s1_radius <= 16 &&
                    info->s1_regular != 0 && info->sub_y >= 1 && info->sub_y <= 16 && info->sub_t >= 1 &&
                    info->sub_t <= 16;
    return ok ? 1 : 0;
}

int IRDestrip_SetConfig(IRDestripObject* obj, const DestripInfoStruct* info) {
    if (!obj || !info) return THALOX_ERR_ARGUMENT;
    if (obj->buffer && std::memcmp(&obj->applied, info, sizeof *info) == 0) return THALOX_OK;
    if (!IRDestrip_IsValid(info)) return THALOX_ERR_ARGUMENT;

    const int stepShift = StepShift(info->sub_y);
    const int kept = info->height >> stepShift;
    filt::Arena measure(nullptr);
    Lay(measure, obj, info->width, kept);
    if (!filt::Reserve(obj->buffer, obj->bufferBytes, measure.Bytes())) {
        DropBuffer(obj);
        return THALOX_ERR_NO_MEMORY;
    }
    filt::Arena views(obj->buffer);
    Lay(views, obj, info->width, kept);

    obj->width = info->width;
    obj->height = info->height;
    obj->r0 = info->s0_radius;
    obj->L0 = 2 * obj->r0 + 1;
    obj->r1 = info->s1_radius;
    obj->L1 = 2 * obj->r1 + 1;
    obj->stepShift = stepShift;
    obj->kept = kept;
    obj->subT = info->sub_t;
    obj->counter = 0;
    filt::FillMirrorTable(obj->colIdx, obj->width, kPad, 1);
    filt::FillMirrorTable(obj->rowOff, obj->kept, kPad, obj->width);
    const double reg = info->s0_regular;
    obj->bias = double(obj->L0) * obj->L0 * reg * reg;
    obj->invDen = 1.0 / (1024.0 * obj->L0 * obj->L0);
    obj->epsDen = 0.5 * obj->invDen;
    obj->invL1 = 1.0 / obj->L1;
    obj->epsL1 = 0.5 * obj->invL1;
    std::memset(obj->estimate, 0, size_t(obj->width) * size_t(kept) * 2);
    std::memcpy(&obj->applied, info, sizeof *info);
    return THALOX_OK;
}

int IRDestrip_Execute(IRDestripObject* obj, int16_t* frame, int width, int height, int temporal) {
    if (!obj) return THALOX_ERR_ARGUMENT;
    if (!obj->buffer) return THALOX_OK;
    if (!frame || width != obj->width || height != obj->height) return THALOX_ERR_ARGUMENT;
    if (obj->applied.type == IRDestripType_None) return THALOX_OK;

    bool renew = true;
    if (temporal && obj->subT >= 2) {
        renew = obj->counter == 0;
        obj->counter = obj->counter + 1 == obj->subT ? 0 : obj->counter + 1;
    }
    // Both column types truncate the same quotient.
    const SimdLevel level = filt::Level();
    (level == SimdLevel::Avx512 ? RunAvx512 : level == SimdLevel::Avx2 ? RunAvx2 : RunSse2)(obj, frame, renew);
    return THALOX_OK;
}
