#include "ThaloxDirect2D/Surface.h"

#include <cstring>
#include <new>

void Surface_Fill(uint8_t* dst, size_t stride, int x, int y, int w, int h, const uint8_t colour[4]) {
    if (w <= 0 || h <= 0) return;
    uint32_t value;
    std::memcpy(&value, colour, 4);
    for (int row = 0; row < h; ++row) {
        uint8_t* p = dst + size_t(y + row) * stride + size_t(x) * 4;
        for (int i = 0; i < w; ++i) std::memcpy(p + size_t(i) * 4, &value, 4);
    }
}

namespace {

// Source positions of destination pixels d = 0..n-1 in 1/256 of a pixel:
// (d + 0.5) * s / n - 0.5, clamped to the source.
void BuildAxis(int s, int n, SdkVector<int32_t>& i0, SdkVector<int32_t>& i1, SdkVector<uint16_t>& f) {
    i0.resize(size_t(n));
    i1.resize(size_t(n));
    f.resize(size_t(n));
    for (int d = 0; d < n; ++d) {
        int64_t pos = (int64_t(2 * d + 1) * s * 256) / (int64_t(2) * n) - 128;
        if (pos < 0) pos = 0;
        int32_t a = int32_t(pos >> 8);
        uint16_t w = uint16_t(pos & 255);
        if (a >= s - 1) {
            a = s - 1;
            w = 0;
        }
        i0[size_t(d)] = a;
        i1[size_t(d)] = a + 1 < s ? a + 1 : a;
        f[size_t(d)] = w;
    }
}

}  // namespace

bool ScalePlan_Build(ScalePlan* plan, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight) {
    plan->srcWidth = srcWidth;
    plan->srcHeight = srcHeight;
    plan->dstX = dstX;
    plan->dstY = dstY;
    plan->dstWidth = dstWidth;
    plan->dstHeight = dstHeight;
    try {
        BuildAxis(srcWidth, dstWidth, plan->x0, plan->x1, plan->fx);
        BuildAxis(srcHeight, dstHeight, plan->y0, plan->y1, plan->fy);
        plan->column.resize(size_t(srcWidth) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Bilinear weights split into a vertical blend of two source rows, then a
// horizontal blend of that row: the same integer sum as blending all four
// pixels at once, (a(1-fx) + b fx)(1-fy) + (c(1-fx) + d fx) fy, in 1/65536.
void ScalePlan_Run(ScalePlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride) {
    const int w = plan.dstWidth;
    const int h = plan.dstHeight;
    if (w == plan.srcWidth && h == plan.srcHeight) {
        // Same size: every weight is 0, the result is the source.
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + size_t(plan.dstY + y) * dstStride + size_t(plan.dstX) * 4, src + size_t(y) * srcStride,
                        size_t(w) * 4);
        return;
    }
    const size_t rowValues = size_t(plan.srcWidth) * 4;
    uint32_t* column = plan.column.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* r0 = src + size_t(plan.y0[size_t(y)]) * srcStride;
        const uint8_t* r1 = src + size_t(plan.y1[size_t(y)]) * srcStride;
        const uint32_t fy = plan.fy[size_t(y)];
        for (size_t i = 0; i < rowValues; ++i) column[i] = r0[i] * (256 - fy) + r1[i] * fy;
        uint8_t* out = dst + size_t(plan.dstY + y) * dstStride + size_t(plan.dstX) * 4;
        for (int x = 0; x < w; ++x) {
            const uint32_t* a = column + size_t(plan.x0[size_t(x)]) * 4;
            const uint32_t* b = column + size_t(plan.x1[size_t(x)]) * 4;
            const uint32_t fx = plan.fx[size_t(x)];
            for (int c = 0; c < 4; ++c) out[size_t(x) * 4 + c] = uint8_t((a[c] * (256 - fx) + b[c] * fx + 32768) >> 16);
        }
    }
}
