// Destriping against a slow reference written from the filter's description,
// its configuration rules, renewal, and what it does to striped scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Common/Alloc.h"
#include "sdk/Alg/TestFrames.h"

namespace {

using Frame = std::vector<int16_t>;

DestripInfoStruct Info(int type, int w, int h, int r0, int reg0, int r1, int subY, int subT = 1) {
    DestripInfoStruct d;
    std::memset(&d, 0, sizeof d);
    d.type = uint16_t(type);
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.s0_radius = uint16_t(r0);
    d.s0_regular = uint16_t(reg0);
    d.s1_radius = uint16_t(r1);
    d.s1_regular = 1;
    d.sub_y = uint8_t(subY);
    d.sub_t = uint8_t(subT);
    return d;
}

using frames::Reflect;

int16_t Clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// The estimate of one renewal: kept rows x width.
struct RefEstimate {
    int step = 1, kept = 0;
    std::vector<int16_t> est;
};

RefEstimate RefEstimateOf(const Frame& f, const DestripInfoStruct& d) {
    const int w = d.width, h = d.height, r0 = d.s0_radius, r1 = d.s1_radius;
    const int64_t L0 = 2 * r0 + 1, L1 = 2 * r1 + 1;
    RefEstimate e;
    while (e.step * 2 <= d.sub_y) e.step *= 2;
    e.kept = h / e.step;
    const int64_t bias = L0 * L0 * int64_t(d.s0_regular) * d.s0_regular;
    std::vector<int16_t> detail(size_t(e.kept) * w);
    for (int i = 0; i < e.kept; ++i) {
        const int16_t* row = f.data() + size_t(i) * e.step * w;
        std::vector<int64_t> a(w), dd(w);
        for (int x = 0; x < w; ++x) {
            int64_t s1 = 0, s2 = 0;
            for (int t = -r0; t <= r0; ++t) {
                const int64_t v = row[Reflect(x + t, w)];
                s1 += v;
                s2 += v * v;
            }
            int64_t j = (L0 * s2 - s1 * s1) >> 10;
            if (j > 0xFFFFFF) j = 0xFFFFFF;
            a[x] = j == 0 ? 0 : (j << 20) / (1024 * j + bias);
            dd[x] = (1024 - a[x]) * s1;
        }
        for (int x = 0; x < w; ++x) {
            int64_t sa = 0, sd = 0;
            for (int t = -r0; t <= r0; ++t) {
                sa += a[Reflect(x + t, w)];
                sd += dd[Reflect(x + t, w)];
            }
            const int64_t smoothed = (sa * L0 * row[x] + sd) / (L0 * L0 * 1024);
            detail[size_t(i) * w + x] = Clamp16(row[x] - smoothed);
        }
    }
    e.est.resize(detail.size());
    for (int i = 0; i < e.kept; ++i)
        for (int x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int t = -r1; t <= r1; ++t) s += detail[size_t(Reflect(i + t, e.kept)) * w + x];
            e.est[size_t(i) * w + x] = int16_t(s / L1);
        }
    return e;
}

void RefApply(Frame& f, const RefEstimate& e, int w) {
    for (int i = 0; i < e.kept; ++i)
        for (int g = 0; g < e.step; ++g)
            for (int x = 0; x < w; ++x) {
                int16_t& p = f[(size_t(i) * e.step + g) * w + x];
                p = Clamp16(int64_t(p) - e.est[size_t(i) * w + x]);
            }
}

Frame Striped(int w, int h, uint32_t seed, int amplitude, int base = 3000) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> s(-amplitude, amplitude), n(-2, 2);
    std::vector<int> stripe(w);
    for (auto& v : stripe) v = s(rng);
    Frame f(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f[size_t(y) * w + x] = int16_t(base + (x * 7 + y * 3) % 50 + stripe[x] + n(rng));
    return f;
}

struct DestripObj {
    IRDestripObject* p = IRDestrip_Create();
    ~DestripObj() { IRDestrip_Free(&p); }
};

enum class Content { Flat, Ramp, Noise, Stripes, FullRange, Saturated, Scene, HalfExtremes };

Frame Make(Content c, int w, int h, uint32_t seed) {
    switch (c) {
        case Content::Flat: return frames::Make(frames::Kind::Flat, w, h, seed, 2500);
        case Content::Ramp: return frames::Make(frames::Kind::Gradient, w, h, seed, 2500);
        case Content::Noise: return frames::Make(frames::Kind::Noise, w, h, seed, 2500);
        case Content::Stripes: return Striped(w, h, seed, 40);
        case Content::FullRange: return frames::Make(frames::Kind::WideNoise, w, h, seed);
        case Content::Saturated: return frames::Make(frames::Kind::AllMax, w, h, seed);
        case Content::Scene: return frames::Make(frames::Kind::DcShiftedNeg, w, h, seed);
        case Content::HalfExtremes: return frames::Make(frames::Kind::HalfExtremes, w, h, seed);
    }
    return {};
}

const Content kContents[] = {Content::Flat,      Content::Ramp,      Content::Noise, Content::Stripes,
                             Content::FullRange, Content::Saturated, Content::Scene, Content::HalfExtremes};

struct DestripCase {
    int type, w, h, r0, reg0, r1, subY;
};

}  // namespace

// Every content over a table of sizes and settings, one renewal per frame.
TEST(Destrip, MatchesReference) {
    const DestripCase cases[] = {
        {1, 80, 60, 1, 1, 1, 1},     {2, 80, 60, 16, 3, 16, 1},   {1, 81, 61, 3, 40, 2, 2},
        {2, 97, 75, 7, 200, 5, 5},   {1, 97, 75, 16, 65535, 16, 16}, {2, 123, 64, 4, 12, 9, 8},
        {1, 640, 512, 8, 30, 4, 1},  {2, 640, 512, 16, 100, 16, 4},
    };
    uint32_t seed = 1;
    for (const DestripCase& c : cases) {
        DestripObj o;
        const DestripInfoStruct d = Info(c.type, c.w, c.h, c.r0, c.reg0, c.r1, c.subY);
        ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
        for (Content content : kContents) {
            Frame f = Make(content, c.w, c.h, ++seed);
            Frame ref = f;
            RefApply(ref, RefEstimateOf(ref, d), c.w);
            ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), c.w, c.h, 0), 0);
            ASSERT_EQ(f, ref) << c.w << "x" << c.h << " type " << c.type << " r0 " << c.r0 << " sub_y " << c.subY
                              << " content " << int(content);
        }
    }
}

TEST(Destrip, LargeFrame) {
    DestripObj o;
    const DestripInfoStruct d = Info(1, 1280, 1024, 5, 50, 6, 1);
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
    Frame f = Striped(1280, 1024, 77, 30);
    Frame ref = f;
    RefApply(ref, RefEstimateOf(ref, d), 1280);
    ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), 1280, 1024, 1), 0);
    EXPECT_EQ(f, ref);
}

TEST(Destrip, RecordRules) {
    const DestripInfoStruct good = Info(1, 80, 60, 1, 1, 16, 16, 16);
    EXPECT_EQ(IRDestrip_IsValid(&good), 1);
    struct Bad {
        const char* what;
        void (*change)(DestripInfoStruct&);
    };
    const Bad bad[] = {
        {"width 79", [](DestripInfoStruct& d) { d.width = 79; }},
        {"height 59", [](DestripInfoStruct& d) { d.height = 59; }},
        {"s0_radius 0", [](DestripInfoStruct& d) { d.s0_radius = 0; }},
        {"s0_radius 17", [](DestripInfoStruct& d) { d.s0_radius = 17; }},
        {"s1_radius 0", [](DestripInfoStruct& d) { d.s1_radius = 0; }},
        {"s1_radius 17", [](DestripInfoStruct& d) { d.s1_radius = 17; }},
        {"s0_regular 0", [](DestripInfoStruct& d) { d.s0_regular = 0; }},
        {"s1_regular 0", [](DestripInfoStruct& d) { d.s1_regular = 0; }},
        {"sub_y 0", [](DestripInfoStruct& d) { d.sub_y = 0; }},
        {"sub_y 17", [](DestripInfoStruct& d) { d.sub_y = 17; }},
        {"sub_t 0", [](DestripInfoStruct& d) { d.sub_t = 0; }},
        {"sub_t 17", [](DestripInfoStruct& d) { d.sub_t = 17; }},
    };
    DestripObj o;
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &good), 0);
    for (const Bad& b : bad) {
        DestripInfoStruct d = good;
        b.change(d);
        EXPECT_EQ(IRDestrip_IsValid(&d), 0) << b.what;
        EXPECT_EQ(IRDestrip_SetConfig(o.p, &d), -8) << b.what;
    }
    // The previous configuration is still in force.
    Frame f = Striped(80, 60, 3, 20), ref = f;
    RefApply(ref, RefEstimateOf(ref, good), 80);
    ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), 80, 60, 0), 0);
    EXPECT_EQ(f, ref);
    // Another frame size is refused and leaves the frame alone.
    Frame other(81 * 60, 5), otherCopy = other;
    EXPECT_EQ(IRDestrip_Execute(o.p, other.data(), 81, 60, 0), -8);
    EXPECT_EQ(IRDestrip_Execute(o.p, other.data(), 80, 61, 0), -8);
    EXPECT_EQ(other, otherCopy);
    EXPECT_EQ(IRDestrip_Execute(o.p, nullptr, 80, 60, 0), -8);
    EXPECT_EQ(IRDestrip_SetConfig(o.p, nullptr), -8);
    EXPECT_EQ(IRDestrip_IsValid(nullptr), 0);
}

TEST(Destrip, TypeNoneAndUnconfigured) {
    DestripObj o;
    Frame f = Striped(96, 64, 9, 30), copy = f;
    EXPECT_EQ(IRDestrip_Execute(o.p, f.data(), 96, 64, 1), 0);  // no configuration yet
    EXPECT_EQ(f, copy);
    const DestripInfoStruct none = Info(0, 96, 64, 4, 10, 4, 1);
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &none), 0);
    EXPECT_EQ(IRDestrip_Execute(o.p, f.data(), 96, 64, 0), 0);
    EXPECT_EQ(f, copy);
}

// sub_t 4 with the temporal flag renews on calls 1, 5, 9; the estimate of the
// last renewal is applied in between. Applying the same record again keeps the
// counter; a changed record restarts it.
TEST(Destrip, TemporalRenewal) {
    const int w = 90, h = 64;
    const DestripInfoStruct d = Info(2, w, h, 3, 20, 3, 1, 4);
    DestripObj o;
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
    RefEstimate current;
    for (int call = 1; call <= 10; ++call) {
        if (call == 3) {
            ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);  // same record: counter kept
        }
        Frame f = Striped(w, h, 100 + call, 25), ref = f;
        if (call % 4 == 1) current = RefEstimateOf(ref, d);
        RefApply(ref, current, w);
        ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), w, h, 1), 0);
        ASSERT_EQ(f, ref) << "call " << call;
    }
    // Without the temporal flag every call renews.
    for (int call = 0; call < 3; ++call) {
        Frame f = Striped(w, h, 200 + call, 25), ref = f;
        RefApply(ref, RefEstimateOf(ref, d), w);
        ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), w, h, 0), 0);
        ASSERT_EQ(f, ref);
    }
    // A changed record restarts the counter: the next temporal call renews.
    DestripInfoStruct d2 = d;
    d2.s1_radius = 4;
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d2), 0);
    Frame f = Striped(w, h, 300, 25), ref = f;
    RefApply(ref, RefEstimateOf(ref, d2), w);
    ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), w, h, 1), 0);
    EXPECT_EQ(f, ref);
}

// sub_y 5 works on every 4th row and corrects rows in groups of 4; rows below
// the last whole group stay as they were.
TEST(Destrip, RowSubSampling) {
    const int w = 100, h = 63;  // 15 groups of 4, 3 rows left
    const DestripInfoStruct d = Info(1, w, h, 2, 5, 2, 5);
    DestripObj o;
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
    Frame f = Striped(w, h, 5, 30), before = f;
    ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), w, h, 0), 0);
    for (int y = 60; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(f[size_t(y) * w + x], before[size_t(y) * w + x]);
    for (int g = 0; g < 15; ++g)
        for (int x = 0; x < w; ++x) {
            const int shift = f[size_t(4 * g) * w + x] - before[size_t(4 * g) * w + x];
            for (int k = 1; k < 4; ++k)
                ASSERT_EQ(f[size_t(4 * g + k) * w + x] - before[size_t(4 * g + k) * w + x], shift);
        }
    // Only the kept rows feed the estimate: changing a row in between changes nothing else.
    Frame g1 = Striped(w, h, 6, 30), g2 = g1;
    for (int x = 0; x < w; ++x) g2[size_t(2) * w + x] = int16_t(g2[size_t(2) * w + x] + 500 * (x % 2));
    ASSERT_EQ(IRDestrip_Execute(o.p, g1.data(), w, h, 0), 0);
    ASSERT_EQ(IRDestrip_Execute(o.p, g2.data(), w, h, 0), 0);
    for (int x = 0; x < w; ++x) g2[size_t(2) * w + x] = int16_t(g2[size_t(2) * w + x] - 500 * (x % 2));
    EXPECT_EQ(g1, g2);
}

// With 16-row steps a 60-row frame keeps 3 rows; a column window of 33 kept
// rows stays inside them (mirrored, then clamped).
TEST(Destrip, FewKeptRowsStayInside) {
    const DestripInfoStruct d = Info(1, 80, 60, 16, 7, 16, 16);
    DestripObj o;
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
    for (Content content : kContents) {
        Frame f = Make(content, 80, 60, 11), ref = f;
        RefApply(ref, RefEstimateOf(ref, d), 80);
        ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), 80, 60, 0), 0);
        ASSERT_EQ(f, ref) << int(content);
    }
}

// Multiply and shift gives the same quotients as the division.
TEST(Destrip, OptimisedColumnMeanEqualsDivision) {
    DestripObj a, b;
    for (int r1 = 1; r1 <= 16; ++r1) {
        const DestripInfoStruct d1 = Info(1, 85, 64, 2, 1, r1, 1), d2 = Info(2, 85, 64, 2, 1, r1, 1);
        ASSERT_EQ(IRDestrip_SetConfig(a.p, &d1), 0);
        ASSERT_EQ(IRDestrip_SetConfig(b.p, &d2), 0);
        Frame f1 = frames::Make(frames::Kind::WideNoise, 85, 64, uint32_t(r1)), f2 = f1;
        ASSERT_EQ(IRDestrip_Execute(a.p, f1.data(), 85, 64, 0), 0);
        ASSERT_EQ(IRDestrip_Execute(b.p, f2.data(), 85, 64, 0), 0);
        ASSERT_EQ(f1, f2) << "s1_radius " << r1;
    }
}

// A column-offset pattern on a smooth scene comes out flat: less than one raw
// step of stripe is left in any column. The pattern repeats every 17 columns
// and sums to zero over them, so a row window of 17 sees no offset on average
// (what the filter cannot tell from the scene).
TEST(Destrip, RemovesColumnOffsets) {
    const int w = 320, h = 240;
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> s(-20, 20);
    int period[17], sum = 0;
    for (int i = 0; i < 16; ++i) sum += period[i] = s(rng);
    period[16] = -sum;
    std::vector<int> stripe(w);
    for (int x = 0; x < w; ++x) stripe[x] = period[x % 17];
    Frame scene(size_t(w) * h), f(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = 3000 + 0.5 * y + 40 * std::exp(-((x - 160.0) * (x - 160.0) + (y - 120.0) * (y - 120.0)) / 8000);
            scene[size_t(y) * w + x] = int16_t(std::lround(v));
            f[size_t(y) * w + x] = int16_t(scene[size_t(y) * w + x] + stripe[x]);
        }
    const DestripInfoStruct d = Info(1, w, h, 8, 200, 8, 1);
    DestripObj o;
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
    // The column profile of what is left, less its smooth trend (the mean over
    // 17 neighbouring columns): the stripe that remains in each column. The
    // columns whose row window reaches over the border are left out.
    auto residualStripe = [&](const Frame& g) {
        std::vector<double> p(w, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[x] += double(g[size_t(y) * w + x] - scene[size_t(y) * w + x]) / h;
        double worst = 0;
        for (int x = 16; x < w - 16; ++x) {
            double trend = 0;
            for (int t = -8; t <= 8; ++t) trend += p[x + t] / 17;
            worst = std::max(worst, std::fabs(p[x] - trend));
        }
        return worst;
    };
    EXPECT_GT(residualStripe(f), 10.0);
    ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), w, h, 0), 0);
    EXPECT_LT(residualStripe(f), 1.0);
    // A stripe-free scene stays as it was within the rounding of one step.
    Frame clean = scene;
    ASSERT_EQ(IRDestrip_Execute(o.p, clean.data(), w, h, 0), 0);
    for (size_t i = 0; i < clean.size(); ++i) ASSERT_LE(std::abs(clean[i] - scene[i]), 1) << i;
}

// Work buffers follow the bytes each size needs: a tall frame after a wide one
// of the same pixel count, and back.
TEST(Destrip, ReconfigureAcrossShapes) {
    DestripObj o;
    const int shapes[][2] = {{640, 60}, {80, 480}, {640, 60}, {1280, 64}, {96, 800}};
    uint32_t seed = 7;
    for (const auto& s : shapes) {
        const DestripInfoStruct d = Info(1, s[0], s[1], 4, 9, 6, 2);
        ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
        Frame f = Striped(s[0], s[1], ++seed, 20), ref = f;
        RefApply(ref, RefEstimateOf(ref, d), s[0]);
        ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), s[0], s[1], 0), 0);
        ASSERT_EQ(f, ref) << s[0] << "x" << s[1];
    }
}

// After a failed allocation the object holds nothing: frames pass unchanged,
// and the next configuration allocates again.
TEST(Destrip, AllocationFailure) {
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(IRDestrip_Create(), nullptr);
    Sdk_SetAllocBudget(-1);
    DestripObj o;
    const DestripInfoStruct d = Info(1, 100, 80, 3, 10, 3, 1);
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
    const DestripInfoStruct bigger = Info(1, 200, 80, 3, 10, 3, 1);
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(IRDestrip_SetConfig(o.p, &bigger), -5);
    Sdk_SetAllocBudget(-1);
    Frame f = Striped(100, 80, 1, 20), copy = f;
    EXPECT_EQ(IRDestrip_Execute(o.p, f.data(), 100, 80, 0), 0);
    EXPECT_EQ(f, copy);
    ASSERT_EQ(IRDestrip_SetConfig(o.p, &d), 0);
    Frame ref = f;
    RefApply(ref, RefEstimateOf(ref, d), 100);
    ASSERT_EQ(IRDestrip_Execute(o.p, f.data(), 100, 80, 0), 0);
    EXPECT_EQ(f, ref);
}

TEST(Destrip, FreeNullIsIgnored) {
    IRDestrip_Free(nullptr);
    IRDestripObject* p = nullptr;
    IRDestrip_Free(&p);
    p = IRDestrip_Create();
    IRDestrip_Free(&p);
    EXPECT_EQ(p, nullptr);
}
