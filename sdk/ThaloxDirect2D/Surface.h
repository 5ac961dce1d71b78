// Pixel kernels of the views' software back buffers (4 bytes a pixel, BGRA).
#pragma once

#include <cstddef>
#include <cstdint>
#include "Common/Alloc.h"

// Fills w x h pixels at (x, y) with one colour.
void Surface_Fill(uint8_t* dst, size_t stride, int x, int y, int w, int h, const uint8_t colour[4]);

// A bilinear resampling of a sw x sh source onto a dw x dh rectangle of the
// destination, with pixel centres aligned and edges repeated. The tables are
// built once when the view is made; nothing is allocated per frame.
struct ScalePlan {
    int srcWidth = 0, srcHeight = 0;
    int dstX = 0, dstY = 0, dstWidth = 0, dstHeight = 0;
    SdkVector<int32_t> x0, x1, y0, y1;  // source columns and rows
    SdkVector<uint16_t> fx, fy;         // weight of x1 / y1 in 1/256
    SdkVector<uint32_t> column;         // one source row blended vertically, 4 values a pixel
};

// False when memory runs short.
bool ScalePlan_Build(ScalePlan* plan, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight);
// Runs the plan; it holds the work row, so one plan serves one thread at a time.
void ScalePlan_Run(ScalePlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride);
