/*
 * Picks the scan for the run-time SIMD level once, on the first call, and reuses it for later
 * frames; the SSE2 form is built here.
 */
#include "Alg/Filter/FrameExtremes.h"

#include "Alg/Filter/FrameExtremesScan.h"
#include "Common/Simd.h"

void Alg_FrameExtremesSse2(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out) {
    ScanExtremes(temps, width, height, out);
}

void Alg_FrameExtremes(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out) {
    static const auto scan = Simd_Pick(Alg_FrameExtremesSse2, Alg_FrameExtremesAvx2, Alg_FrameExtremesAvx512);
    scan(temps, width, height, out);
}
