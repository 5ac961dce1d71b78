// The delta run in 8 lanes (SSE2, the baseline of x86-64).
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Preview/DeltaRun.h"

void DeltaRun_Sse2(uint16_t first, const int8_t* deltas, int64_t count, int16_t* out, int64_t deltaRoom,
                   int64_t outRoom) {
    out[0] = static_cast<int16_t>(first);
    ++out;
    int64_t i = 0;
#ifdef __SSE2__
    // Eight prefix sums per step in 16-bit lanes; the lanes wrap like the plain
    // loop. The carry takes only the block's total, off the prefix chain.
    __m128i carry = _mm_set1_epi16(static_cast<int16_t>(first));
    const int64_t end = DeltaRun_BlockEnd(count, deltaRoom, outRoom, 8);
    for (; i < end; i += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(deltas + i));
        __m128i d = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
        d = _mm_add_epi16(d, _mm_slli_si128(d, 2));
        d = _mm_add_epi16(d, _mm_slli_si128(d, 4));
        d = _mm_add_epi16(d, _mm_slli_si128(d, 8));
        const __m128i total = _mm_shuffle_epi32(_mm_shufflehi_epi16(d, 0xFF), 0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(d, carry));
        carry = _mm_add_epi16(carry, total);
    }
#endif
    if (i < count) {
        DeltaRun_Plain(deltas, i, count, out);
    }
}
