// NETD: configuration rules, the interval, the statistics against a slow
// reference, and a stream with known per-pixel Gaussian noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "Common/Alloc.h"
#include "sdk/Alg/TestFrames.h"

namespace {

using Frame = std::vector<int16_t>;

NETDConfig Config(int w, int h, int frames, int interval) {
    NETDConfig c;
    std::memset(&c, 0, sizeof c);
    c.width = uint16_t(w);
    c.height = uint16_t(h);
    c.frameCount = uint16_t(frames);
    c.calcInterval = uint16_t(interval);
    return c;
}

struct Obj {
    NETDObject* p = NETD_Create();
    ~Obj() { NETD_Free(&p); }
};

// The largest r with r * r <= v, by bisection.
int64_t ISqrt(int64_t v) {
    int64_t lo = 0, hi = 3037000500;  // hi * hi > 2^63 - 1
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (mid * mid <= v ? lo : hi) = mid;
    }
    return lo;
}

// NETD over the frames held (the newest last), in the unit of the frame type.
double RefNetd(const std::deque<Frame>& held, const FrameHead& head) {
    const int64_t n = int64_t(held.size());
    const size_t pixels = held.front().size();
    int64_t total = 0;
    for (size_t p = 0; p < pixels; ++p) {
        int64_t s1 = 0, s2 = 0;
        for (const Frame& f : held) {
            s1 += f[p];
            s2 += int64_t(f[p]) * f[p];
        }
        const int64_t w = n * s2 - s1 * s1;
        total += ISqrt(w * 10000 / (n * n));
    }
    const double unit = head.type == 2 ? 1000.0 / head.scale : 1.0;
    return double(total) / (double(pixels) * 100.0) * unit;
}

double RefSstd(const Frame& f, const FrameHead& head) {
    long double mean = 0;
    for (int16_t v : f) mean += v;
    mean /= f.size();
    long double var = 0;
    for (int16_t v : f) var += (v - mean) * (v - mean);
    var /= f.size();
    const double unit = head.type == 2 ? 1000.0 / head.scale : 1.0;
    return double(std::sqrt(var)) * unit;
}

}  // namespace

TEST(Netd, RecordRules) {
    Obj o;
    struct Row {
        int w, h, frames, interval, rc;
    };
    const Row rows[] = {
        {64, 48, 9, 1000, -8},  {64, 48, 101, 1000, -8}, {64, 48, 10, 999, -8},  {64, 48, 10, 10001, -8},
        {0, 48, 10, 1000, -8},  {64, 0, 10, 1000, -8},   {64, 48, 10, 1000, 0},  {64, 48, 100, 1000, 0},
        {64, 48, 10, 10000, 0}, {64, 48, 100, 10000, 0},
    };
    for (const Row& r : rows) {
        const NETDConfig c = Config(r.w, r.h, r.frames, r.interval);
        EXPECT_EQ(NETD_SetConfig(o.p, &c), r.rc) << r.w << "x" << r.h << " " << r.frames << " " << r.interval;
    }
    EXPECT_EQ(NETD_SetConfig(o.p, nullptr), -8);
    EXPECT_EQ(NETD_SetConfig(nullptr, nullptr), -8);
}

TEST(Netd, NotConfiguredOrOtherSize) {
    Obj o;
    Frame f(64 * 48, 100);
    FrameHead head = frames::Head(64, 48, 100);
    float out[2] = {-1, -1};
    EXPECT_EQ(NETD_Execute(o.p, &head, f.data(), out), -7);
    const NETDConfig c = Config(64, 48, 10, 1000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    FrameHead other = frames::Head(64, 47, 100);
    EXPECT_EQ(NETD_Execute(o.p, &other, f.data(), out), -7);
    EXPECT_EQ(NETD_Execute(o.p, &head, nullptr, out), -8);
    EXPECT_EQ(NETD_Execute(o.p, &head, f.data(), nullptr), -8);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(NETD_Execute(o.p, &head, f.data(), out), 0);
}

// The statistics over the filled slots, while the ring fills and after it
// wrapped, against the reference; every call here is past the interval. Rings
// of an odd number of values (3 x 3 x 11) too.
TEST(Netd, MatchesReference) {
    struct Shape {
        int w, h, count;
    };
    struct Unit {
        int type, scale;
    };
    const Shape shapes[] = {{37, 23, 10}, {3, 3, 11}, {37, 23, 11}, {1, 1, 13}};
    const Unit units[] = {{2, 100}, {2, 3}, {2, 7}, {1, 100}, {2, 1}};
    for (const Shape& shape : shapes)
    for (const Unit& u : units) {
        const int w = shape.w, h = shape.h, count = shape.count;
        Obj o;
        const NETDConfig c = Config(w, h, count, 1000);
        ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
        std::deque<Frame> held;
        FrameHead head = frames::Head(w, h, u.scale, 0, u.type);
        for (int call = 0; call < 25; ++call) {
            const Frame f = frames::Make(call % 3 ? frames::Kind::Noise : frames::Kind::WideNoise, w, h,
                                         uint32_t(call + 1), 2500);
            held.push_back(f);
            if (held.size() > size_t(count)) held.pop_front();
            head.timestamp = uint64_t(call + 1) * 10000001;
            float out[2];
            ASSERT_EQ(NETD_Execute(o.p, &head, f.data(), out), 0);
            EXPECT_EQ(out[0], float(RefNetd(held, head)))
                << w << "x" << h << "x" << count << " call " << call << " scale " << u.scale;
            EXPECT_NEAR(out[1], RefSstd(f, head), 1e-6 * RefSstd(f, head) + 1e-6) << "call " << call;
            EXPECT_EQ(head.netd, 0.0f);  // written only through out
        }
    }
}

// The first call computes at once; a later one only when the time stamps
// differ by more than the interval (in either direction).
TEST(Netd, Interval) {
    const int w = 16, h = 8;
    Obj o;
    const NETDConfig c = Config(w, h, 10, 2000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    FrameHead head = frames::Head(w, h, 10);
    head.timestamp = 5;
    Frame a(size_t(w) * h, 100), b = frames::Make(frames::Kind::Noise, w, h, 1, 100);
    float out[2];
    ASSERT_EQ(NETD_Execute(o.p, &head, a.data(), out), 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    head.timestamp = 5 + 20000000;  // exactly the interval: no computation
    ASSERT_EQ(NETD_Execute(o.p, &head, b.data(), out), 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    head.timestamp = 5 + 20000001;
    ASSERT_EQ(NETD_Execute(o.p, &head, b.data(), out), 0);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_GT(out[1], 0.0f);
    const float last[2] = {out[0], out[1]};
    head.timestamp = 0;  // backwards, by more than the interval
    ASSERT_EQ(NETD_Execute(o.p, &head, a.data(), out), 0);
    EXPECT_NE(out[1], last[1]);
    EXPECT_EQ(out[1], 0.0f);
}

// Identical frames give NETD 0 once the ring holds only them; flat frames SSTD 0.
// Setting the same record again keeps the ring; a changed one restarts it.
TEST(Netd, IdenticalFramesAndSameRecord) {
    const int w = 20, h = 10, count = 10;
    Obj o;
    const NETDConfig c = Config(w, h, count, 1000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    FrameHead head = frames::Head(w, h, 100);
    const Frame noisy = frames::Make(frames::Kind::Noise, w, h, 4, 2500);
    const Frame flat(size_t(w) * h, 2500);
    float out[2];
    uint64_t stamp = 0;
    auto feed = [&](const Frame& f) {
        stamp += 10000001;
        head.timestamp = stamp;
        ASSERT_EQ(NETD_Execute(o.p, &head, f.data(), out), 0);
    };
    feed(noisy);
    feed(flat);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);  // same record: the ring stays
    feed(flat);
    EXPECT_GT(out[0], 0.0f);
    for (int i = 0; i < count - 3; ++i) feed(flat);
    EXPECT_GT(out[0], 0.0f);  // the noisy frame is still in the ring
    feed(flat);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    // A changed record restarts: one noisy frame alone has no temporal noise.
    const NETDConfig c2 = Config(w, h, count + 1, 1000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c2), 0);
    feed(noisy);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_GT(out[1], 0.0f);
}

// A seeded stream with Gaussian noise of 0.2 degrees per pixel around a
// spatially varying scene: NETD comes out as 200 thousandths within 2 %.
TEST(Netd, KnownGaussianNoise) {
    const int w = 160, h = 120, count = 100;
    const double sigma = 20;  // raw counts at scale 100
    Obj o;
    const NETDConfig c = Config(w, h, count, 1000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    const Frame scene = frames::Make(frames::Kind::Scene, w, h, 1, 2500);
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, sigma);
    FrameHead head = frames::Head(w, h, 100, 0, 2);
    float out[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        Frame f(scene.size());
        for (size_t p = 0; p < f.size(); ++p) f[p] = int16_t(std::lround(scene[p] + noise(rng)));
        head.timestamp = i + 1 < count ? uint64_t(i + 1) : uint64_t(100000000);
        ASSERT_EQ(NETD_Execute(o.p, &head, f.data(), out), 0);
    }
    EXPECT_NEAR(out[0], 200.0, 200.0 * 0.02);
    // 1000 / scale in floating point: at scale 3 a raw unit is 333.33 thousandths.
    Obj o3;
    const NETDConfig c3 = Config(w, h, 10, 1000);
    ASSERT_EQ(NETD_SetConfig(o3.p, &c3), 0);
    FrameHead h3 = frames::Head(w, h, 3, 0, 2);
    Frame half(size_t(w) * h, 0);
    for (size_t p = half.size() / 2; p < half.size(); ++p) half[p] = 2;
    ASSERT_EQ(NETD_Execute(o3.p, &h3, half.data(), out), 0);
    EXPECT_FLOAT_EQ(out[1], float(1000.0 / 3.0));
}

// A temperature frame of scale 0 is refused and changes nothing.
TEST(Netd, ScaleZeroRefused) {
    const int w = 12, h = 12;
    Obj o;
    const NETDConfig c = Config(w, h, 10, 1000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    FrameHead head = frames::Head(w, h, 0, 0, 2);
    const Frame noisy = frames::Make(frames::Kind::Noise, w, h, 3, 2500);
    float out[2] = {-1, -1};
    EXPECT_EQ(NETD_Execute(o.p, &head, noisy.data(), out), -8);
    EXPECT_EQ(out[0], -1);
    // Raw frames of scale 0 are in raw counts and need no scale.
    FrameHead raw = frames::Head(w, h, 0, 0, 1);
    const Frame flat(size_t(w) * h, 7);
    ASSERT_EQ(NETD_Execute(o.p, &raw, flat.data(), out), 0);
    EXPECT_EQ(out[0], 0.0f);  // the refused frame never entered the ring
    EXPECT_EQ(out[1], 0.0f);
}

// The largest frames at the extremes: the spatial sums cannot overflow.
TEST(Netd, ExtremeLargeFrame) {
    const int w = 1280, h = 1024;
    Obj o;
    const NETDConfig c = Config(w, h, 10, 1000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    FrameHead head = frames::Head(w, h, 1, 0, 1);
    float out[2];
    const Frame max(size_t(w) * h, 32767);
    ASSERT_EQ(NETD_Execute(o.p, &head, max.data(), out), 0);
    EXPECT_EQ(out[1], 0.0f);
    const Frame halves = frames::Make(frames::Kind::HalfExtremes, w, h, 1);
    head.timestamp = 20000000;
    ASSERT_EQ(NETD_Execute(o.p, &head, halves.data(), out), 0);
    EXPECT_FLOAT_EQ(out[1], 32767.5f);
    // Two frames: the right half never changes, the left half jumps by 65535
    // (deviation 32767.5, 3276750 in hundredths); the mean over all pixels is half that.
    EXPECT_FLOAT_EQ(out[0], 16383.75f);
}

TEST(Netd, AllocationFailure) {
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(NETD_Create(), nullptr);
    Sdk_SetAllocBudget(-1);
    Obj o;
    const NETDConfig c = Config(32, 32, 10, 1000), other = Config(32, 32, 11, 1000);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(NETD_SetConfig(o.p, &other), -5);
    Sdk_SetAllocBudget(-1);
    Frame f(32 * 32, 1);
    FrameHead head = frames::Head(32, 32, 10);
    float out[2];
    EXPECT_EQ(NETD_Execute(o.p, &head, f.data(), out), -7);
    ASSERT_EQ(NETD_SetConfig(o.p, &c), 0);
    EXPECT_EQ(NETD_Execute(o.p, &head, f.data(), out), 0);
    NETD_Free(nullptr);
}
