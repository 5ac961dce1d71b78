// Median filters and the box mean against slow references (sorting nine
// values; summing each window), over a table of sizes and contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "Common/Alloc.h"
#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "Common/Simd.h"
#include "sdk/Alg/TestFrames.h"

namespace {

using Frame = std::vector<int16_t>;

// Compares the SDK's median and mean filters with plain versions that compute each pixel from its
// own window of an untouched input. The references differ at the borders: the 3 x 3 median repeats
// the edge pixel, the directional medians shift the window inward or leave the border alone, and
// the mean reflects. Most tests push many sizes through one object, so that a buffer left from an
// earlier size can show up as a wrong pixel. Allocation failures are forced with
// Sdk_SetAllocBudget(0), which has to be set back to -1 before any call that is meant to succeed.
struct FilterSize {
    int w, h;
};
// In a frame one or two pixels wide or high no 3 x 3 window lies fully inside, so each pixel
// depends on the border rule. The last size is the one here that Skip thins out.
const FilterSize kFilterSizes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {3, 5}, {7, 5}, {33, 17}, {1, 1024}, {1024, 1}, {1280, 1024}};
const frames::Kind kFilterKinds[] = {frames::Kind::Flat,   frames::Kind::Gradient, frames::Kind::Noise,
                               frames::Kind::WideNoise, frames::Kind::AllMax, frames::Kind::AllMin,
                               frames::Kind::HalfExtremes, frames::Kind::Hot};

// The largest frames run with two contents only, to keep the references quick.
bool Skip(const FilterSize& s, frames::Kind kind) {
    // 1280 x 1024 = 1310720 and the 640 x 512 = 327680 of the mean test are over the limit; the
    // other sizes run with each content.
    return s.w * s.h > 100000 && kind != frames::Kind::WideNoise && kind != frames::Kind::HalfExtremes;
}

// Repeats the edge: -1 becomes 0 and n becomes n - 1. With n = 1 each index ends at 0.
int Clamp(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// Takes the array by value because sorting reorders it. n has to be odd for a true middle: nine
// values give v[4], three give v[1].
template <size_t n>
int16_t MedianOf(std::array<int16_t, n> v) {
    std::sort(v.begin(), v.end());
    return v[n / 2];
}

Frame RefMedian3x3(const Frame& in, int w, int h) {
    Frame out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::array<int16_t, 9> v;
            // k walks the nine neighbours row by row: k = 5 means dy = 5 / 3 - 1 = 0 and dx = 5 %
            // 3 - 1 = 1. At a corner of a larger frame the clamping puts the corner pixel into the
            // window four times.
            for (int k = 0; k < 9; ++k) v[size_t(k)] = in[size_t(Clamp(y + k / 3 - 1, h)) * w + Clamp(x + k % 3 - 1, w)];
            out[size_t(y) * w + x] = MedianOf(v);
        }
    return out;
}

// Windows are read from in and results go to out, or pixels filtered earlier would feed into later
// windows. As out starts as a copy, the border that type 3 passes over keeps its input values.
Frame RefMedianX(const Frame& in, int w, int h, unsigned type) {
    Frame out = in;
    auto px = [&](int x, int y) { return in[size_t(y) * w + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int16_t& o = out[size_t(y) * w + x];
            if (type == 1) {
                // Moves the window inward at the ends: in a row of 7, x = 0 gives c = 1 and x = 6
                // gives c = 5, so the first two pixels share one median. It needs w >= 3, since a
                // width of 2 would give c = 0 and read column -1.
                const int c = std::min(std::max(x, 1), w - 2);
                o = MedianOf<3>({px(c - 1, y), px(c, y), px(c + 1, y)});
            } else if (type == 2) {
                const int c = std::min(std::max(y, 1), h - 2);
                o = MedianOf<3>({px(x, c - 1), px(x, c), px(x, c + 1)});
            } else if (type == 3 && x > 0 && y > 0 && x + 1 < w && y + 1 < h) {
                // The median of three column medians, which can differ from the median of all
                // nine: columns {1,2,9}, {1,2,9} and {9,9,9} give 2 here, while the nine values
                // sorted have 9 in the middle.
                std::array<int16_t, 3> cols;
                for (int dx = -1; dx <= 1; ++dx)
                    cols[size_t(dx + 1)] = MedianOf<3>({px(x + dx, y - 1), px(x + dx, y), px(x + dx, y + 1)});
                o = MedianOf(cols);
            }
        }
    return out;
}

using frames::Reflect;

Frame RefMean(const Frame& in, int w, int h, int size) {
    // An even size falls back to the odd one below it: size 4 gives r = 1 and area 9, just like
    // size 3, and size 130 gives r = 64 and area 16641.
    const int r = (size - 1) / 2, area = (2 * r + 1) * (2 * r + 1);
    std::vector<int> xs, ys;  // reflected positions of -r..size-1+r
    for (int x = -r; x < w + r; ++x) xs.push_back(Reflect(x, w));
    for (int y = -r; y < h + r; ++y) ys.push_back(Reflect(y, h));
    Frame out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t s = 0;
            // xs and ys begin at position -r, so index y + dy stands for row y - r + dy and never
            // goes negative.
            for (int dy = 0; dy <= 2 * r; ++dy) {
                const int16_t* row = in.data() + size_t(ys[size_t(y + dy)]) * w;
                for (int dx = 0; dx <= 2 * r; ++dx) s += row[xs[size_t(x + dx)]];
            }
            // Integer division drops the fraction towards zero, so a sum of -10 over 9 pixels
            // gives -1, not -2. The filter has to round negative means the same way.
            out[size_t(y) * w + x] = int16_t(s / area);
        }
    return out;
}

// Owns the object for one test, so that it is released even when an ASSERT leaves the test early.
struct Median {
    AlgMedianObject* p = Alg_MedianCreate();
    ~Median() { Alg_MedianFree(&p); }
};
struct Mean {
    AlgMeanObject* p = Alg_MeanCreate();
    ~Mean() { Alg_MeanFree(&p); }
};

}  // namespace

// The form of the inner loops the SIMD level picks (the "sse2." and "avx2."
// reruns cap it).
TEST(Median, MatchesReference) {
    Median m;
    uint32_t seed = 1;
    for (const FilterSize& s : kFilterSizes)
        for (frames::Kind kind : kFilterKinds) {
            if (Skip(s, kind)) continue;
            const Frame in = frames::Make(kind, s.w, s.h, ++seed);
            Frame f = in;
            EXPECT_EQ(Alg_MedianExecute(m.p, s.w, s.h, f.data()), nullptr);
            ASSERT_EQ(f, RefMedian3x3(in, s.w, s.h))
                << s.w << "x" << s.h << " " << frames::Name(kind);
        }
}

// The padded buffer follows the padded size: a tall frame after a wide one of
// the same pixel count, and growing sizes in between.
TEST(Median, SizeChanges) {
    Median m;
    // The first four shapes all have 20480 pixels, but a border of one pixel makes 642 x 34 =
    // 21828 of the first and 3 x 20482 = 61446 of the third. A buffer judged by the pixel count
    // alone would be too small.
    const FilterSize shapes[] = {{640, 32}, {32, 640}, {1, 20480}, {20480, 1}, {100, 100}, {2, 2}, {641, 33}};
    uint32_t seed = 50;
    for (const FilterSize& s : shapes) {
        const Frame in = frames::Make(frames::Kind::WideNoise, s.w, s.h, ++seed);
        Frame f = in;
        Alg_MedianExecute(m.p, s.w, s.h, f.data());
        ASSERT_EQ(f, RefMedian3x3(in, s.w, s.h)) << s.w << "x" << s.h;
    }
}

TEST(Median, BadArgumentsAndAllocationFailure) {
    Median m;
    Frame f = {3, 1, 2, 9};
    const Frame copy = f;
    // The result is null after a successful run as well, so the unchanged frame is what shows that
    // these calls were refused.
    EXPECT_EQ(Alg_MedianExecute(m.p, 0, 2, f.data()), nullptr);
    EXPECT_EQ(Alg_MedianExecute(m.p, 2, -1, f.data()), nullptr);
    EXPECT_EQ(Alg_MedianExecute(nullptr, 2, 2, f.data()), nullptr);
    EXPECT_EQ(f, copy);
    // The object must not hold a buffer yet, or the call could do without allocating; hence no
    // successful run comes before this.
    Sdk_SetAllocBudget(0);
    Alg_MedianExecute(m.p, 2, 2, f.data());
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(f, copy);
    Alg_MedianExecute(m.p, 2, 2, f.data());  // allocates now
    EXPECT_EQ(f, RefMedian3x3(copy, 2, 2));
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(Alg_MedianCreate(), nullptr);
    Sdk_SetAllocBudget(-1);
    Alg_MedianFree(nullptr);
}

// Whether a 3-tap median of this type has three values along its direction.
bool MedianXFits(unsigned type, int w, int h) {
    // Matches the sizes that Refusals expects to fail with -2. For types 1 and 2 RefMedianX would
    // read outside the frame on them. A 2 x 5 frame passes for type 2 alone.
    return w > 0 && h > 0 && ((type == 1 && w >= 3) || (type == 2 && h >= 3) || (type == 3 && w >= 3 && h >= 3));
}

// Strips one value across filter along their length (types 1 and 2).
TEST(MedianX, MatchesReference) {
    const FilterSize strips[] = {{7, 1}, {1, 7}, {3, 1}, {1, 3}, {5, 2}, {2, 5}};
    std::vector<FilterSize> sizes(std::begin(kFilterSizes), std::end(kFilterSizes));
    sizes.insert(sizes.end(), std::begin(strips), std::end(strips));
    uint32_t seed = 100;
    for (unsigned type = 1; type <= 3; ++type)
        for (const FilterSize& s : sizes) {
            if (!MedianXFits(type, s.w, s.h)) continue;
            for (frames::Kind kind : kFilterKinds) {
                if (Skip(s, kind)) continue;
                const Frame in = frames::Make(kind, s.w, s.h, ++seed);
                // The caller lends the scratch memory, here as large as the frame; what is left in
                // it afterwards is not compared.
                Frame f = in, scratch(in.size());
                ASSERT_EQ(Alg_MedianExecuteX(s.w, s.h, f.data(), scratch.data(), type), 0);
                ASSERT_EQ(f, RefMedianX(in, s.w, s.h, type))
                    << "type " << type << " " << s.w << "x" << s.h << " " << frames::Name(kind);
            }
        }
}

TEST(MedianX, Refusals) {
    Frame f = frames::Make(frames::Kind::WideNoise, 5, 5, 1), scratch(25);
    const Frame copy = f;
    struct Case {
        int w, h;
        unsigned type;
    };
    // Each row has a type outside 1..3, fewer than three pixels along a filtered direction, or a
    // side that is zero or negative. {0, 5, 2} is tall enough for its type but has no width.
    const Case refused[] = {{5, 5, 0}, {5, 5, 4},  {5, 5, 100}, {2, 5, 1}, {5, 2, 2}, {2, 5, 3},
                            {5, 2, 3}, {0, 0, 1},  {0, 0, 2},   {0, 0, 3}, {-5, 5, 1}, {5, -5, 2},
                            {0, 5, 2}, {5, 0, 1},  {-5, 5, 3},  {1, 2, 2}, {2, 1, 1}};
    for (const Case& c : refused)
        EXPECT_EQ(Alg_MedianExecuteX(c.w, c.h, f.data(), scratch.data(), c.type), -2)
            << c.w << "x" << c.h << " type " << c.type;
    EXPECT_EQ(Alg_MedianExecuteX(5, 5, nullptr, scratch.data(), 1), -8);
    EXPECT_EQ(Alg_MedianExecuteX(5, 5, f.data(), nullptr, 1), -8);
    EXPECT_EQ(f, copy);
    // Type 3 keeps the border.
    ASSERT_EQ(Alg_MedianExecuteX(5, 5, f.data(), scratch.data(), 3), 0);
    // In the 5 x 5 frame i and 20 + i are the first and last row, 5i and 5i + 4 the first and last
    // column.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f[size_t(i)], copy[size_t(i)]);
        EXPECT_EQ(f[size_t(20 + i)], copy[size_t(20 + i)]);
        EXPECT_EQ(f[size_t(5 * i)], copy[size_t(5 * i)]);
        EXPECT_EQ(f[size_t(5 * i + 4)], copy[size_t(5 * i + 4)]);
    }
}

// Both builds of the inner loops (SSE2 and, where the processor has it, AVX2).
TEST(Mean, MatchesReference) {
    const FilterSize sizes[] = {{32, 32}, {33, 35}, {40, 40}, {71, 45}, {129, 64}, {640, 512}};
    // 3 and 4, 11 and 12, 129 and 130 share a radius: (12 - 1) / 2 = 5 as for 11. 130 is also the
    // largest size accepted, 131 being refused below.
    const int windowSizes[] = {3, 4, 5, 11, 12, 31, 65, 129, 130};
    Mean m;
    uint32_t seed = 7;
    for (const FilterSize& s : sizes)
        for (int size : windowSizes)
            for (frames::Kind kind : kFilterKinds) {
                // The reference is slow: wide windows on small frames only.
                const bool twoKinds = kind == frames::Kind::WideNoise || kind == frames::Kind::HalfExtremes;
                // The reference costs pixels times window area: 640 x 512 with size 31 would take
                // 327680 x 961, about 315 million additions, for a single content.
                if ((s.w * s.h > 3000 && size > 31) || (s.w * s.h > 100000 && size > 11) || Skip(s, kind) ||
                    (size > 31 && !twoKinds))
                    continue;
                const Frame in = frames::Make(kind, s.w, s.h, ++seed);
                // The fill makes pixels the filter did not write stand out as mismatches.
                Frame out(in.size(), 0x7777);
                ASSERT_EQ(Alg_MeanExecute(m.p, size, unsigned(s.w), unsigned(s.h), in.data(), out.data()), 0);
                ASSERT_EQ(out, RefMean(in, s.w, s.h, size))
                    << s.w << "x" << s.h << " size " << size << " " << frames::Name(kind);
            }
}

// In place, with frames of about the window's height (every row kept, or the
// ring of 2r + 2 rows just filled) and a large one.
TEST(Mean, InPlace) {
    struct Row {
        int w, h, size;
    };
    // Size 31 means r = 15 and a ring of 32 rows, which heights 34 to 36 just exceed. Sizes 129
    // and 65 would need 130 and 66 rows, more than their frames of 32 and 64 have.
    const Row rows[] = {{40, 32, 129}, {33, 34, 31}, {33, 35, 31}, {33, 36, 31}, {50, 64, 65}, {48, 200, 31},
                        {1280, 1024, 3}};
    Mean m;
    for (const Row& r : rows) {
        Frame f = frames::Make(frames::Kind::WideNoise, r.w, r.h, uint32_t(r.h));
        // Has to be computed first, as the call overwrites its own input.
        const Frame ref = RefMean(f, r.w, r.h, r.size);
        ASSERT_EQ(Alg_MeanExecute(m.p, r.size, unsigned(r.w), unsigned(r.h), f.data(), f.data()), 0);
        ASSERT_EQ(f, ref) << r.w << "x" << r.h << " size " << r.size;
    }
}

TEST(Mean, Refusals) {
    Mean m;
    Frame in(64 * 64, 5), out(64 * 64, 9);
    const Frame outCopy = out;
    // The first values outside the limits: sizes 3 to 130 and sides from 32 up are accepted by the
    // tests above.
    EXPECT_EQ(Alg_MeanExecute(m.p, 2, 64, 64, in.data(), out.data()), -1);
    EXPECT_EQ(Alg_MeanExecute(m.p, 131, 64, 64, in.data(), out.data()), -1);
    EXPECT_EQ(Alg_MeanExecute(m.p, 3, 31, 64, in.data(), out.data()), -1);
    EXPECT_EQ(Alg_MeanExecute(m.p, 3, 64, 31, in.data(), out.data()), -1);
    EXPECT_EQ(Alg_MeanExecute(m.p, 3, 65536 + 16, 64, in.data(), out.data()), -1);  // width taken as 16
    EXPECT_EQ(out, outCopy);
    EXPECT_EQ(Alg_MeanExecute(nullptr, 3, 64, 64, in.data(), out.data()), -8);
    // FilterSize 4 acts as size 3.
    const Frame noise = frames::Make(frames::Kind::WideNoise, 64, 64, 4);
    Frame a(noise.size()), b(noise.size());
    ASSERT_EQ(Alg_MeanExecute(m.p, 4, 64, 64, noise.data(), a.data()), 0);
    ASSERT_EQ(Alg_MeanExecute(m.p, 3, 64, 64, noise.data(), b.data()), 0);
    EXPECT_EQ(a, b);
}

TEST(Mean, AllocationFailure) {
    Mean m;
    Frame in = frames::Make(frames::Kind::Noise, 40, 40, 1), out(in.size(), 3);
    const Frame outCopy = out;
    Sdk_SetAllocBudget(0);
    // The failure has to come before the first write, so out keeps its 3s. -2 sets it apart from
    // bad arguments (-1) and a null object (-8).
    EXPECT_EQ(Alg_MeanExecute(m.p, 5, 40, 40, in.data(), out.data()), -2);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(out, outCopy);
    ASSERT_EQ(Alg_MeanExecute(m.p, 5, 40, 40, in.data(), out.data()), 0);
    EXPECT_EQ(out, RefMean(in, 40, 40, 5));
    // Growing fails: nothing is held afterwards, the next call allocates again.
    Frame big = frames::Make(frames::Kind::Noise, 80, 80, 2), bigOut(big.size(), 3);
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(Alg_MeanExecute(m.p, 5, 80, 80, big.data(), bigOut.data()), -2);
    EXPECT_EQ(Alg_MeanExecute(m.p, 5, 40, 40, in.data(), out.data()), -2);
    Sdk_SetAllocBudget(-1);
    ASSERT_EQ(Alg_MeanExecute(m.p, 5, 80, 80, big.data(), bigOut.data()), 0);
    EXPECT_EQ(bigOut, RefMean(big, 80, 80, 5));
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(Alg_MeanCreate(), nullptr);
    Sdk_SetAllocBudget(-1);
    Alg_MeanFree(nullptr);
}
