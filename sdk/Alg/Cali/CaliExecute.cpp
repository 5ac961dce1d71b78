// Calibrating frames: the blended mapping with the composite table, and the two
// older executors that blend per pixel.
#include "Alg/Cali/Cali.h"
#include "Alg/Cali/CaliRows.h"
#include "Common/Simd.h"

namespace {

CALIROWS_OPS(Sse2, __m128i, 8, _mm, 128);

}  // namespace

void Cali_MapRowSse2(int16_t* r, int w, const int16_t* brk, const uint16_t* slope, const int16_t* icpt, int top,
                     int shift, const int16_t* table) {
    calirows::MapRow<Sse2>(r, w, brk, slope, icpt, top, shift, table);
}

void Cali_Execute(const Cali* c, int16_t* frame) {
    if (!c || !frame) return;
    static const CaliRowFn mapRow = Simd_Pick<CaliRowFn>(Cali_MapRowSse2, Cali_MapRowAvx2);
    const int k = c->planes, top = k - 1, shift = c->lay.pixelShift, w = c->lay.width, h = c->lay.height;
    const int set = c->active;
    const int16_t* table = c->composite;
    int m = 0;  // the interval of the previous pixel
    for (int y = 0; y < h; ++y) {
        int16_t* r = frame + int64_t(y) * w;
        const int16_t* brk = c->brk[set] + int64_t(y) * top * w;
        const uint16_t* slope = c->slope[set] + int64_t(y) * k * w;
        const int16_t* icpt = c->icpt[set] + int64_t(y) * k * w;
        if (c->rowRising[set][y]) {
            // Where breakpoints rise the walk below ends at the same interval from anywhere.
            const int last = r[w - 1];
            mapRow(r, w, brk, slope, icpt, top, shift, table);
            m = calirows::Interval(brk, w, top, w - 1, last);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const int v = r[x];
            // From the previous pixel's interval; 32,767 itself stays in the top interval.
            while (m > 0 && v < brk[int64_t(m - 1) * w + x]) --m;
            while (m < top && v >= brk[int64_t(m) * w + x]) ++m;
            r[x] = calirows::MapOne(v, slope[int64_t(m) * w + x], icpt[int64_t(m) * w + x], shift, table);
        }
    }
}

namespace {

// The segment of environment g whose inner breakpoints bracket r, walking from k.
inline int Segment(const Cali* c, int g, int64_t p, int r, int k) {
    const int last = c->lay.breakCount - 2;
    while (k > 0 && r < Cali_Breaks(c, g, k)[p]) --k;
    while (k < last && r >= Cali_Breaks(c, g, k + 1)[p]) ++k;
    return k;
}

inline int32_t Value(const Cali* c, int g, int k, int64_t p, int r) {
    const CaliSeg& s = Cali_Segs(c, g, k)[p];
    return int32_t(((int64_t(r) * s.slope) >> c->lay.pixelShift) + s.intercept);
}

template <bool kFromPrevious>
void RunOld(const Cali* c, int fpaTemp, const int16_t* src, int16_t* dst) {
    int i, w;
    Cali_Interval(c->fpa, c->lay.envCount, fpaTemp, &i, &w);
    const int middle = (c->lay.breakCount - 2) / 2;
    int k0 = middle, k1 = middle;
    for (int64_t p = 0; p < c->lay.pixels; ++p) {
        const int r = src[p];
        if (!kFromPrevious) k0 = k1 = middle;
        k0 = Segment(c, i, p, r, k0);
        k1 = Segment(c, i + 1, p, r, k1);
        const int64_t v0 = Value(c, i, k0, p, r), v1 = Value(c, i + 1, k1, p, r);
        dst[p] = int16_t((((v1 - v0) * w) >> 10) + v0);
    }
}

}  // namespace

void Cali_Execute201601(const Cali* c, int fpaTemp, const int16_t* src, int16_t* dst) {
    if (c && src && dst) RunOld<false>(c, fpaTemp, src, dst);
}

void Cali_Execute201704(const Cali* c, int fpaTemp, int16_t* frame) {
    if (c && frame) RunOld<true>(c, fpaTemp, frame, frame);
}
