// Frame transforms (turns and mirrors), the vertical 1-2-1 smoothing and the
// integer upscaling by 2, 3 and 4.
#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "ThaloxSDK.h"

namespace {

// Transposes the 8 x 8 block of rows r[0..7] in place: r[j] becomes column j.
inline void Transpose8x8(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// One source pixel of a quarter turn into dst (h wide, w high).
inline void TurnPixel(const int16_t* src, int16_t* dst, int w, int h, int x, int y, bool clockwise) {
    const int16_t v = src[size_t(y) * w + x];
    if (clockwise)
        dst[size_t(x) * h + (h - 1 - y)] = v;
    else
        dst[size_t(w - 1 - x) * h + y] = v;
}

// Quarter turn into dst (height wide, width high) in 8 x 8 blocks; clockwise:
// dst[x][H - 1 - y] = src[y][x], else dst[W - 1 - x][y] = src[y][x]. The
// rows and columns left over at the right and bottom go pixel by pixel.
void QuarterTurn(const int16_t* src, int16_t* dst, int w, int h, bool clockwise) {
    const int bw = w & ~7, bh = h & ~7;
    __m128i r[8];
    for (int y0 = 0; y0 < bh; y0 += 8) {
        for (int x0 = 0; x0 < bw; x0 += 8) {
            // Clockwise reads the rows bottom up so that each column comes out reversed.
            for (int k = 0; k < 8; ++k) {
                const int y = clockwise ? y0 + 7 - k : y0 + k;
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(y) * w + x0));
            }
            Transpose8x8(r);
            for (int j = 0; j < 8; ++j) {
                int16_t* d = clockwise ? dst + size_t(x0 + j) * h + (h - 8 - y0) : dst + size_t(w - 1 - x0 - j) * h + y0;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), r[j]);
            }
        }
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = bw; x < w; ++x) TurnPixel(src, dst, w, h, x, y, clockwise);
    }
    for (int y = bh; y < h; ++y)
        for (int x = 0; x < w; ++x) TurnPixel(src, dst, w, h, x, y, clockwise);
}

void Reverse(int16_t* p, size_t n) { std::reverse(p, p + n); }

inline int32_t Half(int32_t a, int32_t b) { return (a + b) >> 1; }

// The outer frame of a factor-2 or factor-3 output: border columns and rows are
// the mean of the two nearest inner ones, corners the mean of their row and
// column neighbours.
void BorderOne(int16_t* d, int W, int H) {
    auto at = [d, W](int x, int y) -> int16_t& { return d[size_t(y) * W + x]; };
    for (int y = 1; y < H - 1; ++y) {
        at(0, y) = int16_t(Half(at(1, y), at(2, y)));
        at(W - 1, y) = int16_t(Half(at(W - 2, y), at(W - 3, y)));
    }
    for (int x = 1; x < W - 1; ++x) {
        at(x, 0) = int16_t(Half(at(x, 1), at(x, 2)));
        at(x, H - 1) = int16_t(Half(at(x, H - 2), at(x, H - 3)));
    }
    at(0, 0) = int16_t(Half(at(1, 0), at(0, 1)));
    at(W - 1, 0) = int16_t(Half(at(W - 2, 0), at(W - 1, 1)));
    at(0, H - 1) = int16_t(Half(at(1, H - 1), at(0, H - 2)));
    at(W - 1, H - 1) = int16_t(Half(at(W - 2, H - 1), at(W - 1, H - 2)));
}

void Scale2(const int16_t* s, int16_t* d, int w, int h) {
    const int W = 2 * w, H = 2 * h;
    for (int y = 0; y + 1 < h; ++y) {
        const int16_t* top = s + size_t(y) * w;
        const int16_t* bot = top + w;
        int16_t* o1 = d + size_t(2 * y + 1) * W;
        int16_t* o2 = o1 + W;
        for (int x = 0; x + 1 < w; ++x) {
            const int32_t tl = top[x], tr = top[x + 1], bl = bot[x], br = bot[x + 1];
            o1[2 * x + 1] = int16_t((9 * tl + 3 * tr + 3 * bl + br) >> 4);
            o1[2 * x + 2] = int16_t((3 * tl + 9 * tr + bl + 3 * br) >> 4);
            o2[2 * x + 1] = int16_t((3 * tl + tr + 9 * bl + 3 * br) >> 4);
            o2[2 * x + 2] = int16_t((tl + 3 * tr + 3 * bl + 9 * br) >> 4);
        }
    }
    BorderOne(d, W, H);
}

void Scale3(const int16_t* s, int16_t* d, int w, int h) {
    const int W = 3 * w, H = 3 * h;
    auto at = [d, W](int x, int y) -> int16_t& { return d[size_t(y) * W + x]; };
    for (int y = 0; y + 1 < h; ++y) {
        const int16_t* top = s + size_t(y) * w;
        const int16_t* bot = top + w;
        for (int x = 0; x + 1 < w; ++x) {
            const int32_t tl = top[x], tr = top[x + 1], bl = bot[x], br = bot[x + 1];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const int32_t sum =
                        (3 - i) * (3 - j) * tl + (3 - i) * j * tr + i * (3 - j) * bl + i * j * br;
                    at(3 * x + 1 + j, 3 * y + 1 + i) = int16_t(sum / 9);
                }
        }
    }
    // The last source row and column land on their positions; the two outputs
    // between two of them take the mean of the two outputs above or to the left.
    const int lastY = 3 * h - 2, lastX = 3 * w - 2;
    for (int x = 0; x < w; ++x) at(3 * x + 1, lastY) = s[size_t(h - 1) * w + x];
    for (int y = 0; y < h; ++y) at(lastX, 3 * y + 1) = s[size_t(y) * w + w - 1];
    for (int x = 0; x + 1 < w; ++x)
        for (int j = 1; j < 3; ++j) {
            const int c = 3 * x + 1 + j;
            at(c, lastY) = int16_t(Half(at(c, lastY - 1), at(c, lastY - 2)));
        }
    for (int y = 0; y + 1 < h; ++y)
        for (int i = 1; i < 3; ++i) {
            const int r = 3 * y + 1 + i;
            at(lastX, r) = int16_t(Half(at(lastX - 1, r), at(lastX - 2, r)));
        }
    BorderOne(d, W, H);
}

void Scale4(const int16_t* s, int16_t* d, int w, int h) {
    const int W = 4 * w, H = 4 * h;
    auto at = [d, W](int x, int y) -> int16_t& { return d[size_t(y) * W + x]; };
    for (int y = 0; y + 1 < h; ++y) {
        const int16_t* top = s + size_t(y) * w;
        const int16_t* bot = top + w;
        for (int x = 0; x + 1 < w; ++x) {
            const int32_t tl = top[x], tr = top[x + 1], bl = bot[x], br = bot[x + 1];
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const int32_t sum = (7 - 2 * i) * (7 - 2 * j) * tl + (7 - 2 * i) * (2 * j + 1) * tr +
                                        (2 * i + 1) * (7 - 2 * j) * bl + (2 * i + 1) * (2 * j + 1) * br;
                    at(4 * x + 2 + j, 4 * y + 2 + i) = int16_t(sum >> 6);
                }
        }
    }
    // Two outer columns and rows on each side: the nearer one the mean of the two
    // nearest inner ones, the outer one the mean of the nearest inner and the nearer.
    for (int y = 2; y < H - 2; ++y) {
        at(1, y) = int16_t(Half(at(2, y), at(3, y)));
        at(0, y) = int16_t(Half(at(2, y), at(1, y)));
        at(W - 2, y) = int16_t(Half(at(W - 3, y), at(W - 4, y)));
        at(W - 1, y) = int16_t(Half(at(W - 3, y), at(W - 2, y)));
    }
    for (int x = 2; x < W - 2; ++x) {
        at(x, 1) = int16_t(Half(at(x, 2), at(x, 3)));
        at(x, 0) = int16_t(Half(at(x, 2), at(x, 1)));
        at(x, H - 2) = int16_t(Half(at(x, H - 3), at(x, H - 4)));
        at(x, H - 1) = int16_t(Half(at(x, H - 3), at(x, H - 2)));
    }
    // Each 2 x 2 corner block: the mean of the nearer border-row pixel beside it
    // and the nearer border-column pixel below or above it.
    auto corner = [&](int bx, int by, int rowX, int rowY, int colX, int colY) {
        const int16_t v = int16_t(Half(at(rowX, rowY), at(colX, colY)));
        at(bx, by) = at(bx + 1, by) = at(bx, by + 1) = at(bx + 1, by + 1) = v;
    };
    corner(0, 0, 2, 1, 1, 2);
    corner(W - 2, 0, W - 3, 1, W - 2, 2);
    corner(0, H - 2, 2, H - 2, 1, H - 3);
    corner(W - 2, H - 2, W - 3, H - 2, W - 2, H - 3);
}

}  // namespace

void Alg_Transform(FrameHead* head, int16_t* frame, int16_t* scratch, int code) {
    if (!head || !frame) return;
    const int w = head->width, h = head->height;
    const size_t n = size_t(w) * size_t(h);
    switch (code) {
        case AlgTransform_Rotate90:
        case AlgTransform_Rotate270:
            if (!scratch) return;
            QuarterTurn(frame, scratch, w, h, code == AlgTransform_Rotate90);
            std::memcpy(frame, scratch, n * sizeof *frame);
            head->width = uint16_t(h);
            head->height = uint16_t(w);
            break;
        case AlgTransform_Rotate180:
            Reverse(frame, n);
            break;
        case AlgTransform_MirrorX:
            Alg_FlipX(frame, w, h);
            break;
        case AlgTransform_MirrorY:
            for (int i = 0; i < h / 2; ++i)
                std::swap_ranges(frame + size_t(i) * w, frame + size_t(i + 1) * w, frame + size_t(h - 1 - i) * w);
            break;
        default:
            break;
    }
}

void Alg_FlipX(int16_t* frame, int width, int rows) {
    if (!frame || width <= 0 || rows <= 0) return;
    for (int i = 0; i < rows; ++i) Reverse(frame + size_t(i) * width, size_t(width));
}

void Alg_Row121(int16_t* frame, int width, int height, int16_t* scratchRow) {
    if (!frame || !scratchRow || width <= 0 || height < 3) return;
    const size_t w = size_t(width);
    std::memcpy(scratchRow, frame, w * sizeof *frame);
    for (int y = 1; y + 1 < height; ++y) {
        int16_t* p = frame + size_t(y) * w;
        const int16_t* below = p + w;
        for (size_t x = 0; x < w; ++x) {
            const int16_t old = p[x];
            p[x] = int16_t((int32_t(scratchRow[x]) + 2 * int32_t(old) + below[x]) >> 2);
            scratchRow[x] = old;
        }
    }
}

int Alg_ScaleTemp(int factor, unsigned width, unsigned height, const int16_t* src, int16_t* dst) {
    const int w = uint16_t(width), h = uint16_t(height);
    if (factor < 2 || factor > 4 || w < 2 || h < 2) return THALOX_ERR_UNSUPPORTED;
    if (!src || !dst) return THALOX_ERR_ARGUMENT;
    if (factor == 2)
        Scale2(src, dst, w, h);
    else if (factor == 3)
        Scale3(src, dst, w, h);
    else
        Scale4(src, dst, w, h);
    return THALOX_OK;
}
