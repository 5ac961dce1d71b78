// Denoising built for AVX-512.
#include "Alg/Filter/DenoiseRows.h"

// Runs Filter at the AVX-512 level, typing sums of b by narrowB.
void Denoise_FilterAvx512(IRDenoiseObject* o, int16_t* frame) {
    o->narrowB ? Filter<int32_t>(o, frame, SimdLevel::Avx512) : Filter<double>(o, frame, SimdLevel::Avx512);
}
