// The delta run in 32 lanes (AVX-512 BW). Most of the prefix sum uses shifts
// inside 64-bit lanes, which are cheaper than shuffles across the register.
#include <immintrin.h>

#include "Preview/DeltaRun.h"

void DeltaRun_Avx512(uint16_t first, const int8_t* deltas, int64_t count, int16_t* out, int64_t deltaRoom,
                     int64_t outRoom) {
    out[0] = static_cast<int16_t>(first);
    ++out;
    int64_t i = 0;
    __m512i carry = _mm512_set1_epi16(static_cast<int16_t>(first));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lastWord = _mm512_set1_epi16(31);
    const int64_t end = DeltaRun_BlockEnd(count, deltaRoom, outRoom, 32);
    for (; i < end; i += 32) {
        __m512i d = _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(deltas + i)));
        // Prefix sums of the four words of each 64-bit lane. The masked forms
        // with every lane set: GCC 12 warns about the plain ones.
        constexpr __mmask8 all = 0xFF;
        d = _mm512_add_epi16(d, _mm512_maskz_slli_epi64(all, d, 16));
        d = _mm512_add_epi16(d, _mm512_maskz_slli_epi64(all, d, 32));
        // Each lane's total in all its words, summed over the lanes up to it
        // (shifted in by one, two and four lanes); the lane's own total comes off.
        __m512i total = _mm512_maskz_srli_epi64(all, d, 48);
        total = _mm512_or_si512(total, _mm512_maskz_slli_epi64(all, total, 16));
        total = _mm512_or_si512(total, _mm512_maskz_slli_epi64(all, total, 32));
        __m512i upTo = _mm512_add_epi16(total, _mm512_maskz_alignr_epi64(all, total, zero, 7));
        upTo = _mm512_add_epi16(upTo, _mm512_maskz_alignr_epi64(all, upTo, zero, 6));
        upTo = _mm512_add_epi16(upTo, _mm512_maskz_alignr_epi64(all, upTo, zero, 4));
        d = _mm512_add_epi16(d, _mm512_sub_epi16(upTo, total));
        _mm512_storeu_si512(out + i, _mm512_add_epi16(d, carry));
        // The carry takes only the block's total, off the prefix chain.
        carry = _mm512_add_epi16(carry, _mm512_permutexvar_epi16(lastWord, d));
    }
    if (i < count) {
        DeltaRun_Plain(deltas, i, count, out);
    }
}
