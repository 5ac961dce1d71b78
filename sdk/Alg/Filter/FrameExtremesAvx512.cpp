// The frame extremes' scan built for AVX-512.
#include "Alg/Filter/FrameExtremesScan.h"

void Alg_FrameExtremesAvx512(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out) {
    ScanExtremes(temps, width, height, out);
}
