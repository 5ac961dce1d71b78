// The box mean built for AVX2.
#include "Alg/Filter/MeanRows.h"

void Mean_RunAvx2(const AlgMeanObject* o, const int16_t* src, int16_t* dst) { MeanBody(o, src, dst, SimdLevel::Avx2); }
