// One row of Cali_Execute built for AVX2.
#include "Alg/Cali/Cali.h"
#include "Alg/Cali/CaliRows.h"

namespace {

CALIROWS_OPS(Avx2, __m256i, 16, _mm256, 256);

}  // namespace

void Cali_MapRowAvx2(int16_t* r, int w, const int16_t* brk, const uint16_t* slope, const int16_t* icpt, int top,
                     int shift, const int16_t* table) {
    calirows::MapRow<Avx2>(r, w, brk, slope, icpt, top, shift, table);
}
