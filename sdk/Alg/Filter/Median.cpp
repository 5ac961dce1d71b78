// Median filters: the 3 x 3 median object and the in-place 3-tap medians.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"
#include "Alg/Filter/MedianRows.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

struct AlgMedianObject {
    int32_t width;
    int32_t height;
    size_t capacity;  // int16 values the buffer holds
    int16_t* buffer;  // padded frame ((width + 2) x (height + 2)), then three sorted rows of width + 2
};

namespace {


// Copies the frame into the padded plane with its border replicated.
void Pad(const int16_t* frame, int16_t* padded, int w, int h) {
    const size_t pw = size_t(w) + 2;
    for (int y = 0; y < h; ++y) {
        int16_t* d = padded + (size_t(y) + 1) * pw;
        const int16_t* s = frame + size_t(y) * w;
        d[0] = s[0];
        std::memcpy(d + 1, s, size_t(w) * sizeof *s);
        d[w + 1] = s[w - 1];
    }
    std::memcpy(padded, padded + pw, pw * sizeof *padded);
    std::memcpy(padded + (size_t(h) + 1) * pw, padded + size_t(h) * pw, pw * sizeof *padded);
}

// The median of nine is the median of the largest low, the median middle and
// the smallest high of three column-sorted triples.
}  // namespace

void Median3x3Sse2(const int16_t* padded, int16_t* frame, int16_t* lo, int16_t* mid, int16_t* hi, int w, int h) {
    Median3x3Body(padded, frame, lo, mid, hi, w, h);
}

AlgMedianObject* Alg_MedianCreate(void) {
    return static_cast<AlgMedianObject*>(Sdk_Calloc(sizeof(AlgMedianObject)));
}

void Alg_MedianFree(AlgMedianObject** obj) {
    if (!obj || !*obj) return;
    Sdk_Free((*obj)->buffer);
    Sdk_Free(*obj);
    *obj = nullptr;
}

void* Alg_MedianExecute(AlgMedianObject* obj, int width, int height, int16_t* frame) {
    if (!obj || !frame || width <= 0 || height <= 0) return nullptr;
    const size_t pw = size_t(width) + 2;
    const size_t needed = pw * (size_t(height) + 2) + 3 * pw;
    if (!obj->buffer || obj->capacity < needed) {
        Sdk_Free(obj->buffer);
        obj->capacity = 0;
        obj->buffer = static_cast<int16_t*>(Sdk_Calloc(needed * sizeof(int16_t)));
        if (!obj->buffer) return nullptr;
        obj->capacity = needed;
    }
    obj->width = width;
    obj->height = height;
    int16_t* rows = obj->buffer + pw * (size_t(height) + 2);
    Pad(frame, obj->buffer, width, height);
    static const auto run = Simd_Pick(Median3x3Sse2, Median3x3Avx2);
    run(obj->buffer, frame, rows, rows + pw, rows + 2 * pw, width, height);
    return nullptr;
}

int Alg_MedianExecuteX(int width, int height, int16_t* frame, int16_t* scratch, unsigned type) {
    if (!frame || !scratch) return THALOX_ERR_ARGUMENT;
    // Each type needs three values along the direction it filters: a strip one
    // value across is fine for the 3-tap medians.
    const bool fits = width > 0 && height > 0 &&
                      ((type == 1 && width >= 3) || (type == 2 && height >= 3) ||
                       (type == 3 && width >= 3 && height >= 3));
    if (!fits) return THALOX_ERR_UNSUPPORTED;
    const size_t w = size_t(width);
    std::memcpy(scratch, frame, w * size_t(height) * sizeof *frame);
    for (int y = 0; y < height; ++y) {
        const int16_t* s = scratch + size_t(y) * w;
        int16_t* d = frame + size_t(y) * w;
        if (type == 1) {
            d[0] = Med3(s[0], s[1], s[2]);
            for (size_t x = 1; x + 1 < w; ++x) d[x] = Med3(s[x - 1], s[x], s[x + 1]);
            d[w - 1] = Med3(s[w - 3], s[w - 2], s[w - 1]);
        } else if (type == 2) {
            const int yc = std::min(std::max(y, 1), height - 2);
            const int16_t* up = scratch + size_t(yc - 1) * w;
            const int16_t* mid = up + w;
            const int16_t* dn = mid + w;
            for (size_t x = 0; x < w; ++x) d[x] = Med3(up[x], mid[x], dn[x]);
        } else if (y > 0 && y + 1 < height) {
            const int16_t* up = s - w;
            const int16_t* dn = s + w;
            int16_t left = Med3(up[0], s[0], dn[0]);
            int16_t centre = Med3(up[1], s[1], dn[1]);
            for (size_t x = 1; x + 1 < w; ++x) {
                const int16_t right = Med3(up[x + 1], s[x + 1], dn[x + 1]);
                d[x] = Med3(left, centre, right);
                left = centre;
                centre = right;
            }
        }
    }
    return THALOX_OK;
}
