// Detail enhancement against the reference model, and its set-up rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StretchCompare.h"

using cmp::Ctl;
using cmp::Output;
using cmp::Pair;
using frames::Kind;

namespace {

struct Size {
    int w, h;
};
const Size kSizes[] = {{32, 32}, {45, 33}, {64, 40}};
const int kScales[] = {1, 10, 100, 37};

// Every frame kind and scale at one level, over three frames of one object
// (sizes change between objects), with each mapping in turn.
void RunLevel(uint8_t level) {
    const auto palette = frames::PaletteColours(5);
    int config = 0;
    for (int scale : kScales) {
        for (Kind kind : frames::kAllKinds) {
            ++config;
            const Size sz = kSizes[config % 3];
            Pair p;
            StrCtl c = Ctl(0x40 | 0x1);
            c.ddeLevel = level;
            c.strechType = uint8_t(1 + config % 3);
            p.Set(c, true);
            const FrameHead head = frames::Head(sz.w, sz.h, scale, scale == 100 ? -20 : 0);
            for (int f = 0; f < 3; ++f) {
                const int base = kind == Kind::Noise ? 250 * scale / 10 : 250;
                const auto frame = frames::Make(kind, sz.w, sz.h, uint32_t(config * 5 + f), base + f * 30);
                ASSERT_TRUE(cmp::MapBoth(p, frame, head, Output((config + f) % 3), palette))
                    << "level " << int(level) << " scale " << scale << " kind " << frames::Name(kind) << " size "
                    << sz.w << "x" << sz.h << " frame " << f;
            }
        }
    }
}

}  // namespace

class DdeLevels : public ::testing::TestWithParam<int> {};

TEST_P(DdeLevels, Grid) { RunLevel(uint8_t(GetParam())); }

INSTANTIATE_TEST_SUITE_P(DdeReference, DdeLevels, ::testing::Range(0, 9),
                         [](const ::testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param); });

// Large differences at scale 100 would wrap a 32-bit product into speckle;
// here the detail follows the reference (64-bit, saturated).
TEST(DdeReference, StrongEdgesAtScale100) {
    const auto palette = frames::PaletteColours(5);
    Pair p;
    StrCtl c = Ctl(0x40);
    c.ddeLevel = 8;
    p.Set(c, true);
    const int w = 48, h = 40;
    std::vector<int16_t> frame(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[size_t(y * w + x)] = int16_t(((x / 5 + y / 7) % 2) ? 6000 : -6000);
    ASSERT_TRUE(cmp::MapBoth(p, frame, frames::Head(w, h, 100), Output::Gray, palette));
}

TEST(Dde, FlatFrameHasNoDetail) {
    for (int scale : kScales) {
        for (int16_t v : {int16_t(250), int16_t(-32768), int16_t(32767), int16_t(0), int16_t(9000)}) {
            StrObject* o = strCreate();
            StrCtl c = Ctl(0x40);
            c.ddeLevel = 8;
            strSetCtlX(o, &c);
            std::vector<int16_t> frame(40 * 36, v);
            std::vector<uint8_t> grey(frame.size(), 1);
            const FrameHead head = frames::Head(40, 36, scale);
            strTemp2Gray(o, frame.data(), &head, grey.data());
            for (size_t i = 0; i < frame.size(); ++i) {
                ASSERT_EQ(o->dde->detail[i], 0) << "scale " << scale << " value " << v;
                ASSERT_EQ(grey[i], 85);
            }
            strFree(o);
        }
    }
}

TEST(Dde, RefusesSmallFramesWithoutOutput) {
    const auto palette = frames::PaletteColours(5);
    struct Case {
        int w, h;
        int level;
        int want;
    };
    const Case cases[] = {{31, 240, 3, THALOX_ERR_GENERIC}, {240, 31, 1, THALOX_ERR_GENERIC},
                          {1, 1, 8, THALOX_ERR_GENERIC},    {32, 32, 3, THALOX_OK},
                          {31, 240, 0, THALOX_OK},          {1, 1, 0, THALOX_OK}};
    for (const auto& c : cases) {
        StrObject* o = strCreate();
        StrCtl ctl = Ctl(0x40);
        ctl.ddeLevel = uint8_t(c.level);
        strSetCtlX(o, &ctl);
        const auto frame = frames::Make(Kind::Scene, c.w, c.h, 5);
        const size_t n = frame.size();
        const FrameHead head = frames::Head(c.w, c.h);
        std::vector<uint32_t> bgra(n, 0x12345678u);
        EXPECT_EQ(strTemp2Bgra(o, frame.data(), &head, bgra.data(), palette.data()), c.want);
        std::vector<uint8_t> planes(3 * n, 0x77);
        EXPECT_EQ(strTemp2Yuv(o, frame.data(), &head, planes.data(), planes.data() + n, planes.data() + 2 * n,
                              reinterpret_cast<const uint8_t*>(palette.data())),
                  c.want);
        std::vector<uint8_t> grey(n, 0x77);
        strTemp2Gray(o, frame.data(), &head, grey.data());
        if (c.want != THALOX_OK) {
            for (uint32_t v : bgra) ASSERT_EQ(v, 0x12345678u);
            for (uint8_t v : planes) ASSERT_EQ(v, 0x77);
            for (uint8_t v : grey) ASSERT_EQ(v, 0x77);
        }
        // A frame of type 0 never runs the detail filter, whatever its size.
        const FrameHead fixed = frames::Head(c.w, c.h, 10, 0, 0);
        EXPECT_EQ(strTemp2Bgra(o, frame.data(), &fixed, bgra.data(), palette.data()), THALOX_OK);
        strFree(o);
    }
}

// The buffer follows the bytes a frame needs: a wide frame after a tall one
// of the same pixel count gets a buffer large enough for its index tables.
TEST(Dde, BufferFollowsTheBytesNeeded) {
    const auto palette = frames::PaletteColours(5);
    Pair p;
    StrCtl c = Ctl(0x40);
    c.ddeLevel = 2;
    p.Set(c, true);
    const Size seq[] = {{32, 640}, {640, 32}, {64, 64}, {33, 900}, {900, 33}, {40, 40}};
    int f = 0;
    for (const auto& s : seq) {
        const auto frame = frames::Make(Kind::Scene, s.w, s.h, uint32_t(++f));
        ASSERT_TRUE(cmp::MapBoth(p, frame, frames::Head(s.w, s.h), Output::Gray, palette)) << s.w << "x" << s.h;
        EXPECT_GE(p.obj->dde->bufferBytes, Dde_BufferBytes(s.w, s.h));
    }
    // It grows only.
    EXPECT_EQ(p.obj->dde->bufferBytes, Dde_BufferBytes(900, 33));
}

// Objects of one scale share their reciprocal table; one that changes its
// scale takes another table and leaves the first to the objects still on it,
// and every result stays the reference's.
TEST(Dde, ObjectsOfOneScaleShareTheirTable) {
    const auto palette = frames::PaletteColours(5);
    Pair a, b;
    StrCtl c = Ctl(0x40);
    c.ddeLevel = 3;
    a.Set(c, true);
    b.Set(c, true);
    const auto frame = frames::Make(Kind::Scene, 64, 40, 7);
    auto map = [&](Pair& p, int scale) {
        return cmp::MapBoth(p, frame, frames::Head(64, 40, scale), Output::Bgra, palette);
    };
    ASSERT_TRUE(map(a, 10));
    ASSERT_TRUE(map(b, 10));
    const uint32_t* ten = b.obj->dde->recip;
    EXPECT_EQ(a.obj->dde->recip, ten);
    for (int scale : {100, 1, 37, 10, 100}) {
        ASSERT_TRUE(map(a, scale)) << scale;
        ASSERT_TRUE(map(b, 10)) << scale;
        EXPECT_EQ(b.obj->dde->recip, ten);
        EXPECT_EQ(a.obj->dde->recip == ten, scale == 10) << scale;
    }
}

// A level change rechooses the constants; the reciprocal tables stay.
TEST(Dde, LevelChangeKeepsTables) {
    const auto palette = frames::PaletteColours(5);
    Pair p;
    StrCtl c = Ctl(0x40);
    c.ddeLevel = 1;
    p.Set(c, true);
    const auto frame = frames::Make(Kind::Scene, 64, 40, 9);
    const FrameHead head = frames::Head(64, 40, 100);
    ASSERT_TRUE(cmp::MapBoth(p, frame, head, Output::Gray, palette));
    EXPECT_EQ(p.obj->dde->g1, 1024);
    const uint8_t* buffer = p.obj->dde->buffer;
    for (uint8_t level : {uint8_t(6), uint8_t(0), uint8_t(3)}) {
        c.ddeLevel = level;
        p.Set(c, true);
        EXPECT_EQ(p.obj->dde->g1, level * 1024);
        ASSERT_TRUE(cmp::MapBoth(p, frame, head, Output::Bgra, palette)) << int(level);
        EXPECT_EQ(p.obj->dde->buffer, buffer);
    }
}
