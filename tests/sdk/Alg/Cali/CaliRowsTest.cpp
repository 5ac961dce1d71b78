// The row-wise vector Cali_Execute against the earlier scalar form kept here as
// the reference: one walk over the frame, each pixel's interval found from the
// previous pixel's. Files with falling breakpoints in some pixels, every pixel
// shift, extreme slopes, frames through bad-pixel compensation and offset
// frames, and both vector forms called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "tests/TestUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"
#include "tests/sdk/Alg/Cali/CaliRef.h"

namespace {

using califix::CaliPtr;

// The scalar executor as it was, reading the active mapping set.
std::vector<int16_t> WalkReference(const Cali* c, std::vector<int16_t> f) {
    // A pixel has k segments and top = k - 1 breakpoints between them.
    const int k = c->planes, top = k - 1, shift = c->lay.pixelShift, set = c->active;
    // m is carried from pixel to pixel. With rising breakpoints the start does not matter, but
    // with falling ones it does: for breakpoints 100 then 50 and r = 70, a start at 0 stays at 0
    // and a start at 2 stays at 2. The pixels must therefore be walked in frame order.
    int m = 0;
    for (int64_t p = 0; p < c->lay.pixels; ++p) {
        const int r = f[size_t(p)];
        while (m > 0 && r < c->brk[set][Cali_MapAt(c, p, m - 1, top)]) --m;
        while (m < top && r >= c->brk[set][Cali_MapAt(c, p, m, top)]) ++m;
        // This just fits 32 bits: the lowest case, -32768 * 65535 with shift 0 and an intercept of
        // -32768, is exactly -2147483648.
        const int32_t v = ((r * int32_t(c->slope[set][Cali_MapAt(c, p, m, k)])) >> shift) +
                          c->icpt[set][Cali_MapAt(c, p, m, k)];
        // The sum wraps to 16 bits and indexes composite directly, negative values included, so
        // composite points at the entry for 0.
        f[size_t(p)] = c->composite[int16_t(v)];
    }
    return f;
}

// Raw values: any, the extremes, and values at and beside a pixel's breakpoints.
std::vector<int16_t> Frame(std::mt19937& rng, const Cali* c) {
    std::vector<int16_t> f(size_t(c->lay.pixels));
    const int top = c->planes - 1;
    for (int64_t p = 0; p < c->lay.pixels; ++p) {
        // Kinds 2, 3 and 4 give one below a breakpoint, the breakpoint itself and one above, where
        // a wrong comparison shows. Kinds 5 to 7 keep the random value, as do 2 to 4 when there
        // are no breakpoints.
        const int kind = int(rng() % 8);
        int v = std::uniform_int_distribution<int>(-32768, 32767)(rng);
        if (kind == 0) v = 32767;
        if (kind == 1) v = -32768;
        if (kind >= 2 && kind <= 4 && top > 0) {
            const int m = int(rng() % unsigned(top));
            v = std::clamp(c->brk[c->active][Cali_MapAt(c, p, m, top)] + kind - 3, -32768, 32767);
        }
        f[size_t(p)] = int16_t(v);
    }
    return f;
}

// Breakpoints of some pixels put out of order, and extreme slopes.
void Disorder(std::mt19937& rng, califix::CaliShape* c, int pixelsOutOfOrder) {
    const int p = c->pixels();
    // Two inner breakpoints are needed for an order to break, hence s > 3. A pixel may be picked
    // more than once.
    for (int n = 0; n < pixelsOutOfOrder && c->s > 3; ++n) {
        const int px = int(rng() % unsigned(p)), g = int(rng() % unsigned(c->g));
        std::vector<int16_t> v;
        for (int s = 1; s <= c->s - 2; ++s) v.push_back(c->brk[(size_t(g) * c->s + s) * p + px]);
        std::shuffle(v.begin(), v.end(), rng);
        // A shuffle can leave the values sorted; reversing them then makes them fall, unless they
        // are all equal.
        if (std::is_sorted(v.begin(), v.end())) std::reverse(v.begin(), v.end());
        for (int s = 1; s <= c->s - 2; ++s) c->brk[(size_t(g) * c->s + s) * p + px] = v[size_t(s - 1)];
    }
    // 32767 and 32768 sit on either side of the signed 16-bit limit, so a slope multiplied as a
    // signed number would show.
    const uint16_t edges[] = {0, 1, 32767, 32768, 65535};
    for (auto& s : c->slope)
        if (rng() % 4 == 0) s = edges[rng() % 5];
}

TEST(CaliExecuteRows, EqualsTheScalarWalk) {
    struct Case {
        int w, h, g, s, e, outOfOrder;
    };
    const Case cases[] = {{1, 3, 2, 2, 0, 0},    {7, 4, 2, 3, 3, 0},    {8, 2, 3, 4, 0, 1},   {15, 3, 4, 8, 5, 4},
                          {16, 5, 2, 5, 4, 0},   {17, 6, 3, 6, 0, 3},   {33, 7, 4, 7, 6, 0},  {64, 4, 2, 8, 2, 9},
                          {100, 9, 3, 4, 32, 2}, {640, 3, 3, 6, 5, 40}, {31, 20, 2, 2, 3, 0}, {47, 11, 4, 3, 0, 5}};
    const int shifts[] = {0, 1, 7, 8, 15, 16, 17, 24, 31};
    std::mt19937 rng(2701);
    int round = 0;
    for (const Case& k : cases) {
        califix::CaliShape c = caliref::Random(rng, k.w, k.h, k.g, k.s, k.e);
        // Replaces the shift from Random, which stops at 12. The increment also makes the first,
        // third and every other case from there take the offset branch below.
        c.pixelShift = uint8_t(shifts[round++ % 9]);
        Disorder(rng, &c, k.outOfOrder);
        if (round % 2) {
            for (int g = 0; g < k.g; ++g)
                for (int p = 0; p < c.pixels(); ++p) c.nst.push_back(int16_t(std::uniform_int_distribution<int>(-500, 500)(rng)));
            c.bad = {{uint32_t(c.pixels() - 1), 1, 0}};
        }
        testutil::TempDir dir;
        dir.Write("a.cali", califix::CaliBytes(c));
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        ASSERT_NE(p.c, nullptr);
        // Covers each calibrated temperature, one inside the first interval and one beyond either
        // end, where the mapping is extrapolated.
        std::vector<int> temps(c.fpa.begin(), c.fpa.end());
        temps.push_back((c.fpa[0] + c.fpa[1]) / 2 + 3);
        temps.push_back(c.fpa[0] - 7777);
        temps.push_back(c.fpa.back() + 4444);
        for (int t : temps) {
            SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " G" << k.g << " S" << k.s << " shift "
                                            << int(c.pixelShift) << " t " << t);
            // Must come before Frame and WalkReference, since both read the set that is active
            // when they run.
            ASSERT_EQ(Cali_InitEnvWhole(p.c, t, 25000), 1);
            for (int frame = 0; frame < 3; ++frame) {
                std::vector<int16_t> raw = Frame(rng, p.c);
                // The offset and bad-pixel steps run before the copy is taken, so the executor and
                // the reference start from the same frame.
                if (!c.nst.empty()) {
                    std::vector<int16_t> off(raw.size());
                    ASSERT_EQ(Nst_Execute(p.c->nst, t, 0, raw.data(), off.data()), 0);
                    raw = off;
                    ASSERT_EQ(Cali_Com(p.c, raw.data()), 0);
                }
                std::vector<int16_t> got = raw;
                Cali_Execute(p.c, got.data());
                ASSERT_EQ(got, WalkReference(p.c, raw));
            }
        }
        // Counts rows of the set left by the last temperature. A few disordered pixels may all lie
        // in an environment which that temperature does not use, so cases with one or two make no
        // claim.
        int rising = 0;
        for (int y = 0; y < k.h; ++y) rising += p.c->rowRising[p.c->active][y];
        if (k.outOfOrder == 0) {
            EXPECT_EQ(rising, k.h);
        }
        if (k.outOfOrder >= 3 && k.s > 3) {
            EXPECT_LT(rising, k.h) << "some rows take the scalar walk";
        }
    }
}

// Both vector forms of one row, on every rising row; AVX2 where the processor has it.
TEST(CaliExecuteRows, BothFormsEqualTheWalk) {
    std::mt19937 rng(2702);
    const int shifts[] = {0, 3, 15, 16, 20, 31};
    for (int shift : shifts) {
        // A width of 77 is no multiple of 8 or 16, so each row ends in a partial vector.
        califix::CaliShape c = caliref::Random(rng, 77, 6, 3, 6, 4);
        c.pixelShift = uint8_t(shift);
        // With no pixels out of order this only changes slopes, so every row must still be rising.
        Disorder(rng, &c, 0);
        testutil::TempDir dir;
        dir.Write("a.cali", califix::CaliBytes(c));
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        ASSERT_NE(p.c, nullptr);
        const Cali* cc = p.c;
        const std::vector<int16_t> raw = Frame(rng, cc);
        const std::vector<int16_t> want = WalkReference(cc, raw);
        std::vector<CaliRowFn> forms = {Cali_MapRowSse2};
        __builtin_cpu_init();
        // Calling the AVX2 form on a processor without it would stop the test with an illegal
        // instruction.
        if (__builtin_cpu_supports("avx2")) forms.push_back(Cali_MapRowAvx2);
        for (CaliRowFn form : forms) {
            std::vector<int16_t> got = raw;
            const int w = cc->lay.width, k = cc->planes, set = cc->active;
            for (int y = 0; y < cc->lay.height; ++y) {
                ASSERT_TRUE(cc->rowRising[set][y]);
                // Planes are stored row by row, so a row starts after y rows of k - 1 breakpoint
                // planes or k coefficient planes. With w = 77, k = 5 and y = 2 that is 616 for
                // breakpoints and 770 for slopes and intercepts.
                form(got.data() + y * w, w, cc->brk[set] + int64_t(y) * (k - 1) * w, cc->slope[set] + int64_t(y) * k * w,
                     cc->icpt[set] + int64_t(y) * k * w, k - 1, shift, cc->composite);
            }
            ASSERT_EQ(got, want) << "shift " << shift;
        }
    }
}

}  // namespace
