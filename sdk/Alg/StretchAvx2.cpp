// The stretch's BGRA pixel loop built for AVX2: eight colours looked up one
// by one (a gather is slower on current processors) and stored around the
// cache, since a frame's output is larger than the cache and read later.
#include <immintrin.h>

#include "Alg/StrObject.h"

void Str_ColourAvx2(const int16_t* temps, size_t n, const uint32_t* colour, uint32_t* out) {
    const uint32_t* c = colour + kStrTableBias;
    const int* base = reinterpret_cast<const int*>(c);
    size_t i = 0;
    // Up to the first 32-byte boundary of the output.
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0) {
        out[i] = c[temps[i]];
        ++i;
    }
    for (; i + 8 <= n; i += 8) {
        const int16_t* t = temps + i;
        const __m256i v = _mm256_setr_epi32(base[t[0]], base[t[1]], base[t[2]], base[t[3]], base[t[4]], base[t[5]],
                                            base[t[6]], base[t[7]]);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    _mm_sfence();
    for (; i < n; ++i) {
        out[i] = c[temps[i]];
    }
}

void Str_DetailColourAvx2(const int16_t* temps, const int16_t* detail, size_t n, const uint8_t* lut,
                          const uint32_t* wide, uint32_t* out) {
    size_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0) {
        out[i] = Str_DetailColourOf(temps, detail, i, lut, wide);
        ++i;
    }
    for (; i + 8 <= n; i += 8) {
        // Plain stores into an aligned block, then one load: cheaper than inserting lanes.
        alignas(32) uint32_t c[8];
        for (int k = 0; k < 8; ++k) {
            c[k] = Str_DetailColourOf(temps, detail, i + size_t(k), lut, wide);
        }
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), _mm256_load_si256(reinterpret_cast<const __m256i*>(c)));
    }
    _mm_sfence();
    for (; i < n; ++i) {
        out[i] = Str_DetailColourOf(temps, detail, i, lut, wide);
    }
}
