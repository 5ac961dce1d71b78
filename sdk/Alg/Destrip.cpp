// Destriping: a one-dimensional guided filter along each kept row separates
// fine detail from the scene; the details of each column averaged over
// neighbouring kept rows estimate the column offset, which is subtracted.
#include <cstdlib>
#include <cstring>

#include "Alg/FilterUtil.h"
#include "ThaloxSDK.h"

namespace {

// Removes column offsets from a frame in place. SetConfig checks the settings, lays out one buffer
// and fills its lookup tables. Execute then measures detail on the kept rows into one plane,
// averages it down the columns into a second plane and subtracts that from the frame. The estimate
// plane outlives the call, so in temporal mode several frames can share one measurement.
constexpr int kMaxRadius = 16;
// At the largest radius the last running step reads entry w - 1 + 16 + 1 = w + 16, which is the
// final one when the table runs from -17 to w + 16.
constexpr int kPad = kMaxRadius + 1;  // index-table margin: the window plus the running step
constexpr size_t kRecipCount = size_t(1) << 24;
constexpr int64_t kRecipLast = int64_t(kRecipCount) - 1;
constexpr int kQuotientShift = 40;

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
    // Position in the temporal cycle, 0 to subT - 1; at 0 the next temporal frame renews the
    // estimate.
    int counter;
    uint64_t quotientMul;  // floor(2^40 / L1) + 1: exact quotients of sums below 2^40 / L1
    // Views into the buffer.
    uint16_t* recip;     // 2^24 entries
    int64_t* d;          // one row: (1024 - a) * S1
    int64_t* colSum;     // one row: running column sums
    int32_t* a;          // one row: filter slopes
    int32_t* colIdx;     // width + 2 * kPad: mirrored column index
    int32_t* rowOff;     // kept + 2 * kPad: mirrored kept-row offset
    int16_t* detail;     // kept x width
    int16_t* estimate;   // kept x width
};

namespace {

struct Layout {
    size_t recip, d, colSum, a, colIdx, rowOff, detail, estimate, total;
};

// Sizes are rounded up to multiples of 16, so each view starts at such an offset: for width 100,
// colIdx needs 134 x 4 = 536 bytes and takes 544. The radii play no part, as the tables use the
// fixed margin kPad.
Layout MakeLayout(int width, int kept) {
    const size_t w = size_t(width), plane = size_t(width) * size_t(kept);
    Layout l{};
    size_t at = 0;
    auto take = [&at](size_t bytes) {
        const size_t here = at;
        at += (bytes + 15) & ~size_t(15);
        return here;
    };
    l.d = take(w * 8);
    l.colSum = take(w * 8);
    l.a = take(w * 4);
    l.colIdx = take((w + 2 * kPad) * 4);
    l.rowOff = take((size_t(kept) + 2 * kPad) * 4);
    l.recip = take(kRecipCount * 2);
    l.detail = take(plane * 2);
    l.estimate = take(plane * 2);
    l.total = at;
    return l;
}

// Finds the largest s with 2^s <= subY, so a step that is not a power of two is rounded down: 6
// gives s = 2, a step of 4.
int StepShift(int subY) {
    int s = 0;
    while ((2 << s) <= subY) ++s;
    return s;
}

void DropBuffer(IRDestripObject* o) {
    std::free(o->buffer);
    o->buffer = nullptr;
    o->bufferBytes = 0;
    std::memset(&o->applied, 0, sizeof o->applied);
}

// Detail of one row: x minus its guided-filter smoothing over L0 pixels.
void RowDetail(const IRDestripObject* o, const int16_t* src, int16_t* out) {
    const int w = o->width, r = o->r0;
    const int64_t L0 = o->L0;
    const int32_t* col = o->colIdx + kPad;
    int64_t s1 = 0, s2 = 0;
    for (int t = -r; t <= r; ++t) {
        const int64_t v = src[col[t]];
        s1 += v;
        s2 += v * v;
    }
    for (int x = 0; x < w; ++x) {
        // L0 * s2 - s1 * s1 is L0^2 times the window variance and cannot be negative. Samples 0,
        // 0, 32 give 3 x 1024 - 32 x 32 = 2048, so index 2. Strong edges exceed the table and
        // share its last entry.
        int64_t j = (L0 * s2 - s1 * s1) >> 10;
        if (j > kRecipLast) j = kRecipLast;
        const int32_t a = o->recip[j];
        o->a[x] = a;
        // The offset stays multiplied by 1024 x L0 instead of being divided here, so the only
        // rounding in the smoothing is the final division.
        o->d[x] = int64_t(1024 - a) * s1;
        const int64_t in = src[col[x + r + 1]], gone = src[col[x - r]];
        s1 += in - gone;
        s2 += in * in - gone * gone;
    }
    // Needs a and d for the whole row, since each window also reads coefficients to the right of
    // its pixel.
    int64_t sa = 0, sd = 0;
    for (int t = -r; t <= r; ++t) {
        sa += o->a[col[t]];
        sd += o->d[col[t]];
    }
    // The sums carry a factor L0 from each of the two window passes and 1024 from the slope. A
    // flat row of 100 with L0 = 3 gives (900a + 900 x (1024 - a)) / 9216 = 100 for any a, hence
    // zero detail.
    const int64_t den = L0 * L0 * 1024;
    for (int x = 0; x < w; ++x) {
        const int64_t v = src[x];
        const int64_t smoothed = (sa * (L0 * v) + sd) / den;
        out[x] = filt::Saturate16(v - smoothed);
        const int in = col[x + r + 1], gone = col[x - r];
        sa += o->a[in] - o->a[gone];
        sd += o->d[in] - o->d[gone];
    }
}

void DestripRowDetail(IRDestripObject* o, const int16_t* frame) {
    for (int i = 0; i < o->kept; ++i)
        RowDetail(o, frame + (size_t(i) << o->stepShift) * size_t(o->width), o->detail + size_t(i) * o->width);
}

// Column means of the detail plane over L1 kept rows (mirrored at the kept-row
// count), truncated toward zero; kDivide divides, otherwise multiply and shift.
template <bool kDivide>
void ColumnMean(IRDestripObject* o) {
    const int w = o->width, r = o->r1;
    const int32_t* row = o->rowOff + kPad;
    int64_t* sum = o->colSum;
    std::memset(sum, 0, size_t(w) * sizeof *sum);
    for (int t = -r; t <= r; ++t) {
        const int16_t* p = o->detail + row[t];
        for (int x = 0; x < w; ++x) sum[x] += p[x];
    }
    const int64_t L1 = o->L1;
    const uint64_t mul = o->quotientMul;
    for (int i = 0; i < o->kept; ++i) {
        int16_t* e = o->estimate + size_t(i) * w;
        for (int x = 0; x < w; ++x) {
            const int64_t s = sum[x];
            if (kDivide) {
                e[x] = int16_t(s / L1);
            } else {
                // The magnitude is multiplied and the sign put back afterwards, because shifting a
                // negative product would round down instead of toward zero. With L1 = 3, -8
                // becomes -2, as in the dividing variant.
                const uint64_t m = s < 0 ? uint64_t(-s) : uint64_t(s);
                const int64_t q = int64_t((m * mul) >> kQuotientShift);
                e[x] = int16_t(s < 0 ? -q : q);
            }
        }
        // The sums slide over the detail plane, which must stay unchanged until the last row is
        // done; the means therefore go to a separate plane.
        const int16_t* in = o->detail + row[i + r + 1];
        const int16_t* gone = o->detail + row[i - r];
        for (int x = 0; x < w; ++x) sum[x] += in[x] - gone[x];
    }
}

// Each kept row's estimate corrects the whole block of k frame rows that starts at it.
void DestripApply(const IRDestripObject* o, int16_t* frame) {
    const size_t w = size_t(o->width);
    const int k = 1 << o->stepShift;
    for (int i = 0; i < o->kept; ++i) {
        const int16_t* e = o->estimate + size_t(i) * w;
        for (int g = 0; g < k; ++g) {
            int16_t* p = frame + ((size_t(i) << o->stepShift) + size_t(g)) * w;
            // Subtracted in 32 bits because the result can leave the 16-bit range: 32000 - (-1000)
            // is 33000.
            for (size_t x = 0; x < w; ++x) p[x] = filt::Saturate16(int32_t(p[x]) - int32_t(e[x]));
        }
    }
}

}  // namespace

IRDestripObject* IRDestrip_Create(void) {
    return static_cast<IRDestripObject*>(filt::Calloc(sizeof(IRDestripObject)));
}

void IRDestrip_Free(IRDestripObject** obj) {
    if (!obj || !*obj) return;
    std::free((*obj)->buffer);
    std::free(*obj);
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
    // Repeating the same settings keeps the estimate and the place in the temporal cycle, so
    // callers can pass them before each frame. The comparison is bytewise over the whole struct.
    if (obj->buffer && std::memcmp(&obj->applied, info, sizeof *info) == 0) return THALOX_OK;
    if (!IRDestrip_IsValid(info)) return THALOX_ERR_ARGUMENT;

    const int stepShift = StepShift(info->sub_y);
    // Rounded down so that each block of rows lies inside the frame: height 62 with a step of 4
    // keeps 15 rows, covering rows 0 to 59.
    const int kept = info->height >> stepShift;
    const Layout l = MakeLayout(info->width, kept);
    if (!obj->buffer || obj->bufferBytes != l.total) {
        DropBuffer(obj);
        obj->buffer = static_cast<uint8_t*>(filt::Calloc(l.total));
        if (!obj->buffer) return THALOX_ERR_NO_MEMORY;
        obj->bufferBytes = l.total;
    }
    // The views are set again even when the buffer is reused, since an equal total does not prove
    // equal offsets.
    uint8_t* b = obj->buffer;
    obj->recip = reinterpret_cast<uint16_t*>(b + l.recip);
    obj->d = reinterpret_cast<int64_t*>(b + l.d);
    obj->colSum = reinterpret_cast<int64_t*>(b + l.colSum);
    obj->a = reinterpret_cast<int32_t*>(b + l.a);
    obj->colIdx = reinterpret_cast<int32_t*>(b + l.colIdx);
    obj->rowOff = reinterpret_cast<int32_t*>(b + l.rowOff);
    obj->detail = reinterpret_cast<int16_t*>(b + l.detail);
    obj->estimate = reinterpret_cast<int16_t*>(b + l.estimate);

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
    // The + 1 keeps exact multiples from falling short. For L1 = 3 the floor is 366503875925; 9
    // times that is 3 below 3 x 2^40 and would shift down to 2, while with the + 1 it gives 3.
    obj->quotientMul = (uint64_t(1) << kQuotientShift) / uint64_t(obj->L1) + 1;
    filt::FillMirrorTable(obj->colIdx, obj->width, kPad, 1);
    filt::FillMirrorTable(obj->rowOff, obj->kept, kPad, obj->width);
    const int64_t reg = info->s0_regular;
    // The squared regularisation is scaled by L0^2 to match the table index, which is built from
    // L0^2 times the variance.
    filt::FillReciprocal(obj->recip, kRecipCount, int64_t(obj->L0) * obj->L0 * reg * reg);
    std::memset(obj->estimate, 0, size_t(obj->width) * size_t(kept) * 2);
    std::memcpy(&obj->applied, info, sizeof *info);
    return THALOX_OK;
}

int IRDestrip_Execute(IRDestripObject* obj, int16_t* frame, int width, int height, int temporal) {
    if (!obj) return THALOX_ERR_ARGUMENT;
    // An object without a buffer, never configured or left so by a failed allocation, passes the
    // frame through unchanged and reports success.
    if (!obj->buffer) return THALOX_OK;
    if (!frame || width != obj->width || height != obj->height) return THALOX_ERR_ARGUMENT;
    if (obj->applied.type == IRDestripType_None) return THALOX_OK;

    bool renew = true;
    // With subT = 3, temporal frames 1, 4 and 7 renew the estimate and those between reuse it. A
    // non-temporal call always renews and leaves the counter alone, so later temporal frames may
    // reuse its estimate.
    if (temporal && obj->subT >= 2) {
        renew = obj->counter == 0;
        obj->counter = obj->counter + 1 == obj->subT ? 0 : obj->counter + 1;
    }
    if (renew) {
        DestripRowDetail(obj, frame);
        if (obj->applied.type == IRDestripType_ColV1opt)
            ColumnMean<false>(obj);
        else
            ColumnMean<true>(obj);
    }
    DestripApply(obj, frame);
    return THALOX_OK;
}
