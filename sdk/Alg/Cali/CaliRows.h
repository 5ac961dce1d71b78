// One row of Cali_Execute, written once over a small set of vector operations
// and compiled per instruction set (CaliExecute.cpp for SSE2, CaliExecuteAvx2.cpp
// with -mavx2). Internal linkage: each kernel file keeps its own copy.
//
// With rising breakpoints a pixel's interval is the number of breakpoints at or
// below r, so the walk of the scalar form becomes a select per plane. The
// mapping is done in 16-bit lanes: only the low 16 bits of the 32-bit result
// are kept, and those are bits [shift, shift + 16) of r x slope.
#pragma once

#include <immintrin.h>

#include <cstdint>

// The vector operations of one instruction set: mm is _mm or _mm256, bits 128 or 256.
#define CALIROWS_OPS(Name, Register, lanes, mm, bits)                                                          \
    struct Name {                                                                                              \
        using Reg = Register;                                                                                  \
        static constexpr int kLanes = lanes;                                                                   \
        static Reg Load(const int16_t* p) { return mm##_loadu_si##bits(reinterpret_cast<const Reg*>(p)); }     \
        static void Store(int16_t* p, Reg a) { mm##_store_si##bits(reinterpret_cast<Reg*>(p), a); }            \
        static Reg Greater(Reg a, Reg b) { return mm##_cmpgt_epi16(a, b); }                                    \
        static Reg Select(Reg mask, Reg a, Reg b) {                                                            \
            return mm##_or_si##bits(mm##_and_si##bits(mask, a), mm##_andnot_si##bits(mask, b));                \
        }                                                                                                      \
        static Reg MulLo(Reg a, Reg b) { return mm##_mullo_epi16(a, b); }                                      \
        static Reg MulHi(Reg a, Reg b) { return mm##_mulhi_epi16(a, b); }                                      \
        static Reg SignMask(Reg a) { return mm##_srai_epi16(a, 15); }                                          \
        static Reg Add(Reg a, Reg b) { return mm##_add_epi16(a, b); }                                          \
        static Reg And(Reg a, Reg b) { return mm##_and_si##bits(a, b); }                                       \
        static Reg Or(Reg a, Reg b) { return mm##_or_si##bits(a, b); }                                         \
        static Reg Srl(Reg a, __m128i n) { return mm##_srl_epi16(a, n); }                                      \
        static Reg Sll(Reg a, __m128i n) { return mm##_sll_epi16(a, n); }                                      \
        static Reg Sra(Reg a, __m128i n) { return mm##_sra_epi16(a, n); }                                      \
    }

namespace {

namespace calirows {

// Interval of r among the top rising breakpoints at x.
inline int Interval(const int16_t* brk, int w, int top, int x, int r) {
    int m = 0;
    while (m < top && r >= brk[int64_t(m) * w + x]) ++m;
    return m;
}

inline int16_t MapOne(int r, uint16_t slope, int16_t icpt, int shift, const int16_t* table) {
    return table[int16_t(((r * int32_t(slope)) >> shift) + icpt)];
}

template <class V>
void MapRow(int16_t* r, int w, const int16_t* brk, const uint16_t* slope, const int16_t* icpt, int top, int shift,
            const int16_t* table) {
    using Reg = typename V::Reg;
    constexpr int n = V::kLanes;
    const bool high = shift >= 16;
    const __m128i down = _mm_cvtsi32_si128(high ? shift - 16 : shift);
    const __m128i up = _mm_cvtsi32_si128(16 - shift);
    alignas(32) int16_t v[n];
    int x = 0;
    for (; x + n <= w; x += n) {
        const Reg raw = V::Load(r + x);
        Reg s = V::Load(reinterpret_cast<const int16_t*>(slope) + x);
        Reg c = V::Load(icpt + x);
        for (int m = 1; m <= top; ++m) {
            // Keep the lower interval where r < breakpoint m - 1.
            const Reg below = V::Greater(V::Load(brk + int64_t(m - 1) * w + x), raw);
            s = V::Select(below, s, V::Load(reinterpret_cast<const int16_t*>(slope) + int64_t(m) * w + x));
            c = V::Select(below, c, V::Load(icpt + int64_t(m) * w + x));
        }
        // r signed, slope unsigned: the signed high half plus r where slope >= 32768.
        const Reg lo = V::MulLo(raw, s);
        const Reg hi = V::Add(V::MulHi(raw, s), V::And(raw, V::SignMask(s)));
        const Reg part = high ? V::Sra(hi, down) : V::Or(V::Srl(lo, down), V::Sll(hi, up));
        V::Store(v, V::Add(part, c));
        for (int j = 0; j < n; ++j) r[x + j] = table[v[j]];
    }
    for (; x < w; ++x) {
        const int m = Interval(brk, w, top, x, r[x]);
        r[x] = MapOne(r[x], slope[int64_t(m) * w + x], icpt[int64_t(m) * w + x], shift, table);
    }
}

}  // namespace calirows

}  // namespace
