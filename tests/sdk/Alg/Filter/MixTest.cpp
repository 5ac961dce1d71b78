// The mixing object against a slow reference of each mode, over sizes down to 1x1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Common/Alloc.h"
#include "ThaloxSDK.h"

namespace {

// Feeds mixExecute a visible image of four bytes per pixel, a grey image and a palette of 256
// colours, and compares the result with Reference or with a rule that holds for the chosen input.
// Mode 2 adds the visible image's edges to the grey value before the palette lookup, mode 3 blends
// visible and palette colours, and mode 4 sets the palette image into a centred rectangle of the
// visible one. Mode and weight are stored in the object by mixSetConfig and apply to later
// mixExecute calls; a new object starts with mode 4 and weight 8.
struct Images {
    int w, h;
    std::vector<uint8_t> visible, grey, palette;
};

Images MakeImages(int w, int h, uint32_t seed, bool uniformVisible = false) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Images im{w, h, std::vector<uint8_t>(size_t(w) * h * 4), std::vector<uint8_t>(size_t(w) * h),
              std::vector<uint8_t>(1024)};
    const uint8_t fixed[4] = {40, 200, 90, 255};
    // A uniform image repeats the bytes 40, 200, 90, 255 in each pixel and so has no edges. It
    // draws nothing from rng, so the same seed gives other grey and palette values than with a
    // random image.
    for (size_t i = 0; i < im.visible.size(); ++i) im.visible[i] = uniformVisible ? fixed[i % 4] : uint8_t(byte(rng));
    for (auto& g : im.grey) g = uint8_t(byte(rng));
    for (auto& p : im.palette) p = uint8_t(byte(rng));
    return im;
}

// index must be 0 to 255, four bytes each. The bytes are copied because reading them through a
// uint32_t pointer would break the aliasing rules.
uint32_t PaletteAt(const Images& im, int index) {
    uint32_t c;
    std::memcpy(&c, &im.palette[size_t(index) * 4], 4);
    return c;
}

// Writes the mix the slow way into out (which keeps its fourth bytes in mode 3).
void Reference(const Images& im, int mode, int weight, std::vector<uint32_t>& out) {
    const int w = im.w, h = im.h;
    auto luma = [&](int x, int y) {
        const uint8_t* p = &im.visible[(size_t(y) * w + x) * 4];
        // Byte 2 counts as red and byte 0 as blue. The uniform pixel 40, 200, 90 gives 5940 +
        // 25800 + 1000 = 32740, shifted to 127, plus 16 = 143. The 16 cancels out in the edge sum.
        return ((66 * p[2] + 129 * p[1] + 25 * p[0]) >> 8) + 16;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const int g = im.grey[i];
            if (mode == 2) {
                int edge = 0;
                // Pixels on the border lack neighbours and keep edge 0, so images such as 2 x 2 or
                // 1 x 7 come out as the plain palette image.
                if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (dx || dy) edge += luma(x + dx, y + dy);
                    edge -= 8 * luma(x, y);
                }
                // Rounds down for negative edges too: weight 1 and edge -1 give -1, where integer
                // division would give 0.
                int v = g + (int)std::floor(weight * edge / 16.0);
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                out[i] = PaletteAt(im, v);
            } else if (mode == 3) {
                uint8_t* d = reinterpret_cast<uint8_t*>(&out[i]);
                for (int c = 0; c < 3; ++c) {
                    // The two weights add up to 16. At weight 15 a visible 200 over a palette 40
                    // gives (200 + 600) / 16 = 50.
                    const int m = (im.visible[i * 4 + c] * (16 - weight) + im.palette[size_t(g) * 4 + c] * weight) / 16;
                    d[c] = uint8_t(m > 255 ? 255 : m);
                }
            } else if (mode == 4) {
                // Integer division places the rectangle: width 33 gives 8 <= x < 24. With a width
                // or height of 1 it is empty and the whole output is the visible image.
                const bool inside = y >= h / 4 && y < h / 4 + h / 2 && x >= w / 4 && x < w / 4 + w / 2;
                if (inside)
                    out[i] = PaletteAt(im, g);
                else
                    std::memcpy(&out[i], &im.visible[i * 4], 4);
            }
        }
}

void Mix(MixObject* o, const Images& im, std::vector<uint32_t>& out) {
    mixExecute(o, out.data(), im.visible.data(), im.grey.data(), im.palette.data(), im.w, im.h);
}

void SetConfig(MixObject* o, int mode, int weight) {
    // Byte 0 is the mode, byte 1 the weight. The result is dropped here, so a refused value would
    // silently leave the earlier setting in force.
    const uint8_t c[2] = {uint8_t(mode), uint8_t(weight)};
    mixSetConfig(o, c);
}

struct MixSize {
    int w, h;
};
const MixSize kMixSizes[] = {{1, 1}, {2, 2}, {3, 3}, {1, 7}, {7, 1}, {5, 4}, {33, 17}, {640, 480}, {20, 9}};

TEST(Mix, EveryModeMatchesTheReference) {
    MixObject* o = mixCreate();
    ASSERT_NE(o, nullptr);
    uint32_t seed = 1;
    for (const int mode : {2, 3, 4})
        for (const int weight : {1, 8, 15})
            for (const MixSize& s : kMixSizes) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " weight " << weight << " " << s.w << "x" << s.h);
                const Images im = MakeImages(s.w, s.h, seed++);
                // Exact-size vectors let ASan catch any read or write outside the planes.
                std::vector<uint32_t> got(size_t(s.w) * s.h, 0xA5A5A5A5u), want = got;
                SetConfig(o, mode, weight);
                Mix(o, im, got);
                Reference(im, mode, weight, want);
                ASSERT_EQ(got, want);
            }
    // mixFree clears the caller's pointer, so the second call meets a null object and the third a
    // null address.
    mixFree(&o);
    EXPECT_EQ(o, nullptr);
    mixFree(&o);
    mixFree(nullptr);
}

TEST(Mix, Config) {
    MixObject* o = mixCreate();
    ASSERT_NE(o, nullptr);
    uint16_t c = 0;
    // The mode sits in the low byte and the weight in the high one, so the defaults read 0x0804,
    // both as the result and through the pointer.
    EXPECT_EQ(mixGetConfig(o, &c), 4 | 8 << 8);
    EXPECT_EQ(c, 4 | 8 << 8);
    struct Case {
        uint8_t mode, weight;
        int ret;
        uint16_t after;
    };
    // The rows build on each other, and each byte is accepted or dropped on its own: modes up to
    // 5, weights 1 to 15. {255, 1} keeps mode 2 from the row before and takes weight 1, giving
    // 0x0102. The result is the given weight minus one in all five rows, stored or not.
    const Case cases[] = {
        {6, 0, -1, 4 | 8 << 8},     // neither stored
        {5, 15, 14, 5 | 15 << 8},   // both stored
        {2, 16, 15, 2 | 15 << 8},   // weight too high
        {255, 1, 0, 2 | 1 << 8},    // mode too high
        {0, 255, 254, 0 | 1 << 8},
    };
    for (const Case& k : cases) {
        const uint8_t in[2] = {k.mode, k.weight};
        EXPECT_EQ(mixSetConfig(o, in), k.ret);
        EXPECT_EQ(mixGetConfig(o, &c), k.after);
    }
    EXPECT_EQ(mixGetConfig(nullptr, &c), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(mixSetConfig(nullptr, nullptr), THALOX_ERR_ARGUMENT);
    mixFree(&o);
}

TEST(Mix, ModesWithoutOutputWriteNothing) {
    MixObject* o = mixCreate();
    ASSERT_NE(o, nullptr);
    const Images im = MakeImages(31, 9, 7);
    // Were one of these modes refused by SetConfig, the default mode 4 would stay in force and
    // overwrite the fill.
    for (const int mode : {0, 1, 5}) {
        SetConfig(o, mode, 15);
        std::vector<uint32_t> out(31 * 9, 0x12345678u);
        Mix(o, im, out);
        EXPECT_EQ(out, std::vector<uint32_t>(31 * 9, 0x12345678u)) << mode;
    }
    mixFree(&o);
}

TEST(Mix, PictureInPictureRectangleAt640x480) {
    MixObject* o = mixCreate();
    ASSERT_NE(o, nullptr);
    // No SetConfig follows, as the test relies on the default mode 4.
    Images im = MakeImages(640, 480, 3, true);
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = 0xFF000000u | uint32_t(i);  // never the visible colour
        std::memcpy(&im.palette[size_t(i) * 4], &c, 4);
    }
    std::vector<uint32_t> out(640 * 480);
    Mix(o, im, out);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // 480 / 4 = 120 plus 240 rows ends at 359, and 640 / 4 = 160 plus 320 columns ends at
            // 479.
            const bool thermal = y >= 120 && y <= 359 && x >= 160 && x <= 479;
            const uint32_t c = out[size_t(y) * 640 + x];
            // The palette entries have zeros in the two middle bytes, where each visible pixel has
            // 200 and 90.
            ASSERT_EQ((c & 0x00FFFF00u) == 0, thermal) << x << "," << y;
        }
    mixFree(&o);
}

TEST(Mix, BlendAtWeight8IsTheMeanRoundedDown) {
    MixObject* o = mixCreate();
    ASSERT_NE(o, nullptr);
    SetConfig(o, 3, 8);
    const Images im = MakeImages(16, 16, 9);
    std::vector<uint32_t> out(256, 0);
    Mix(o, im, out);
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t* d = reinterpret_cast<const uint8_t*>(&out[i]);
        // With weight 8 on both sides (8v + 8p) / 16 is (v + p) / 2 with the same rounding: 201
        // and 40 give 120.
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(d[c], (im.visible[i * 4 + c] + im.palette[size_t(im.grey[i]) * 4 + c]) / 2);
        ASSERT_EQ(d[3], 0);
    }
    mixFree(&o);
}

TEST(Mix, EdgeOverlayOnUniformVisibleIsThePaletteImage) {
    MixObject* o = mixCreate();
    ASSERT_NE(o, nullptr);
    const Images im = MakeImages(37, 23, 11, true);
    for (const int weight : {1, 8, 15}) {
        SetConfig(o, 2, weight);
        std::vector<uint32_t> out(37 * 23);
        Mix(o, im, out);
        // With equal luma everywhere the eight neighbours cancel eight times the centre, so the
        // edge is 0 at any weight and the grey value goes into the palette unchanged.
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], PaletteAt(im, im.grey[i]));
    }
    mixFree(&o);
}

TEST(Mix, FailedSizeChangeWritesNothingAndLaterCallsRecover) {
    MixObject* o = mixCreate();
    ASSERT_NE(o, nullptr);
    SetConfig(o, 2, 8);
    const Images big = MakeImages(700, 500, 5);
    std::vector<uint32_t> out(700 * 500, 7u);
    Sdk_SetAllocBudget(0);
    Mix(o, big, out);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(out, std::vector<uint32_t>(700 * 500, 7u));
    // A smaller frame needs a new buffer too, now that none is held.
    const Images small = MakeImages(9, 9, 6);
    std::vector<uint32_t> got(81, 7u), want(81, 7u);
    Sdk_SetAllocBudget(0);
    Mix(o, small, got);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(got, want);
    Mix(o, small, got);
    Reference(small, 2, 8, want);
    EXPECT_EQ(got, want);
    // Going from 9 x 9 to 700 x 500 makes the buffer grow again, this time with memory available.
    Mix(o, big, out);
    std::vector<uint32_t> bigWant(700 * 500);
    Reference(big, 2, 8, bigWant);
    EXPECT_EQ(out, bigWant);
    // Creation fails cleanly at either allocation.
    for (long budget : {0L, 1L}) {
        Sdk_SetAllocBudget(budget);
        EXPECT_EQ(mixCreate(), nullptr);
        Sdk_SetAllocBudget(-1);
    }
    mixFree(&o);
}

}  // namespace
