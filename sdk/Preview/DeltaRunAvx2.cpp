// The delta run in 16 lanes (AVX2).
#include <immintrin.h>

#include "Preview/DeltaRun.h"

void DeltaRun_Avx2(uint16_t first, const int8_t* deltas, int64_t count, int16_t* out, int64_t deltaRoom,
                   int64_t outRoom) {
    out[0] = static_cast<int16_t>(first);
    ++out;
    int64_t i = 0;
    // Prefix sums inside each 128-bit half, then the low half's total added to
    // the high half. The carry takes only the block's total (off the prefix
    // chain), so consecutive blocks overlap.
    __m256i carry = _mm256_set1_epi16(static_cast<int16_t>(first));
    const int64_t end = DeltaRun_BlockEnd(count, deltaRoom, outRoom, 16);
    for (; i < end; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + i));
        __m256i d = _mm256_cvtepi8_epi16(bytes);
        d = _mm256_add_epi16(d, _mm256_slli_si256(d, 2));
        d = _mm256_add_epi16(d, _mm256_slli_si256(d, 4));
        d = _mm256_add_epi16(d, _mm256_slli_si256(d, 8));
        const __m256i halves = _mm256_shuffle_epi32(_mm256_shufflehi_epi16(d, 0xFF), 0xFF);
        d = _mm256_add_epi16(d, _mm256_permute2x128_si256(halves, halves, 0x08));
        const __m256i last = _mm256_shuffle_epi32(_mm256_shufflehi_epi16(d, 0xFF), 0xFF);
        const __m256i total = _mm256_permute2x128_si256(last, last, 0x11);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi16(d, carry));
        carry = _mm256_add_epi16(carry, total);
    }
    if (i < count) {
        DeltaRun_Plain(deltas, i, count, out);
    }
}
