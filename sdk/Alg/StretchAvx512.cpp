// The stretch's BGRA pixel loops built for AVX-512: sixteen colours a store.
#include "Alg/StrColourLoop.h"

namespace {

inline void Store16(uint32_t* out, const uint32_t* block) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), _mm512_load_si512(block));
}

}  // namespace

STR_COLOUR_KERNELS(Avx512, 16, Store16)
