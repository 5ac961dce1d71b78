// Offset frames and the FPA mapping against slow references, ".c2m" and rt
// tables against their formulas over all 65,536 values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "tests/TestUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"
#include "tests/sdk/Alg/Cali/CaliRef.h"

namespace {

using califix::CaliShape;

using califix::CaliPtr;

// A small calibration of g points at the given FPA temperatures with an offset tail.
CaliShape WithTail(std::mt19937& rng, int w, int h, const std::vector<int32_t>& fpa) {
    // The last argument, 0, leaves the calibration without a table of its own.
    CaliShape c = caliref::Random(rng, w, h, int(fpa.size()), 3, 0);
    c.fpa = fpa;
    c.shell = fpa;
    // One frame of w * h offsets follows another, in the order of the FPA points. TailFrames cuts
    // them apart again by the same rule.
    for (size_t k = 0; k < fpa.size() * size_t(c.pixels()); ++k)
        c.nst.push_back(int16_t(std::uniform_int_distribution<int>(-3000, 3000)(rng)));
    return c;
}

// The offset frame for temperature a, written from the rule: nearest points by a
// full stable sort, Lagrange coefficients, the two nearest points' means.
std::vector<int16_t> RefOffset(const CaliShape& c, const std::vector<std::vector<int16_t>>& frames, int a, int base) {
    // Result = base + the line through two means + each pixel's weighted deviation. The divisions
    // truncate and the final shift rounds down, so the order of operations here decides the last
    // digit.
    const int g = c.g, p = c.pixels();
    std::vector<int> idx(static_cast<size_t>(g));
    std::iota(idx.begin(), idx.end(), 0);
    // With exactly two points there is no sort: idx[0] stays the first point even when the second
    // is nearer.
    if (g > 2) {
        // Points at equal distance keep their file order. For temperature 15000 between 10000 and
        // 20000 the lower one comes first, and that choice decides which two means form the line.
        std::stable_sort(idx.begin(), idx.end(),
                         [&](int x, int y) { return std::llabs(int64_t(a) - c.fpa[x]) < std::llabs(int64_t(a) - c.fpa[y]); });
        idx.resize(g >= 4 ? 4 : 3);
    }
    std::vector<int64_t> mean;
    for (int k = 0; k < g; ++k) {
        int64_t s = 0;
        for (int16_t v : frames[k]) s += v;
        mean.push_back(s / p);
    }
    std::vector<int64_t> coef;
    for (size_t k = 0; k < idx.size(); ++k) {
        // Starting from 1024 keeps the weight in 1024ths with a single division at the end. For
        // points 10000, 20000, 30000 at 15000 the first weight is 3/8, so 384.
        int64_t num = 1024, den = 1;
        for (size_t j = 0; j < idx.size(); ++j)
            if (j != k) {
                num *= int64_t(a) - c.fpa[idx[j]];
                // This product is zero if two points share a temperature, so the FPA values passed
                // in must be distinct.
                den *= int64_t(c.fpa[idx[k]]) - c.fpa[idx[j]];
            }
        coef.push_back(num / den);
    }
    const int64_t m0 = mean[idx[0]], m1 = mean[idx[1]];
    // The line is not limited to the span between its two points, so a temperature outside them
    // extrapolates.
    const int64_t b = base + m0 + (m1 - m0) * (int64_t(a) - c.fpa[idx[0]]) / (int64_t(c.fpa[idx[1]]) - c.fpa[idx[0]]);
    std::vector<int16_t> out(static_cast<size_t>(p));
    for (int px = 0; px < p; ++px) {
        int64_t sum = 0;
        // The deviation is taken as mean minus pixel and subtracted below, which adds it with its
        // own sign. With weights 384, 768, -128 and differences 100, 0, -100 the sum is 51200, and
        // 51200 >> 10 = 50 comes off the line.
        for (size_t k = 0; k < idx.size(); ++k) sum += coef[k] * (mean[idx[k]] - frames[idx[k]][px]);
        out[px] = int16_t(b - (int32_t(sum) >> 10));
    }
    return out;
}

// Returns the frames as stored in the shape, without any bad pixel compensation; a test that needs
// it must apply it to the result.
std::vector<std::vector<int16_t>> TailFrames(const CaliShape& c) {
    std::vector<std::vector<int16_t>> f;
    for (int k = 0; k < c.g; ++k)
        f.emplace_back(c.nst.begin() + k * c.pixels(), c.nst.begin() + (k + 1) * c.pixels());
    return f;
}

// The difference wraps to 16 bits instead of clamping: -32768 - 100 becomes 32668. The random
// samples span the whole range, so the tests do reach this.
std::vector<int16_t> Subtract(const std::vector<int16_t>& src, const std::vector<int16_t>& off) {
    std::vector<int16_t> d(src.size());
    for (size_t i = 0; i < src.size(); ++i) d[i] = int16_t(src[i] - off[i]);
    return d;
}

TEST(Nst, OffsetFramesEqualTheReference) {
    std::mt19937 rng(113);
    // Two, three and four points each use all of theirs. Six points make the nearest four change
    // with the temperature.
    const std::vector<std::vector<int32_t>> sets = {
        {20000, 40000}, {10000, 25000, 45000}, {0, 10000, 20000, 30000}, {-5000, 1000, 9000, 20000, 33000, 50000}};
    for (const auto& fpa : sets) {
        const CaliShape c = WithTail(rng, 7, 5, fpa);
        testutil::TempDir dir;
        dir.Write("a.cali", califix::CaliBytes(c));
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        ASSERT_NE(p.c, nullptr);
        ASSERT_NE(p.c->nst, nullptr);
        const auto frames = TailFrames(c);
        std::vector<int> temps(fpa.begin(), fpa.end());
        // 333 past the midpoint avoids a tie and gives weights that are not round, so truncation
        // shows.
        for (size_t k = 0; k + 1 < fpa.size(); ++k) temps.push_back((fpa[k] + fpa[k + 1]) / 2 + 333);
        // 7000 outside either end covers extrapolation, where some Lagrange weights are negative.
        temps.push_back(fpa.front() - 7000);
        temps.push_back(fpa.back() + 7000);
        temps.push_back((fpa.front() + fpa.back()) / 2);  // ties between points at equal distance
        for (int a : temps) {
            SCOPED_TRACE(testing::Message() << fpa.size() << " points, a " << a);
            // Each temperature must show in the very next call. Without this flag the old offset
            // frame could stay in use for 30 more calls, as the refresh test below shows, and the
            // comparison would fail.
            Cali_SetHackFlags(p.c, 2);
            std::vector<int16_t> src(static_cast<size_t>(c.pixels())), dst(src.size());
            for (auto& v : src) v = int16_t(std::uniform_int_distribution<int>(-32768, 32767)(rng));
            ASSERT_EQ(Nst_Execute(p.c->nst, a, 1234, src.data(), dst.data()), 0);
            ASSERT_EQ(dst, Subtract(src, RefOffset(c, frames, a, 1234)));
        }
    }
}

TEST(Nst, TwoPointsMidwayIsTheMeanPlusHalfEachDeviation) {
    std::mt19937 rng(1);
    CaliShape c = WithTail(rng, 2, 2, {20000, 40000});
    // Frame 1 is flat, so the pattern in the result comes from frame 0 alone.
    c.nst = {100, 200, 300, 400, 1000, 1000, 1000, 1000};  // means 250 and 1000
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
    ASSERT_NE(p.c, nullptr);
    // Zero samples make the output simply the negated offset.
    std::vector<int16_t> zero(4, 0), dst(4);
    Nst_Execute(p.c->nst, 30000, 10, zero.data(), dst.data());
    // offset = 10 + 625 + (deviation of frame 0) / 2: -150/2, -50/2, 50/2, 150/2.
    EXPECT_EQ(dst, (std::vector<int16_t>{-(635 - 75), -(635 - 25), -(635 + 25), -(635 + 75)}));
}

// Offsets worked out by hand: the means' line between the two nearest points
// plus each pixel's deviation from its frame's mean, weighted by Lagrange.
TEST(Nst, HandComputedOffsets) {
    struct Case {
        const char* what;
        // The height is fixed at 1, so frames must hold w values for each FPA point.
        int w;
        std::vector<int32_t> fpa;
        std::vector<int16_t> frames;
        int a, base;
        std::vector<int16_t> want;  // from zero samples: minus the offset
    };
    const Case cases[] = {
        // Means 200, 400, 800; weights 3/8, 3/4, -1/8 at 15000. Line: 10 + 200 + 200 / 2 = 310;
        // pixel 0 deviates -100, 0, +100: -37.5 - 12.5 = -50; pixel 1 the opposite.
        {"three points inside", 2, {10000, 20000, 30000}, {100, 300, 400, 400, 900, 700}, 15000, 10, {-260, -360}},
        // Beyond the last point: weights -1/2, 3/2 at 50000. Line: 10 + 250 + 750 * 3/2 = 1385;
        // frame 0 deviates -150, -50, 50, 150 (frame 1 none): times -1/2.
        {"two points beyond", 4, {20000, 40000}, {100, 200, 300, 400, 1000, 1000, 1000, 1000}, 50000, 10,
         {-1460, -1410, -1360, -1310}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::mt19937 rng(5);
        CaliShape c = WithTail(rng, k.w, 1, k.fpa);
        // Replaces the random tail with one of the same length. A different length would leave the
        // calibration without an Nst object.
        c.nst = k.frames;
        testutil::TempDir dir;
        dir.Write("a.cali", califix::CaliBytes(c));
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        ASSERT_NE(p.c, nullptr);
        ASSERT_NE(p.c->nst, nullptr);
        std::vector<int16_t> zero(size_t(k.w), 0), dst(size_t(k.w));
        ASSERT_EQ(Nst_Execute(p.c->nst, k.a, k.base, zero.data(), dst.data()), 0);
        EXPECT_EQ(dst, k.want);
    }
}

TEST(Nst, RefreshAfterThirtyCallsWhenTheTemperatureMoved) {
    std::mt19937 rng(2);
    const CaliShape c = WithTail(rng, 3, 3, {10000, 30000, 50000});
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
    ASSERT_NE(p.c, nullptr);
    const auto frames = TailFrames(c);
    std::vector<int16_t> src(9, 0), dst(9);
    // Returns a copy of dst, so each result can be compared on its own while the buffer is reused.
    auto run = [&](int a) {
        Nst_Execute(p.c->nst, a, 0, src.data(), dst.data());
        return dst;
    };
    const auto at = [&](int a) { return Subtract(src, RefOffset(c, frames, a, 0)); };
    ASSERT_EQ(run(20000), at(20000)) << "the first use refreshes";
    // The move of 500 is large enough to refresh, but the frame for 20000 has to serve 30 further
    // calls first.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(run(20500), at(20000)) << i;
    EXPECT_EQ(run(20500), at(20500)) << "the 31st call refreshes";
    // The call count passes 30 several times here, so it is the small distance from 20500 that
    // prevents a refresh. Both conditions have to hold.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(run(20600), at(20500)) << "100 away never refreshes";
    EXPECT_EQ(Nst_Execute(nullptr, 0, 0, src.data(), dst.data()), THALOX_ERR_ARGUMENT);
}

TEST(Nst, OnlyWithAnExactTail) {
    std::mt19937 rng(3);
    CaliShape c = WithTail(rng, 3, 2, {10000, 30000});
    c.bad = {{0, 1, 1}};  // frames are compensated: pixel 0 takes pixel 1's offset
    testutil::TempDir dir;
    std::string b = califix::CaliBytes(c);
    dir.Write("a.cali", b);
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
    ASSERT_NE(p.c, nullptr);
    ASSERT_NE(p.c->nst, nullptr);
    auto frames = TailFrames(c);
    // The copy is made before RefOffset takes the means, so the replaced value counts in the
    // frame's mean too.
    for (auto& f : frames) f[0] = f[1];
    std::vector<int16_t> src(6, 0), dst(6);
    Nst_Execute(p.c->nst, 17000, 0, src.data(), dst.data());
    EXPECT_EQ(dst, Subtract(src, RefOffset(c, frames, 17000, 0)));
    // Six pixels of two bytes make a 12-byte frame, so the cuts remove one byte, one whole frame
    // and the entire tail. The calibration still loads each time; it just has no Nst object.
    for (size_t cut : {size_t(1), size_t(12), size_t(24)}) {
        dir.Write("b.cali", b.substr(0, b.size() - cut));
        CaliPtr q;
        q.c = Cali_Create(dir.file("b.cali").c_str(), nullptr, nullptr, 100000);
        ASSERT_NE(q.c, nullptr) << cut;
        EXPECT_EQ(q.c->nst, nullptr) << cut;
    }
    // A tail that is too long is ignored in the same way as one that is too short.
    dir.Write("c.cali", b + "x");
    CaliPtr q;
    q.c = Cali_Create(dir.file("c.cali").c_str(), nullptr, nullptr, 100000);
    ASSERT_NE(q.c, nullptr);
    EXPECT_EQ(q.c->nst, nullptr);
    EXPECT_EQ(Nst_Create(nullptr, dir.file("a.cali").c_str()), nullptr);
}

// ---- Fpa --------------------------------------------------------------------------

TEST(Fpa, MappingEqualsTheSegments) {
    std::mt19937 rng(4);
    CaliShape a = caliref::Random(rng, 2, 1, 2, 2, 0), b = caliref::Random(rng, 1, 1, 3, 2, 0);
    a.fpa = {-10000, 5000};
    a.env = {-8, 6};
    b.fpa = {12000, 30000, 61000};
    b.env = {10, 28, 65};
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(a));
    dir.Write("b.cali", califix::CaliBytes(b));
    CaliPtr ca, cb;
    ca.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
    cb.c = Cali_Create(dir.file("b.cali").c_str(), nullptr, nullptr, 100000);
    ASSERT_TRUE(ca.c && cb.c);
    // The list ends at the null entry and must run from the lowest temperatures to the highest;
    // the reversed list further down is refused.
    Cali* list[] = {ca.c, cb.c, nullptr};
    Fpa* f = Fpa_Create(list);
    ASSERT_NE(f, nullptr);
    // The points of both calibrations joined into one curve, with env values times 1000. The
    // segment from 5000 to 12000 bridges the gap between the two.
    const std::vector<int64_t> F = {-10000, 5000, 12000, 30000, 61000}, E = {-8000, 6000, 10000, 28000, 65000};
    // Each inner point is tested at its own value and just below it, where the segment changes,
    // and both ends are passed by a wide margin.
    std::vector<int> temps = {-40000, -10000, -9999, 0, 4999, 5000, 11999, 12000, 29999, 30000, 45000, 61000, 90000};
    for (int i = 0; i < 200; ++i) temps.push_back(std::uniform_int_distribution<int>(-50000, 100000)(rng));
    for (int t : temps) {
        size_t i = 0;
        for (size_t k = 1; k + 1 < F.size(); ++k)
            if (t >= F[k]) i = k;
        // The slope is in 1024ths and truncated, so results fall slightly short of the exact line.
        // On the first segment it is 955 with intercept 1333, and 4999 maps to 4662 + 1333 = 5995.
        const int64_t slope = ((E[i + 1] - E[i]) * 1024) / (F[i + 1] - F[i]);
        const int64_t icpt = (F[i + 1] * E[i] - F[i] * E[i + 1]) / (F[i + 1] - F[i]);
        EXPECT_EQ(Fpa_GetEnv(f, t), int((t * slope >> 10) + icpt)) << t;
    }
    Fpa_Free(&f);
    EXPECT_EQ(f, nullptr);
    Cali* wrongOrder[] = {cb.c, ca.c, nullptr};
    EXPECT_EQ(Fpa_Create(wrongOrder), nullptr);
    Cali* none[] = {nullptr};
    EXPECT_EQ(Fpa_Create(none), nullptr);
    EXPECT_EQ(Fpa_Create(nullptr), nullptr);
    // One calibration is enough, since its two points already form a segment.
    Cali* one[] = {ca.c, nullptr};
    f = Fpa_Create(one);
    EXPECT_NE(f, nullptr);
    Fpa_Free(&f);
}

// ---- C2m -------------------------------------------------------------------------

struct C2mCase {
    califix::C2mTable table;
    uint32_t shift;
};

C2mCase RandomC2m(std::mt19937& rng, int n) {
    C2mCase k;
    std::vector<int32_t> pts;
    // Removing duplicates can shrink the list, so drawing goes on until n distinct points are
    // left. The sort must come before unique, which drops only neighbouring equals.
    while (int(pts.size()) < n) {
        pts.push_back(std::uniform_int_distribution<int32_t>(-40000, 40000)(rng));
        std::sort(pts.begin(), pts.end());
        pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    }
    k.table.pts = pts;
    for (int i = 0; i + 1 < n; ++i)
        k.table.segs.push_back({std::uniform_int_distribution<int32_t>(-200000, 200000)(rng),
                                std::uniform_int_distribution<int32_t>(-40000, 40000)(rng)});
    // Small shifts with slopes up to 200,000 drive many results out of the 16-bit range, which
    // exercises the clamp.
    k.shift = uint32_t(std::uniform_int_distribution<int>(0, 16)(rng));
    return k;
}

TEST(C2m, TableEqualsTheFormula) {
    std::mt19937 rng(114);
    testutil::TempDir dir;
    CaliShape g = caliref::Random(rng, 2, 2, 2, 2, 0);
    dir.Write("a.cali", califix::CaliBytes(g));
    // 2 and 32 are the limits of the accepted point count; 1 and 33 are refused in the broken file
    // test.
    for (int n : {2, 3, 7, 32}) {
        const C2mCase k = RandomC2m(rng, n), other = RandomC2m(rng, n);
        // The table under test stands second among three. The different tables around it would
        // give other values if the wrong one were read.
        dir.Write("t.c2m", califix::C2mBytes(g.id, k.shift, {other.table, k.table, other.table}));
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        ASSERT_NE(p.c, nullptr);
        EXPECT_EQ(C2m_CheckFile(dir.file("t.c2m").c_str(), g.id.c_str()), 0);
        ASSERT_EQ(C2m_Load(p.c, dir.file("t.c2m").c_str()), 0) << n;
        // A calibration takes a table once, so replacing it needs a new calibration object.
        EXPECT_EQ(C2m_Load(p.c, dir.file("t.c2m").c_str()), THALOX_ERR_STATE) << "it has a table now";
        for (int v = -32768; v <= 32767; ++v) {
            size_t j = 0;
            for (size_t q = 1; q + 1 < k.table.pts.size(); ++q)
                if (v >= k.table.pts[q]) j = q;
            const int64_t r = ((int64_t(v) * k.table.segs[j].first) >> k.shift) + k.table.segs[j].second;
            ASSERT_EQ(p.c->fileTable[v], int16_t(std::clamp<int64_t>(r, -32768, 32767))) << n << " v " << v;
        }
        // The chain uses it from the next rebuild on.
        Cali_InitEnvWhole(p.c, 30000, 0);
        EXPECT_EQ(std::memcmp(p.c->composite - 32768, p.c->fileTable - 32768, 65536 * 2), 0);
    }
}

TEST(C2m, BrokenFiles) {
    std::mt19937 rng(5);
    testutil::TempDir dir;
    CaliShape g = caliref::Random(rng, 2, 2, 2, 2, 0);
    dir.Write("a.cali", califix::CaliBytes(g));
    CaliShape withTable = caliref::Random(rng, 2, 2, 2, 2, 3);
    // With the same id, the refusal below can only come from the table this calibration already
    // has.
    withTable.id = g.id;
    dir.Write("t.cali", califix::CaliBytes(withTable));
    const C2mCase k = RandomC2m(rng, 4);
    const std::string good = califix::C2mBytes(g.id, k.shift, {k.table, k.table});
    califix::C2mTable falling = k.table;
    // The points are distinct, so swapping two neighbours is certain to break the rising order.
    std::swap(falling.pts[1], falling.pts[2]);
    struct Case {
        const char* what;
        std::string bytes;
        // The two results differ on purpose. The load needs the second table and ignores what
        // follows it, so an extra byte passes. The check compares the count with the file size but
        // does not look at the point order or the shift.
        int load, check;
    };
    const Case cases[] = {
        {"one table", califix::C2mBytes(g.id, 0, {k.table}), THALOX_ERR_DATA, 0},
        {"another camera", califix::C2mBytes("TXC01CAM0002", 0, {k.table, k.table}), THALOX_ERR_FILE_FORMAT,
         THALOX_ERR_DATA},
        {"same camera line tail", califix::C2mBytes("ZZZZZCAM0001", 0, {k.table, k.table}), THALOX_ERR_FILE_FORMAT, 0},
        {"N 1", califix::C2mBytes(g.id, 0, {k.table, k.table}, 1), THALOX_ERR_FILE_FORMAT, THALOX_ERR_DATA},
        {"N 33", califix::C2mBytes(g.id, 0, {k.table, k.table}, 33), THALOX_ERR_FILE_FORMAT, THALOX_ERR_DATA},
        {"shift 32", califix::C2mBytes(g.id, 32, {k.table, k.table}), THALOX_ERR_FILE_FORMAT, 0},
        {"short header", good.substr(0, 127), THALOX_ERR_FILE_FORMAT, THALOX_ERR_SHORT_READ},
        {"second table cut", good.substr(0, good.size() - 4), THALOX_ERR_DATA, THALOX_ERR_DATA},
        {"count claims two, one present", califix::C2mBytes(g.id, 0, {k.table}, 0, 2), THALOX_ERR_DATA,
         THALOX_ERR_DATA},
        {"huge count", califix::C2mBytes(g.id, 0, {k.table, k.table}, 0, 0xFFFFFFFE), 0, THALOX_ERR_DATA},
        {"points not rising", califix::C2mBytes(g.id, 0, {k.table, falling}), THALOX_ERR_DATA, 0},
        {"one byte more", good + "x", 0, THALOX_ERR_DATA},
    };
    for (const Case& c : cases) {
        dir.Write("x.c2m", c.bytes);
        // A fresh calibration for each case, because an accepted file would make every later load
        // fail with the state error.
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        ASSERT_NE(p.c, nullptr);
        // A copy of the table before the load. A refused file must leave both the table and the
        // table count as they were.
        const std::vector<int16_t> before(p.c->fileTable - 32768, p.c->fileTable + 32768);
        EXPECT_EQ(C2m_Load(p.c, dir.file("x.c2m").c_str()), c.load) << c.what;
        if (c.load != 0) {
            EXPECT_EQ(std::vector<int16_t>(p.c->fileTable - 32768, p.c->fileTable + 32768), before) << c.what;
            EXPECT_EQ(p.c->lay.lutCount, 0) << c.what;
        }
        EXPECT_EQ(C2m_CheckFile(dir.file("x.c2m").c_str(), g.id.c_str()), c.check) << c.what;
    }
    // The file is valid here, so its contents cannot be the cause of the refusal.
    dir.Write("x.c2m", good);
    CaliPtr t;
    t.c = Cali_Create(dir.file("t.cali").c_str(), nullptr, nullptr, 100000);
    ASSERT_NE(t.c, nullptr);
    const std::vector<int16_t> before(t.c->fileTable - 32768, t.c->fileTable + 32768);
    EXPECT_EQ(C2m_Load(t.c, dir.file("x.c2m").c_str()), THALOX_ERR_STATE);
    EXPECT_EQ(std::vector<int16_t>(t.c->fileTable - 32768, t.c->fileTable + 32768), before);
    EXPECT_EQ(C2m_Load(nullptr, dir.file("x.c2m").c_str()), THALOX_ERR_ARGUMENT);
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
    EXPECT_EQ(C2m_Load(p.c, dir.file("none").c_str()), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(C2m_CheckFile(dir.file("none").c_str(), "x"), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(C2m_CheckFile(dir.file("x.c2m").c_str(), "TX"), THALOX_ERR_DATA) << "short id";
}

// ---- rt ------------------------------------------------------------------------------

using Entries = std::vector<std::pair<int32_t, int32_t>>;  // (output, input)

int32_t RefRt(const Entries& e, int32_t aConst, int32_t bConst, int j) {
    // Reading 0 is treated as 1, which keeps the division by j defined.
    if (j == 0) j = 1;
    const size_t n = e.size();
    // The input is A / (B / j - 1), with A and B stored in thousandths. For A 10000 and B 70000,
    // reading 35000 gives 10000 / (2 - 1) = 10000. A of 0 with j equal to B gives 0 / 0, the NaN
    // case below.
    const double q = (aConst / 1000.0) / ((bConst / 1000.0) / j - 1);
    // Division by zero: the table's end; any other input extrapolates.
    double x = std::isnan(q) ? e[0].second : std::isinf(q) ? (q > 0 ? e[n - 1].second : e[0].second) : std::trunc(q);
    // Limits the input to 32 bits before the integer conversion, and so keeps its product with the
    // 32-bit slope inside 64 bits.
    x = std::clamp(x, -2147483648.0, 2147483647.0);
    const int64_t xi = int64_t(x);
    size_t k = 0;
    for (size_t i = 1; i + 1 < n; ++i)
        if (xi >= e[i].second) k = i;
    const int64_t dOut = int64_t(e[k + 1].first) - e[k].first, dIn = int64_t(e[k + 1].second) - e[k].second;
    // Outputs fall as inputs rise, so slopes are negative. For entries (100000, 10) and (0, 20)
    // the slope is -100000 * 1024 / 10 = -10240000 and the intercept 100000 + 100000 = 200000.
    const int32_t slope = int32_t(dOut * 1024 / dIn), icpt = int32_t(e[k].first - dOut * e[k].second / dIn);
    return int32_t(std::clamp<int64_t>(((xi * slope) >> 10) + icpt, INT32_MIN, INT32_MAX));
}

TEST(Rt, TableEqualsTheFormula) {
    std::mt19937 rng(120);
    testutil::TempDir dir;
    struct Case {
        int n;
        int32_t a, b;
    };
    // B = 1000 x 300: reading 300 divides by zero and clamps to the table's end.
    for (const Case& c : {Case{2, 10000000, 70000000}, Case{5, 3300000, 300000}, Case{16, 1000, 65536000},
                          Case{40, -2000000, 4000000}, Case{3, 0, 300000}}) {
        Entries e;
        int32_t out = std::uniform_int_distribution<int32_t>(0, 2000000)(rng), in = std::uniform_int_distribution<int32_t>(-1000, 1000)(rng);
        for (int k = 0; k < c.n; ++k) {
            e.push_back({out, in});
            // Each step is at least 1, so outputs strictly fall and inputs strictly rise. rtCreate
            // refuses a file where either one repeats.
            out -= std::uniform_int_distribution<int32_t>(1, 50000)(rng);
            in += std::uniform_int_distribution<int32_t>(1, 30000)(rng);
        }
        dir.Write("a.rt", califix::RtBytes(c.n, c.a, c.b, e));
        rt* t = rtCreate(dir.file("a.rt").c_str());
        ASSERT_NE(t, nullptr);
        for (int j = 0; j < 65536; ++j) ASSERT_EQ(rtGet(t, j), RefRt(e, c.a, c.b, j)) << c.n << " j " << j;
        // Only the low 16 bits of the reading count: 65541 reads entry 5 and -1 reads entry 65535.
        EXPECT_EQ(rtGet(t, 65536 + 5), rtGet(t, 5));
        EXPECT_EQ(rtGet(t, -1), rtGet(t, 65535));
        rtFree(&t);
        EXPECT_EQ(t, nullptr);
    }
    rtFree(nullptr);
}

// Readings whose input lies outside the entries extrapolate the first or last
// segment, by hand: segment 0 is 200,000 - 10,000 x, segment 1 100,000 - 5,000 x.
TEST(Rt, OutsideTheEntriesExtrapolates) {
    testutil::TempDir dir;
    // The two segments differ in slope, so a result also shows which one was extrapolated.
    const Entries e = {{100000, 10}, {0, 20}, {-50000, 30}};
    struct Case {
        int32_t b;   // B in thousandths (A is 1)
        int reading;
        int expect;
    };
    const Case cases[] = {
        {70000000, 35000, 190000},   // input 1
        {70000000, 7000, 200000},    // input 0.11 -> 0
        {70000000, 65535, 60000},    // input 14.68 -> 14, inside
        {66000000, 33000, 190000},   // input 1
        {66000000, 65535, -600000},  // input 140.9 -> 140
        {33000000, 33000, -50000},   // division by zero: the last entry
        {33000000, 40000, 250000},   // input -5.71 -> -5
    };
    for (const Case& c : cases) {
        // A is 1000 thousandths, so the input is simply 1 / (B / reading - 1).
        dir.Write("a.rt", califix::RtBytes(3, 1000, c.b, e));
        rt* t = rtCreate(dir.file("a.rt").c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(rtGet(t, c.reading), c.expect) << "B " << c.b << " reading " << c.reading;
        rtFree(&t);
    }
}

TEST(Rt, BrokenFiles) {
    testutil::TempDir dir;
    const Entries good = {{500, 10}, {400, 20}, {300, 30}};
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The size must be 128 + 8 n with n at least 2. 0x20000001 entries need 4,294,967,304 bytes,
    // which is 8 in 32 bits and would match this one-entry file, so the size has to be compared in
    // 64 bits.
    const Case cases[] = {
        {"one entry (136 bytes)", califix::RtBytes(1, 1000, 5000, {{500, 10}})},
        {"equal inputs", califix::RtBytes(3, 1000, 5000, {{500, 10}, {400, 10}, {300, 30}})},
        {"output rising", califix::RtBytes(3, 1000, 5000, {{500, 10}, {600, 20}, {300, 30}})},
        {"output flat", califix::RtBytes(3, 1000, 5000, {{500, 10}, {500, 20}, {300, 30}})},
        {"count larger than the file", califix::RtBytes(4, 1000, 5000, good)},
        {"count whose 8 n wraps to 8", califix::RtBytes(0x20000001, 1000, 5000, {{500, 10}})},
        {"negative count", califix::RtBytes(-3, 1000, 5000, good)},
        {"header only", califix::RtBytes(0, 1000, 5000, {})},
        {"short", std::string(100, '\0')},
        {"one byte more", califix::RtBytes(3, 1000, 5000, good) + "x"},
    };
    for (const Case& c : cases) {
        dir.Write("a.rt", c.bytes);
        rt* t = rtCreate(dir.file("a.rt").c_str());
        EXPECT_EQ(t, nullptr) << c.what;
        // After a refusal t is null, and rtFree accepts the address of a null pointer.
        rtFree(&t);
    }
    EXPECT_EQ(rtCreate(dir.file("none").c_str()), nullptr);
    EXPECT_EQ(rtCreate(nullptr), nullptr);
    // A null table reads as 0, which a caller cannot tell apart from a real output of 0.
    EXPECT_EQ(rtGet(nullptr, 3), 0);
}

}  // namespace
