// The one frame-head builder of the tests and benchmarks (no GoogleTest here).
#pragma once

#include <cstdint>
#include <cstring>

#include "ThaloxSDK.h"

namespace testutil {

// A temperature frame head (type 2 unless told) of the given size, scale and offset.
inline FrameHead MakeHead(int width, int height, int scale = 10, int offset = 0, int type = 2) {
    FrameHead h;
    std::memset(&h, 0, sizeof h);
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.type = uint8_t(type);
    h.scale = uint16_t(scale);
    h.offset = int16_t(offset);
    return h;
}

}  // namespace testutil
