// Denoising: a self-guided filter whose slope tends to 0 in flat areas (the
// pixel takes its neighbourhood mean) and to 1 at edges (it keeps its value).
// The coefficients come from the frame itself or from every 2nd or 4th pixel.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Alg/FilterUtil.h"
#include "ThaloxSDK.h"

namespace {

constexpr int kMaxRadius = 16;
constexpr int kPad = kMaxRadius + 1;  // index-table margin: the window plus the running step
constexpr size_t kRecipCount = size_t(1) << 20;
constexpr int64_t kRecipLast = int64_t(kRecipCount) - 1;
constexpr size_t kAppliedBytes = 32;

}  // namespace

struct IRDenoiseObject {
    uint8_t applied[kAppliedBytes];  // the first 32 bytes of the applied record
    uint8_t* buffer;
    size_t bufferBytes;
    int type;
    int width, height;
    int factorShift;        // reduction factor f = 1 << factorShift
    int workW, workH;       // working size, rounded up
    int r;
    int64_t area;           // N = (2r + 1)^2
    double outDivisor;      // 1024 x N^2
    // Views into the buffer.
    uint16_t* recip;        // 2^20 entries
    int32_t* colIdx;        // workW + 2 * kPad: mirrored column index
    int32_t* rowOff;        // workH + 2 * kPad: mirrored row offset in the working frame
    int64_t* h2;            // workW x workH: row sums of g^2
    int64_t* hB;            // workW x workH: row sums of b
    int64_t* acc2;          // workW: running column sums
    int64_t* bRow;          // workW
    int32_t* h1;            // workW x workH: row sums of g
    int32_t* hA;            // workW x workH: row sums of a
    int32_t* acc1;          // workW
    int32_t* aRow;          // workW
    int16_t* reduced;       // workW x workH, types 2 and 3
};

namespace {

struct Layout {
    size_t h2, hB, acc2, bRow, h1, hA, acc1, aRow, colIdx, rowOff, recip, reduced, total;
};

Layout MakeLayout(int workW, int workH) {
    const size_t w = size_t(workW), plane = size_t(workW) * size_t(workH);
    Layout l{};
    size_t at = 0;
    auto take = [&at](size_t bytes) {
        const size_t here = at;
        at += (bytes + 15) & ~size_t(15);
        return here;
    };
    l.h2 = take(plane * 8);
    l.hB = take(plane * 8);
    l.acc2 = take(w * 8);
    l.bRow = take(w * 8);
    l.h1 = take(plane * 4);
    l.hA = take(plane * 4);
    l.acc1 = take(w * 4);
    l.aRow = take(w * 4);
    l.colIdx = take((w + 2 * kPad) * 4);
    l.rowOff = take((size_t(workH) + 2 * kPad) * 4);
    l.recip = take(kRecipCount * 2);
    l.reduced = take(plane * 2);
    l.total = at;
    return l;
}

int FactorShift(int type) { return type == IRDenoiseType_GFSub2 ? 1 : (type == IRDenoiseType_GFSub4 ? 2 : 0); }

// Running sums of one row over the mirrored window: out1 = sum of in1, out2 = sum of in2.
template <class T1, class T2>
void RowSums(const T1* in1, const T2* in2, int32_t* out1, int64_t* out2, int w, int r, const int32_t* col) {
    int64_t s1 = 0, s2 = 0;
    for (int t = -r; t <= r; ++t) {
        s1 += in1[col[t]];
        s2 += in2[col[t]];
    }
    for (int x = 0; x < w; ++x) {
        out1[x] = int32_t(s1);
        out2[x] = s2;
        const int in = col[x + r + 1], gone = col[x - r];
        s1 += int64_t(in1[in]) - in1[gone];
        s2 += int64_t(in2[in]) - in2[gone];
    }
}

// Starts the column running sums at row 0: acc = sum of rows -r..r (mirrored).
void StartColumns(const int32_t* p1, const int64_t* p2, int32_t* acc1, int64_t* acc2, int w, int r,
                  const int32_t* row) {
    std::memset(acc1, 0, size_t(w) * sizeof *acc1);
    std::memset(acc2, 0, size_t(w) * sizeof *acc2);
    for (int t = -r; t <= r; ++t) {
        const int32_t* q1 = p1 + row[t];
        const int64_t* q2 = p2 + row[t];
        for (int x = 0; x < w; ++x) {
            acc1[x] += q1[x];
            acc2[x] += q2[x];
        }
    }
}

// Moves the column running sums from row y to row y + 1.
void StepColumns(const int32_t* p1, const int64_t* p2, int32_t* acc1, int64_t* acc2, int w, int r, int y,
                 const int32_t* row) {
    const int32_t *in1 = p1 + row[y + r + 1], *gone1 = p1 + row[y - r];
    const int64_t *in2 = p2 + row[y + r + 1], *gone2 = p2 + row[y - r];
    for (int x = 0; x < w; ++x) {
        acc1[x] += in1[x] - gone1[x];
        acc2[x] += in2[x] - gone2[x];
    }
}

// a * x + b over the window, divided by 1024 N^2 and rounded to nearest (halves up).
inline int16_t Output(int64_t area, int64_t x, int64_t sumA, int64_t sumB, double divisor) {
    const int64_t num = area * x * sumA + 1024 * sumB;
    return filt::Saturate16(int64_t(std::floor(double(num) / divisor + 0.5)));
}

void Filter(IRDenoiseObject* o, int16_t* frame) {
    const int w = o->workW, h = o->workH, r = o->r, f = o->factorShift;
    const int32_t* col = o->colIdx + kPad;
    const int32_t* row = o->rowOff + kPad;
    const int16_t* g = frame;
    if (f > 0) {
        for (int i = 0; i < h; ++i) {
            const int16_t* src = frame + (size_t(i) << f) * size_t(o->width);
            int16_t* dst = o->reduced + size_t(i) * w;
            for (int j = 0; j < w; ++j) dst[j] = src[size_t(j) << f];
        }
        g = o->reduced;
    }

    // Row sums of g and g^2.
    for (int i = 0; i < h; ++i) {
        const int16_t* p = g + size_t(i) * w;
        for (int j = 0; j < w; ++j) o->bRow[j] = int32_t(p[j]) * p[j];
        RowSums(p, o->bRow, o->h1 + size_t(i) * w, o->h2 + size_t(i) * w, w, r, col);
    }

    // Column sums give S1 and S2 of each window; its slope a (in 1/1024) and
    // offset b go straight into row sums.
    const int64_t N = o->area;
    StartColumns(o->h1, o->h2, o->acc1, o->acc2, w, r, row);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int64_t s1 = o->acc1[x], s2 = o->acc2[x];
            int64_t j = (N * s2 - s1 * s1) >> 10;
            if (j > kRecipLast) j = kRecipLast;
            const int32_t a = o->recip[j];
            o->aRow[x] = a;
            o->bRow[x] = s1 - ((s1 * a) >> 10);
        }
        RowSums(o->aRow, o->bRow, o->hA + size_t(y) * w, o->hB + size_t(y) * w, w, r, col);
        if (y + 1 < h) StepColumns(o->h1, o->h2, o->acc1, o->acc2, w, r, y, row);
    }

    // Column sums of the coefficients, then every pixel of the working pixel's block.
    StartColumns(o->hA, o->hB, o->acc1, o->acc2, w, r, row);
    const double divisor = o->outDivisor;
    for (int y = 0; y < h; ++y) {
        const size_t y0 = size_t(y) << f, y1 = std::min(size_t(y + 1) << f, size_t(o->height));
        for (size_t fy = y0; fy < y1; ++fy) {
            int16_t* p = frame + fy * size_t(o->width);
            if (f == 0) {
                for (int x = 0; x < w; ++x) p[x] = Output(N, p[x], o->acc1[x], o->acc2[x], divisor);
            } else {
                for (int x = 0; x < o->width; ++x)
                    p[x] = Output(N, p[x], o->acc1[x >> f], o->acc2[x >> f], divisor);
            }
        }
        if (y + 1 < h) StepColumns(o->hA, o->hB, o->acc1, o->acc2, w, r, y, row);
    }
}

void DropBuffer(IRDenoiseObject* o) {
    std::free(o->buffer);
    o->buffer = nullptr;
    o->bufferBytes = 0;
    o->width = o->height = 0;
    std::memset(o->applied, 0, sizeof o->applied);
}

}  // namespace

IRDenoiseObject* IRDenoise_Create(void) {
    return static_cast<IRDenoiseObject*>(filt::Calloc(sizeof(IRDenoiseObject)));
}

void IRDenoise_Free(IRDenoiseObject** obj) {
    if (!obj || !*obj) return;
    std::free((*obj)->buffer);
    std::free(*obj);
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
    if (obj->buffer && std::memcmp(obj->applied, bytes, kAppliedBytes) == 0 &&
        std::memcmp(bytes + kAppliedBytes, kZeros, sizeof kZeros) == 0)
        return THALOX_OK;
    if (!IRDenoise_IsValid(info) || info->type > IRDenoiseType_GFSub4) return THALOX_ERR_ARGUMENT;

    const int shift = FactorShift(info->type);
    const int f = 1 << shift;
    const int workW = (info->width + f - 1) >> shift, workH = (info->height + f - 1) >> shift;
    const Layout l = MakeLayout(workW, workH);
    if (!obj->buffer || obj->bufferBytes != l.total) {
        DropBuffer(obj);
        obj->buffer = static_cast<uint8_t*>(filt::Calloc(l.total));
        if (!obj->buffer) return THALOX_ERR_NO_MEMORY;
        obj->bufferBytes = l.total;
    }
    uint8_t* b = obj->buffer;
    obj->h2 = reinterpret_cast<int64_t*>(b + l.h2);
    obj->hB = reinterpret_cast<int64_t*>(b + l.hB);
    obj->acc2 = reinterpret_cast<int64_t*>(b + l.acc2);
    obj->bRow = reinterpret_cast<int64_t*>(b + l.bRow);
    obj->h1 = reinterpret_cast<int32_t*>(b + l.h1);
    obj->hA = reinterpret_cast<int32_t*>(b + l.hA);
    obj->acc1 = reinterpret_cast<int32_t*>(b + l.acc1);
    obj->aRow = reinterpret_cast<int32_t*>(b + l.aRow);
    obj->colIdx = reinterpret_cast<int32_t*>(b + l.colIdx);
    obj->rowOff = reinterpret_cast<int32_t*>(b + l.rowOff);
    obj->recip = reinterpret_cast<uint16_t*>(b + l.recip);
    obj->reduced = reinterpret_cast<int16_t*>(b + l.reduced);

    obj->type = info->type;
    obj->width = info->width;
    obj->height = info->height;
    obj->factorShift = shift;
    obj->workW = workW;
    obj->workH = workH;
    obj->r = info->gf_radius >> shift;
    if (obj->r == 0) obj->r = 1;
    obj->area = int64_t(2 * obj->r + 1) * (2 * obj->r + 1);
    obj->outDivisor = double(1024 * obj->area * obj->area);
    const int64_t eps = int64_t(info->gf_regular) * info->gf_regular;
    filt::FillReciprocal(obj->recip, kRecipCount, obj->area * obj->area * eps);
    filt::FillMirrorTable(obj->colIdx, workW, kPad, 1);
    filt::FillMirrorTable(obj->rowOff, workH, kPad, workW);
    std::memcpy(obj->applied, bytes, kAppliedBytes);
    return THALOX_OK;
}

int IRDenoise_Execute(IRDenoiseObject* obj, int16_t* frame, unsigned width, unsigned height) {
    if (!obj || !frame) return THALOX_ERR_ARGUMENT;
    if (!obj->buffer || obj->type == IRDenoiseType_None || width != unsigned(obj->width) ||
        height != unsigned(obj->height))
        return THALOX_ERR_STATE;
    Filter(obj, frame);
    return THALOX_OK;
}
