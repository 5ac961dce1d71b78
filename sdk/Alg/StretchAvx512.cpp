// The stretch's BGRA pixel loop with detail built for AVX-512: sixteen colours
// a store. The plain loop has no form here: its AVX2 form measured faster.
#include "Alg/StrColourLoop.h"

namespace {

inline void Store16(uint32_t* out, const uint32_t* block) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), _mm512_load_si512(block));
}

}  // namespace

void Str_DetailColourAvx512(const int16_t* temps, const int16_t* detail, size_t n, const uint8_t* lut,
                            const uint32_t* wide, uint32_t* out) {
    StrColourDetail<16>(temps, detail, n, lut, wide, out, Store16);
}
