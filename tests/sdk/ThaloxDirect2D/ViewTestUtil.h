// Targets and frames for the window-view tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Alg/Filter/PaletteTable.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"

namespace viewtest {

// A target that keeps a copy of every presented buffer.
struct CaptureTarget {
    ThaloxViewTarget record{};
    std::vector<uint8_t> last;
    unsigned width = 0, height = 0, stride = 0;
    int presents = 0;
    int erases = 0;
    int result = 0;  // returned by present

    CaptureTarget() {
        record.magic = THALOX_VIEW_TARGET_MAGIC;
        record.version = THALOX_VIEW_TARGET_VERSION;
        record.user = this;
        record.present = [](void* user, const uint8_t* bgra, uint32_t w, uint32_t h, uint32_t stride) {
            CaptureTarget* t = static_cast<CaptureTarget*>(user);
            t->last.assign(bgra, bgra + size_t(stride) * h);
            t->width = w;
            t->height = h;
            t->stride = stride;
            ++t->presents;
            return t->result;
        };
        record.erase = [](void* user) { ++static_cast<CaptureTarget*>(user)->erases; };
    }
    CaptureTarget(const CaptureTarget&) = delete;
    CaptureTarget& operator=(const CaptureTarget&) = delete;
};

inline PreviewParam Param(void* window, uint8_t mode = PREVIEW_MODE_TEMP) {
    PreviewParam p;
    std::memset(&p, 0, sizeof p);
    p.mode = mode;
    p.window = window;
    return p;
}

// A colour image with a different value in every pixel and channel.
inline std::vector<uint8_t> Pattern(unsigned w, unsigned h, unsigned seed = 0) {
    std::vector<uint8_t> img(size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* p = &img[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 7 + y * 3 + seed);
            p[1] = uint8_t(x * 13 + y * 29 + seed * 5);
            p[2] = uint8_t((x ^ y) * 11 + seed);
            p[3] = 255;
        }
    return img;
}

// A temperature frame record over caller-owned buffers.
struct TempFrame {
    std::vector<uint8_t> bgra;
    FrameResult result;
    FrameRecord record;
    TempFrame(unsigned w, unsigned h, float minTemp, float maxTemp, unsigned seed = 0) : bgra(Pattern(w, h, seed)) {
        std::memset(&result, 0, sizeof result);
        result.minTemp = minTemp;
        result.maxTemp = maxTemp;
        std::memset(&record, 0, sizeof record);
        record.bgra = bgra.data();
        record.result = &result;
    }
};

// Sets up the shared objects and the palette table for one test.
class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Direct2D_Init(), 0);
        ASSERT_EQ(PaletteTable_Build(), 0);
    }
    void TearDown() override {
        PaletteTable_Free();
        Direct2D_Free();
    }
};

}  // namespace viewtest
