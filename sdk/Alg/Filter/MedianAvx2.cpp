// The 3 x 3 median built for AVX2.
#include "Alg/Filter/MedianRows.h"

void Median3x3Avx2(const int16_t* padded, int16_t* frame, int16_t* lo, int16_t* mid, int16_t* hi, int w, int h) {
    Median3x3Body(padded, frame, lo, mid, hi, w, h);
}
