// Denoising against a slow reference (direct window sums, integer division),
// its configuration rules, and flat and hot frames that must keep their values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/Alloc.h"
#include "sdk/Alg/TestFrames.h"

namespace {

using Frame = std::vector<int16_t>;

DenoiseInfoStruct Info(int type, int w, int h, int radius, int regular) {
    // Zeroing the whole record matters because its reserved bytes take part in deciding whether a
    // record is new.
    DenoiseInfoStruct d;
    std::memset(&d, 0, sizeof d);
    d.type = uint16_t(type);
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.gf_radius = uint16_t(radius);
    d.gf_regular = uint16_t(regular);
    return d;
}

using frames::Reflect;

// C++ division truncates towards zero, so the quotient is lowered by one when there is a remainder
// and the signs differ: -7 / 2 gives -3, then -4. Without this, negative pixels would round
// differently from positive ones.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The filter written out pixel by pixel from its description.
Frame Reference(const Frame& in, const DenoiseInfoStruct& d) {
    const int w = d.width, h = d.height;
    // Type 2 computes the coefficients on every second pixel and type 3 on every fourth, in both
    // directions.
    const int f = d.type == 2 ? 2 : (d.type == 3 ? 4 : 1);
    // Rounded up so that a partial block at the right or bottom edge still gets coefficients:
    // width 45 at factor 4 gives 12 columns, the last covering a single pixel.
    const int ww = (w + f - 1) / f, wh = (h + f - 1) / f;
    // The radius shrinks with the frame but stays at least 1; type 3 with radius 3 would otherwise
    // have a window of one pixel.
    int r = d.gf_radius / f;
    if (r == 0) r = 1;
    const int64_t N = int64_t(2 * r + 1) * (2 * r + 1);
    // The window sums are never divided by N, so the variance below carries a factor of N * N and
    // the regularisation must carry it too.
    const int64_t bias = N * N * int64_t(d.gf_regular) * d.gf_regular;
    std::vector<int64_t> g(size_t(ww) * wh), a(g.size()), b(g.size());
    // The small frame takes the top-left pixel of each block, not its average.
    for (int i = 0; i < wh; ++i)
        for (int j = 0; j < ww; ++j) g[size_t(i) * ww + j] = in[size_t(i * f) * w + size_t(j * f)];
    // Sum over the window around (i, j), of the values or of their squares; positions outside the
    // frame are folded back in by Reflect.
    auto window = [&](const std::vector<int64_t>& p, int i, int j, bool squares) {
        int64_t s = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int64_t v = p[size_t(Reflect(i + dy, wh)) * ww + Reflect(j + dx, ww)];
                s += squares ? v * v : v;
            }
        return s;
    };
    for (int i = 0; i < wh; ++i)
        for (int j = 0; j < ww; ++j) {
            const int64_t s1 = window(g, i, j, false), s2 = window(g, i, j, true);
            // N * s2 - s1 * s1 is N * N times the variance. It is 0 on a flat window and cannot be
            // negative, so the shift only drops low bits.
            int64_t k = (N * s2 - s1 * s1) >> 10;
            // The cap is part of the expected result: beyond 20 bits, stronger edges all get the
            // same slope.
            if (k > 0xFFFFF) k = 0xFFFFF;
            // The slope in 1/1024ths: near 0 on flat areas, near 1024 at strong edges. With radius
            // 1 and regular 10 the bias is 81 * 100 = 8100, so k = 100 gives 104857600 / 110500 =
            // 948. A regular of at least 1 keeps the divisor above 0 when k is 0.
            const int64_t av = (k << 20) / (1024 * k + bias);
            a[size_t(i) * ww + j] = av;
            // The intercept is the part of the window sum the slope does not cover. It still
            // carries a factor of N, unlike the slope.
            b[size_t(i) * ww + j] = s1 - ((s1 * av) >> 10);
        }
    Frame out = in;
    // Common divisor of both terms below: A holds N slopes in 1/1024ths and is multiplied by N, B
    // holds N intercepts that each carry N and is multiplied by 1024.
    const int64_t den = 1024 * N * N;
    for (int i = 0; i < wh; ++i)
        for (int j = 0; j < ww; ++j) {
            const int64_t A = window(a, i, j, false), B = window(b, i, j, false);
            // One pair of sums serves a whole block; the minimum cuts blocks that reach past the
            // frame.
            for (int y = i * f; y < std::min(i * f + f, h); ++y)
                for (int x = j * f; x < std::min(j * f + f, w); ++x) {
                    // The pixel comes from the full-size input, so detail inside a block survives
                    // although its coefficients are shared.
                    const int64_t v = in[size_t(y) * w + x];
                    // Adding half the divisor before rounding down gives the nearest integer, with
                    // halves going up for either sign.
                    const int64_t q = FloorDiv(N * v * A + 1024 * B + den / 2, den);
                    out[size_t(y) * w + x] = int16_t(q < -32768 ? -32768 : (q > 32767 ? 32767 : q));
                }
        }
    return out;
}

// Frees the object when the scope ends, also when a failing ASSERT leaves the test early.
struct Obj {
    IRDenoiseObject* p = IRDenoise_Create();
    ~Obj() { IRDenoise_Free(&p); }
};

const frames::Kind kKinds[] = {frames::Kind::Flat,     frames::Kind::Gradient, frames::Kind::Noise,
                               frames::Kind::WideNoise, frames::Kind::Hot,     frames::Kind::AllMax,
                               frames::Kind::AllMin,    frames::Kind::HalfExtremes, frames::Kind::DcShifted};

struct Case {
    int type, w, h, radius, regular;
};

}  // namespace

TEST(Denoise, MatchesReference) {
    // Includes windows as wide as the frame (radius 16 needs 33 columns), widths and heights that
    // leave partial blocks, and radii that divide down to 0.
    const Case cases[] = {
        {1, 32, 32, 1, 1},   {1, 33, 35, 16, 40}, {1, 45, 40, 5, 10},  {2, 32, 32, 1, 5},   {2, 47, 33, 7, 20},
        {2, 64, 50, 16, 3},  {3, 32, 32, 3, 40},  {3, 45, 39, 16, 8},  {3, 61, 37, 9, 1},   {1, 160, 120, 3, 12},
        {2, 161, 121, 6, 12}, {3, 163, 122, 12, 12},
    };
    uint32_t seed = 3;
    // One object runs through all the cases, so whatever an earlier size or type left behind must
    // not show in later results.
    Obj o;
    for (const Case& c : cases) {
        const DenoiseInfoStruct d = Info(c.type, c.w, c.h, c.radius, c.regular);
        ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
        for (frames::Kind kind : kKinds) {
            Frame f = frames::Make(kind, c.w, c.h, ++seed, 2500);
            // Computed first, because IRDenoise_Execute overwrites the frame in place.
            const Frame ref = Reference(f, d);
            ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), unsigned(c.w), unsigned(c.h)), 0);
            ASSERT_EQ(f, ref) << c.w << "x" << c.h << " type " << c.type << " radius " << c.radius << " regular "
                              << c.regular << " " << frames::Name(kind);
        }
    }
}

TEST(Denoise, LargeFrames) {
    // After division by the factor, all three cases work with a small radius: 2, 1 and 1.
    const Case cases[] = {{1, 640, 512, 2, 10}, {3, 1280, 1024, 5, 10}, {2, 1280, 1024, 2, 30}};
    Obj o;
    for (const Case& c : cases) {
        const DenoiseInfoStruct d = Info(c.type, c.w, c.h, c.radius, c.regular);
        ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
        Frame f = frames::Make(frames::Kind::Scene, c.w, c.h, 99, 2500);
        const Frame ref = Reference(f, d);
        ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), unsigned(c.w), unsigned(c.h)), 0);
        ASSERT_EQ(f, ref) << c.w << "x" << c.h << " type " << c.type;
    }
}

// Flat frames keep their value at every radius and type, also where the window
// sums of squares pass 2^31 (value 30000 at radius 16: 1089 x 9e8).
TEST(Denoise, FlatFramesUnchanged) {
    const int values[] = {0, 1, -1, 2500, -2500, 30000, 32767, -32768};
    const int radii[] = {1, 5, 16};
    Obj o;
    for (int type = 1; type <= 3; ++type)
        for (int radius : radii) {
            const DenoiseInfoStruct d = Info(type, 50, 41, radius, 20);
            ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
            for (int v : values) {
                Frame f(50 * 41, int16_t(v));
                const Frame copy = f;
                ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), 50, 41), 0);
                ASSERT_EQ(f, copy) << "type " << type << " radius " << radius << " value " << v;
            }
        }
}

// A hot object of 400 degrees (scale 100, offset 100: raw 30000) on a 25-degree
// background (raw 2500 - 10000 = -7500): both plateaus keep their values away from the edge.
TEST(Denoise, HotObjectKeepsItsTemperature) {
    const int w = 96, h = 80, r = 5;
    Frame f(size_t(w) * h, int16_t(-7500));
    for (int y = 20; y < 60; ++y)
        for (int x = 30; x < 70; ++x) f[size_t(y) * w + x] = 30000;
    const Frame in = f;
    const DenoiseInfoStruct d = Info(1, w, h, r, 10);
    Obj o;
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
    ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), w, h), 0);
    EXPECT_EQ(f, Reference(in, d));
    // A pixel depends on slopes up to r away, and each of those on pixels another r away. Only
    // pixels at least 2 * r = 10 inside the edge are sure to see a single value.
    for (int y = 20 + 2 * r; y < 60 - 2 * r; ++y)
        for (int x = 30 + 2 * r; x < 70 - 2 * r; ++x) ASSERT_EQ(f[size_t(y) * w + x], 30000) << x << "," << y;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 30 - 2 * r; ++x) ASSERT_EQ(f[size_t(y) * w + x], -7500) << x << "," << y;
    // The edge itself stays sharp: the slope is near 1 where the window holds both.
    EXPECT_GT(f[size_t(40) * w + 30], 29000);
    // Column 29 is the last one of the background. Right beside the object it may rise by less
    // than 1000 raw, which is 10 degrees at scale 100.
    EXPECT_LT(f[size_t(40) * w + 29], -6500);
}

// Noise on a flat scene is reduced.
TEST(Denoise, ReducesNoise) {
    const int w = 128, h = 96;
    Frame f = frames::Make(frames::Kind::Noise, w, h, 5, 2500);  // 2500 +- 60
    // Mean squared deviation from 2500 rather than from the frame's own mean, so a shift of the
    // whole level would count as noise too.
    auto spread = [&](const Frame& g) {
        double s = 0;
        for (int16_t v : g) s += double(v - 2500) * (v - 2500);
        return s / double(g.size());
    };
    const double before = spread(f);
    const DenoiseInfoStruct d = Info(1, w, h, 3, 40);
    Obj o;
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
    ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), w, h), 0);
    // A quarter of the squared deviation means the noise amplitude is at least halved.
    EXPECT_LT(spread(f), before / 4);
}

TEST(Denoise, RecordRules) {
    // Smallest allowed size with the largest allowed radius and regular, so most of the changes
    // below step just one past a limit.
    const DenoiseInfoStruct good = Info(1, 32, 32, 16, 40);
    EXPECT_EQ(IRDenoise_IsValid(&good), 1);
    struct Bad {
        const char* what;
        void (*change)(DenoiseInfoStruct&);
        // The type is not part of what IRDenoise_IsValid checks: an unknown type passes there, yet
        // IRDenoise_SetConfig refuses it.
        int valid;  // what IRDenoise_IsValid says
    };
    const Bad bad[] = {
        {"width 31", [](DenoiseInfoStruct& d) { d.width = 31; }, 0},
        {"height 31", [](DenoiseInfoStruct& d) { d.height = 31; }, 0},
        {"radius 0", [](DenoiseInfoStruct& d) { d.gf_radius = 0; }, 0},
        {"radius 17", [](DenoiseInfoStruct& d) { d.gf_radius = 17; }, 0},
        {"regular 0", [](DenoiseInfoStruct& d) { d.gf_regular = 0; }, 0},
        {"regular 41", [](DenoiseInfoStruct& d) { d.gf_regular = 41; }, 0},
        {"type 4", [](DenoiseInfoStruct& d) { d.type = 4; }, 1},
        {"type 65535", [](DenoiseInfoStruct& d) { d.type = 65535; }, 1},
    };
    Obj o;
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &good), 0);
    for (const Bad& b : bad) {
        DenoiseInfoStruct d = good;
        b.change(d);
        EXPECT_EQ(IRDenoise_IsValid(&d), b.valid) << b.what;
        EXPECT_EQ(IRDenoise_SetConfig(o.p, &d), -8) << b.what;
    }
    // The previous configuration is still in force.
    Frame f = frames::Make(frames::Kind::Noise, 32, 32, 1, 2500);
    // Built from the first record, so a refused record that had changed even one setting would
    // show up here.
    const Frame ref = Reference(f, good);
    ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), 32, 32), 0);
    EXPECT_EQ(f, ref);
    // The frame size must match the configured one exactly; larger and smaller are both refused
    // with -7, while null pointers give -8.
    EXPECT_EQ(IRDenoise_Execute(o.p, f.data(), 33, 32), -7);
    EXPECT_EQ(IRDenoise_Execute(o.p, f.data(), 32, 31), -7);
    EXPECT_EQ(IRDenoise_Execute(o.p, nullptr, 32, 32), -8);
    EXPECT_EQ(IRDenoise_SetConfig(o.p, nullptr), -8);
    EXPECT_EQ(IRDenoise_IsValid(nullptr), 0);
}

TEST(Denoise, TypeNoneAndUnconfigured) {
    Obj o;
    Frame f = frames::Make(frames::Kind::Noise, 40, 40, 2, 2500);
    const Frame copy = f;
    EXPECT_EQ(IRDenoise_Execute(o.p, f.data(), 40, 40), -7);
    const DenoiseInfoStruct none = Info(0, 40, 40, 3, 10);
    // Type 0 is accepted as a configuration, but executing it gives the same -7 as an object never
    // configured, and the frame stays untouched.
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &none), 0);
    EXPECT_EQ(IRDenoise_Execute(o.p, f.data(), 40, 40), -7);
    EXPECT_EQ(f, copy);
}

// Type 2 with radius 1 works with radius 1 on the half-size frame, like type 1
// with radius 1 on that frame for the top-left pixel of each block.
TEST(Denoise, HalvedRadiusZeroBecomesOne) {
    // Half of 66 x 64 is 33 x 32, which still meets the minimum of 32 for the type 1 object.
    const int w = 66, h = 64;
    Frame full = frames::Make(frames::Kind::Noise, w, h, 8, 2500);
    Frame half(size_t(w / 2) * (h / 2));
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) half[size_t(y) * (w / 2) + x] = full[size_t(2 * y) * w + 2 * x];
    Obj a, b;
    const DenoiseInfoStruct d2 = Info(2, w, h, 1, 10), d1 = Info(1, w / 2, h / 2, 1, 10);
    ASSERT_EQ(IRDenoise_SetConfig(a.p, &d2), 0);
    ASSERT_EQ(IRDenoise_SetConfig(b.p, &d1), 0);
    ASSERT_EQ(IRDenoise_Execute(a.p, full.data(), w, h), 0);
    ASSERT_EQ(IRDenoise_Execute(b.p, half.data(), w / 2, h / 2), 0);
    // Only the top-left pixels can be compared: they are the ones the half-size frame was made
    // from, so both the pixel and its coefficients agree.
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) ASSERT_EQ(full[size_t(2 * y) * w + 2 * x], half[size_t(y) * (w / 2) + x]);
}

// The same record again returns 0 at once; bytes past the first 32 that are not
// zero make the record count as new (it is applied again, with the same result).
TEST(Denoise, SameRecordTwice) {
    Obj o;
    DenoiseInfoStruct d = Info(3, 48, 40, 6, 7);
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
    d.reserved10[40] = 9;
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
    Frame f = frames::Make(frames::Kind::Hot, 48, 40, 4, 2500);
    // The reference ignores the reserved bytes, so it also stands for the records set before the
    // change.
    const Frame ref = Reference(f, d);
    ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), 48, 40), 0);
    EXPECT_EQ(f, ref);
}

// Sizes change both ways with equal pixel counts; buffers follow the bytes needed.
TEST(Denoise, ReconfigureAcrossShapes) {
    Obj o;
    // 640 x 32 and 32 x 640 have the same pixel count but different row lengths, so a buffer check
    // by pixel count alone would miss the change. The last case returns to the first shape.
    const Case cases[] = {{1, 640, 32, 4, 9}, {1, 32, 640, 4, 9}, {3, 33, 641, 16, 9}, {2, 641, 33, 9, 9},
                          {1, 640, 32, 4, 9}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const DenoiseInfoStruct d = Info(c.type, c.w, c.h, c.radius, c.regular);
        ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
        Frame f = frames::Make(frames::Kind::WideNoise, c.w, c.h, ++seed);
        const Frame ref = Reference(f, d);
        ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), unsigned(c.w), unsigned(c.h)), 0);
        ASSERT_EQ(f, ref) << c.w << "x" << c.h;
    }
}

TEST(Denoise, AllocationFailure) {
    // A budget of 0 makes the next allocation fail and -1 lifts the limit again, so it has to be
    // reset before the object below is created.
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(IRDenoise_Create(), nullptr);
    Sdk_SetAllocBudget(-1);
    Obj o;
    const DenoiseInfoStruct d = Info(1, 40, 40, 2, 10), other = Info(1, 80, 40, 2, 10);
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
    Sdk_SetAllocBudget(0);
    // The wider frame needs more memory than the object holds, so the call has to allocate and
    // fails with -5.
    EXPECT_EQ(IRDenoise_SetConfig(o.p, &other), -5);
    Sdk_SetAllocBudget(-1);
    Frame f = frames::Make(frames::Kind::Noise, 40, 40, 2, 2500);
    const Frame copy = f;
    // Unlike a refused record, a failed allocation drops the earlier configuration: even the old
    // size is now turned away, with the frame unchanged.
    EXPECT_EQ(IRDenoise_Execute(o.p, f.data(), 40, 40), -7);
    EXPECT_EQ(f, copy);
    // The same record as before the failure must be applied in full here, not skipped as already
    // set.
    ASSERT_EQ(IRDenoise_SetConfig(o.p, &d), 0);
    ASSERT_EQ(IRDenoise_Execute(o.p, f.data(), 40, 40), 0);
    EXPECT_EQ(f, Reference(copy, d));
}

TEST(Denoise, FreeNullIsIgnored) {
    // Both a null argument and a pointer that is itself null are accepted; freeing a live object
    // also clears the caller's pointer.
    IRDenoise_Free(nullptr);
    IRDenoiseObject* p = nullptr;
    IRDenoise_Free(&p);
    p = IRDenoise_Create();
    IRDenoise_Free(&p);
    EXPECT_EQ(p, nullptr);
}
