// Calibrating frames: the blended mapping with the composite table, and the two
// older executors that blend per pixel.
#include "Alg/Cali.h"

void Cali_Execute(const Cali* c, int16_t* frame) {
    if (!c || !frame) return;
    const int k = c->planes, top = k - 1, shift = c->lay.pixelShift;
    const int16_t* brk = c->brk[c->active];
    const CaliSeg* seg = c->seg[c->active];
    const int16_t* table = c->composite;
    const int64_t pixels = c->lay.pixels;
    int m = 0;
    for (int64_t p = 0; p < pixels; ++p, brk += k, seg += k) {
        const int r = frame[p];
        // From the previous pixel's interval; the top plane is 32,767 and 32,767 itself stays in the top interval.
        while (m > 0 && r < brk[m - 1]) --m;
        while (m < top && r >= brk[m]) ++m;
        const int32_t v = ((r * int32_t(seg[m].slope)) >> shift) + seg[m].intercept;
        frame[p] = table[int16_t(v)];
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
