// The filters' shared pieces against integer oracles: the computed reciprocal
// over its whole input range, and the running window sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Alg/Filter/FilterUtil.h"

namespace {

// Every index 0 .. 2^24 - 1 for the smallest and largest biases the filters
// make (destriping L0^2 reg^2 with L0 3..33, reg 1..65535; denoising N^2 eps
// with N 9..1089, eps 1..1600) and some between.
TEST(FilterUtil, ReciprocalExactOverTheWholeRange) {
    const int64_t biases[] = {9,           3 * 3 * 7 * 7,   17 * 17 * 50 * 50, 81 * 81 * 400,
                              1089LL * 1089 * 1600, 33LL * 33 * 1000 * 1000, 33LL * 33 * 65535 * 65535};
    for (int64_t bias : biases) {
        int64_t wrong = 0, first = -1;
        for (int64_t j = 0; j < (int64_t(1) << 24); ++j) {
            const int32_t expect = int32_t((j << 20) / (1024 * j + bias));
            if (filt::Reciprocal(double(j), double(bias)) != expect) {
                if (first < 0) first = j;
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "bias " << bias << ", first wrong index " << first;
    }
}

TEST(FilterUtil, FloorInt) {
    const double values[] = {0.0, 0.5, 1.0, -0.5, -1.0, -1.5, 2.999999, -2.000001, 1e9 + 0.25, -1e9 - 0.25};
    for (double v : values) EXPECT_EQ(filt::FloorInt(v), int32_t(std::floor(v))) << v;
}

// Truncated quotients by the inverse, for the divisors the filters use
// (1024 L0^2 and L1 with L 3..33), at and beside every multiple of the
// divisor, both signs, up to quotients of 2^17.
TEST(FilterUtil, TruncDivMatchesIntegerDivision) {
    std::vector<int64_t> dens;
    for (int64_t L = 3; L <= 33; L += 2) {
        dens.push_back(L);
        dens.push_back(1024 * L * L);
    }
    for (int64_t den : dens) {
        const double inv = 1.0 / double(den), eps = 0.5 * inv;
        for (int64_t k = 0; k <= (int64_t(1) << 17); k += (k < 4096 ? 1 : 997))
            for (int64_t delta : {-1, 0, 1, 2})
                for (int64_t sign : {1, -1}) {
                    const int64_t num = sign * (k * den + delta);
                    ASSERT_EQ(filt::TruncDiv(double(num), inv, eps), num / den) << "num " << num << " den " << den;
                }
    }
}

// Window sums over padded rows of every width 1..70 and radius 1..20, in int32
// and in double, at every SIMD level up to the one in force, against the sums
// taken one by one.
TEST(FilterUtil, WindowSumsMatchDirectSums) {
    for (SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
        if (level > Simd_Level()) continue;
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> any(-32768, 32767);
        for (int w = 1; w <= 70; ++w)
            for (int r = 1; r <= 20; ++r) {
                const int n = w + 2 * r;
                std::vector<int32_t> pad(static_cast<size_t>(n)), part(pad.size()), out(static_cast<size_t>(w));
                std::vector<double> padD(pad.size()), partD(pad.size()), outD(out.size());
                for (int i = 0; i < n; ++i) {
                    pad[size_t(i)] = any(rng);
                    padD[size_t(i)] = double(pad[size_t(i)]) * pad[size_t(i)];
                }
                filt::RowSums(level, pad.data(), w, r, part.data(), out.data());
                filt::RowSums(level, padD.data(), w, r, partD.data(), outD.data());
                for (int x = 0; x < w; ++x) {
                    int64_t s = 0, s2 = 0;
                    for (int t = 0; t <= 2 * r; ++t) {
                        s += pad[size_t(x + t)];
                        s2 += int64_t(pad[size_t(x + t)]) * pad[size_t(x + t)];
                    }
                    ASSERT_EQ(out[size_t(x)], s) << "level " << int(level) << " w " << w << " r " << r << " x " << x;
                    ASSERT_EQ(outD[size_t(x)], double(s2)) << "level " << int(level) << " w " << w << " r " << r;
                }
            }
    }
}

}  // namespace
