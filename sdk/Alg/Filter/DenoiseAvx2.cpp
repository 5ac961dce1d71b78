// Denoising built for AVX2.
#include "Alg/Filter/DenoiseRows.h"

// Runs Filter at the AVX2 level, typing sums of b by narrowB.
void Denoise_FilterAvx2(IRDenoiseObject* o, int16_t* frame) {
    o->narrowB ? Filter<int32_t>(o, frame, SimdLevel::Avx2) : Filter<double>(o, frame, SimdLevel::Avx2);
}
