// The stretch's BGRA pixel loops built for AVX-512: as the AVX2 forms, sixteen
// colours a store.
#include <immintrin.h>

#include "Alg/StrObject.h"

void Str_ColourAvx512(const int16_t* temps, size_t n, const uint32_t* colour, uint32_t* out) {
    const uint32_t* c = colour + kStrTableBias;
    size_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 63) != 0) {
        out[i] = c[temps[i]];
        ++i;
    }
    for (; i + 16 <= n; i += 16) {
        alignas(64) uint32_t v[16];
        for (int k = 0; k < 16; ++k) {
            v[k] = c[temps[i + size_t(k)]];
        }
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i), _mm512_load_si512(v));
    }
    _mm_sfence();
    for (; i < n; ++i) {
        out[i] = c[temps[i]];
    }
}

void Str_DetailColourAvx512(const int16_t* temps, const int16_t* detail, size_t n, const uint8_t* lut,
                            const uint32_t* wide, uint32_t* out) {
    size_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 63) != 0) {
        out[i] = Str_DetailColourOf(temps, detail, i, lut, wide);
        ++i;
    }
    for (; i + 16 <= n; i += 16) {
        alignas(64) uint32_t c[16];
        for (int k = 0; k < 16; ++k) {
            c[k] = Str_DetailColourOf(temps, detail, i + size_t(k), lut, wide);
        }
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i), _mm512_load_si512(c));
    }
    _mm_sfence();
    for (; i < n; ++i) {
        out[i] = Str_DetailColourOf(temps, detail, i, lut, wide);
    }
}
