// The stretch's BGRA pixel loops built for AVX2: eight colours a store.
#include "Alg/Filter/StrColourLoop.h"

namespace {

inline void Store8(uint32_t* out, const uint32_t* block) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), _mm256_load_si256(reinterpret_cast<const __m256i*>(block)));
}

}  // namespace

STR_COLOUR_KERNELS(Avx2, 8, Store8)
