// The stretch's BGRA pixel loop with detail built for AVX-512. The plain loop
// has no form here: its AVX2 form measured faster.
//
// The grey levels of a stretch of the row are looked up first, eight to a
// store; then 64 pixels at a time add their detail, clip to 0..255 and take
// each colour byte from the palette's planes held in registers (two-table
// byte permutes), and the four planes are interleaved back into BGRA. The
// stores go through the cache: streaming them around it measured slower.
#include <cstring>

#include "Alg/Filter/StrColourLoop.h"

namespace {

constexpr size_t kBlock = 64;   // pixels a vector step colours
constexpr size_t kChunk = 512;  // grey levels looked up ahead

// Palette bytes of one channel: 256 entries in four registers.
struct Plane {
    __m512i t0, t1, t2, t3;
};

inline __m512i PickBytes(const Plane& p, __m512i grey, __mmask64 upper) {
    const __m512i low = _mm512_permutex2var_epi8(p.t0, grey, p.t1);
    const __m512i high = _mm512_permutex2var_epi8(p.t2, grey, p.t3);
    return _mm512_mask_blend_epi8(upper, low, high);
}

// The byte order that makes the lane-wise interleave below come out in pixel
// order: result register m, 128-bit lane j, dword k holds pixel 16m + 4j + k.
__m512i InterleaveOrder() {
    alignas(64) uint8_t order[kBlock];
    for (int m = 0; m < 4; ++m) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                order[16 * j + 4 * m + k] = static_cast<uint8_t>(16 * m + 4 * j + k);
            }
        }
    }
    return _mm512_load_si512(order);
}

// grey[k] = lut[temps[k]] for k < n (a multiple of 8).
void GreyLevels(const int16_t* temps, size_t n, const uint8_t* lut, uint8_t* grey) {
    for (size_t k = 0; k < n; k += 8) {
        uint64_t eight = 0;
        for (size_t j = 0; j < 8; ++j) {
            eight |= uint64_t(lut[temps[k + j]]) << (8 * j);
        }
        std::memcpy(grey + k, &eight, 8);
    }
}

}  // namespace

void Str_DetailColourAvx512(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c,
                            uint32_t* out) {
    size_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 63) != 0) {
        out[i] = Str_DetailColourOf(temps, detail, i, c.lut, c.wide);
        ++i;
    }
    if (i + kBlock <= n) {
        Plane planes[4];
        for (int ch = 0; ch < 4; ++ch) {
            const uint8_t* p = c.planes + 256 * ch;
            planes[ch] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64), _mm512_loadu_si512(p + 128),
                          _mm512_loadu_si512(p + 192)};
        }
        const __m512i order = InterleaveOrder();
        const __m512i zero = _mm512_setzero_si512();
        alignas(64) uint8_t grey[kChunk];
        while (i + kBlock <= n) {
            const size_t count = (n - i < kChunk ? n - i : kChunk) / kBlock * kBlock;
            GreyLevels(temps + i, count, c.lut, grey);
            for (size_t k = 0; k < count; k += kBlock) {
                const int16_t* d = detail + i + k;
                // grey + detail as words, clipped to 0..255 on the way back to bytes.
                __m512i lo = _mm512_cvtepu8_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(grey + k)));
                __m512i hi = _mm512_cvtepu8_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(grey + k + 32)));
                lo = _mm512_max_epi16(_mm512_add_epi16(lo, _mm512_loadu_si512(d)), zero);
                hi = _mm512_max_epi16(_mm512_add_epi16(hi, _mm512_loadu_si512(d + 32)), zero);
                // The masked forms with every lane set: GCC 12 warns about the plain ones.
                constexpr __mmask32 all32 = ~__mmask32(0);
                constexpr __mmask64 all64 = ~__mmask64(0);
                const __m512i packed =
                    _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(_mm512_maskz_cvtusepi16_epi8(all32, lo)),
                                             _mm512_maskz_cvtusepi16_epi8(all32, hi), 1);
                const __m512i index = _mm512_maskz_permutexvar_epi8(all64, order, packed);
                const __mmask64 upper = _mm512_movepi8_mask(index);
                const __m512i b = PickBytes(planes[0], index, upper);
                const __m512i g = PickBytes(planes[1], index, upper);
                const __m512i r = PickBytes(planes[2], index, upper);
                const __m512i a = PickBytes(planes[3], index, upper);
                const __m512i bgLow = _mm512_unpacklo_epi8(b, g);
                const __m512i bgHigh = _mm512_unpackhi_epi8(b, g);
                const __m512i raLow = _mm512_unpacklo_epi8(r, a);
                const __m512i raHigh = _mm512_unpackhi_epi8(r, a);
                uint32_t* o = out + i + k;
                _mm512_store_si512(reinterpret_cast<__m512i*>(o), _mm512_unpacklo_epi16(bgLow, raLow));
                _mm512_store_si512(reinterpret_cast<__m512i*>(o + 16), _mm512_unpackhi_epi16(bgLow, raLow));
                _mm512_store_si512(reinterpret_cast<__m512i*>(o + 32), _mm512_unpacklo_epi16(bgHigh, raHigh));
                _mm512_store_si512(reinterpret_cast<__m512i*>(o + 48), _mm512_unpackhi_epi16(bgHigh, raHigh));
            }
            i += count;
        }
        _mm_sfence();
    }
    for (; i < n; ++i) {
        out[i] = Str_DetailColourOf(temps, detail, i, c.lut, c.wide);
    }
}
