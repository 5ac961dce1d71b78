// The pixel rules the region routine (Mea_CalcResult) and the measurement-tool
// engine have in common: which pixels a line covers, and the 3 x 3 mean that
// stands for a maximum or minimum off the frame border.
#pragma once

#include <cstddef>
#include <cstdint>

namespace meas {

// The integer line from (x0, y0) to (x1, y1) (Bresenham), both ends included,
// the end last.
template <class Visit>
void WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit&& visit) {
    const int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int32_t dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const int32_t sx = x0 < x1 ? 1 : -1;
    const int32_t sy = y0 < y1 ? 1 : -1;
    int32_t err = (dx > dy ? dx : -dy) / 2;
    for (;;) {
        visit(x0, y0);
        if (x0 == x1 && y0 == y1) break;
        const int32_t e = err;
        if (e > -dx) {
            err -= dy;
            x0 += sx;
        }
        if (e < dy) {
            err += dx;
            y0 += sy;
        }
    }
}

// The mean (truncated) of the 3 x 3 samples around (x, y) of a width x height
// frame, or the sample itself on the border.
inline int32_t Mean3x3(const int16_t* temps, size_t width, size_t height, size_t x, size_t y) {
    const int16_t* row = temps + y * width;
    if (x == 0 || x + 1 >= width || y == 0 || y + 1 >= height) return row[x];
    int32_t sum = 0;
    for (const int16_t* r = row - width; r <= row + width; r += width) sum += r[x - 1] + r[x] + r[x + 1];
    return sum / 9;
}

}  // namespace meas
