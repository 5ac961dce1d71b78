// One row of Cali_Execute built for AVX2.
#include "Alg/Cali.h"
#include "Alg/CaliRows.h"

namespace {

// The operations that calirows::MapRow is instantiated with. Each maps to a single AVX2 operation
// on signed or unsigned 16-bit lanes, so the row algorithm itself stays free of instruction-set
// details.
struct Avx2 {
    using Reg = __m256i;
    static constexpr int kLanes = 16;
    static Reg Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    // Unlike Load, this needs p on a 32-byte boundary; an unaligned address faults.
    static void Store(int16_t* p, Reg a) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a); }
    static Reg Greater(Reg a, Reg b) { return _mm256_cmpgt_epi16(a, b); }
    // The intrinsic takes its second operand where the mask is set, hence the swapped order: a
    // where mask is set, b elsewhere.
    static Reg Select(Reg mask, Reg a, Reg b) { return _mm256_blendv_epi8(b, a, mask); }
    static Reg MulLo(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg MulHi(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    // All ones for a negative lane, 0 otherwise.
    static Reg SignMask(Reg a) { return _mm256_srai_epi16(a, 15); }
    static Reg Add(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg Srl(Reg a, __m128i n) { return _mm256_srl_epi16(a, n); }
    static Reg Sll(Reg a, __m128i n) { return _mm256_sll_epi16(a, n); }
    static Reg Sra(Reg a, __m128i n) { return _mm256_sra_epi16(a, n); }
};

}  // namespace

void Cali_MapRowAvx2(int16_t* r, int w, const int16_t* brk, const uint16_t* slope, const int16_t* icpt, int top,
                     int shift, const int16_t* table) {
    // Executes AVX2 instructions without testing for them, so the caller must have checked the
    // processor.
    calirows::MapRow<Avx2>(r, w, brk, slope, icpt, top, shift, table);
}
