// The smallest and largest sample of a frame and where each first occurs. The
// stretch finds them while it counts a frame; the whole-frame measurement of a
// preview takes them from there instead of reading the frame once more.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

struct FrameExtremes {
    int32_t min;
    int32_t max;
    uint32_t minX, minY;  // first pixel of the minimum in row order
    uint32_t maxX, maxY;  // first pixel of the maximum in row order
};

// Extremes of a frame of width x height >= 1 x 1 samples, at the run-time SIMD level.
void Alg_FrameExtremes(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out);
// The same, per instruction set.
void Alg_FrameExtremesSse2(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out);
void Alg_FrameExtremesAvx2(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out);
void Alg_FrameExtremesAvx512(const int16_t* temps, uint32_t width, uint32_t height, FrameExtremes* out);

// What mtGetResult_GMO returns for the frame, from its extremes and its mean
// (the sum of its samples divided by their count, truncated): 0, or
// THALOX_ERR_ARGUMENT / THALOX_ERR_GENERIC as mtGetResult_GMO.
int Mt_FrameResult(const FrameHead* head, const int16_t* temps, const FrameExtremes& e, int32_t mean,
                   MtResult* out);
