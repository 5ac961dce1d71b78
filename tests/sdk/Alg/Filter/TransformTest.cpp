// Frame transforms, the 1-2-1 smoothing and the upscaling against slow
// references, over a table of sizes and contents.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/Alg/TestFrames.h"

namespace {

using Frame = std::vector<int16_t>;

struct XformSize {
    int w, h;
};
// Single rows and columns are here because they have no interior or no neighbours on one side.
// Only 1280 x 1024 exceeds the 100000 pixel limit used below, so it runs with WideNoise alone.
const XformSize kXformSizes[] = {{1, 1},   {2, 2},    {3, 3},     {3, 2},  {2, 3},      {7, 5},
                       {33, 17}, {64, 31},  {1, 1024},  {1024, 1}, {1280, 1024}};
const frames::Kind kXformKinds[] = {frames::Kind::Gradient, frames::Kind::WideNoise, frames::Kind::AllMax,
                               frames::Kind::AllMin, frames::Kind::HalfExtremes};

// Where source pixel (x, y) of a w x h frame lands, and the size after.
struct Target {
    int x, y, w, h;
};
// Codes 1 and 3 are quarter turns clockwise and counterclockwise, which swap width and height.
// Code 2 is a half turn, 4 mirrors left to right and 5 top to bottom. For code 1 on a 3 x 2 frame,
// the pixel at (0, 1) goes to (0, 0) of a 2 x 3 frame. Other codes leave the frame as it is.
Target Place(int code, int x, int y, int w, int h) {
    switch (code) {
        case 1: return {h - 1 - y, x, h, w};
        case 2: return {w - 1 - x, h - 1 - y, w, h};
        case 3: return {y, w - 1 - x, h, w};
        case 4: return {w - 1 - x, y, w, h};
        case 5: return {x, h - 1 - y, w, h};
        default: return {x, y, w, h};
    }
}

}  // namespace

TEST(Transform, EveryCodeMatchesReference) {
    uint32_t seed = 1;
    for (const XformSize& s : kXformSizes)
        for (frames::Kind kind : kXformKinds) {
            if (s.w * s.h > 100000 && kind != frames::Kind::WideNoise) continue;  // keeps the test quick
            const Frame in = frames::Make(kind, s.w, s.h, ++seed);
            // -1, 0 and 6 lie outside the defined codes and must leave both pixels and head
            // unchanged.
            for (int code = -1; code <= 6; ++code) {
                // The transform works in place, with scratch of the same size. Its 0x5555 filling
                // would show up in the result if stale scratch were copied back.
                Frame f = in, scratch(in.size(), 0x5555);
                FrameHead head = frames::Head(s.w, s.h);
                Alg_Transform(&head, f.data(), scratch.data(), code);
                // Only the size is used here. It does not depend on the pixel, so (0, 0) serves
                // for any frame.
                const Target size = Place(code, 0, 0, s.w, s.h);
                ASSERT_EQ(head.width, size.w);
                ASSERT_EQ(head.height, size.h);
                Frame ref(in.size());
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x) {
                        const Target t = Place(code, x, y, s.w, s.h);
                        // The row stride is the width after the transform. Using s.w would
                        // scramble the quarter turns of frames that are not square.
                        ref[size_t(t.y) * t.w + t.x] = in[size_t(y) * s.w + x];
                    }
                ASSERT_EQ(f, ref) << s.w << "x" << s.h << " code " << code << " " << frames::Name(kind);
            }
        }
}

TEST(Transform, EdgeCases) {
    // Code 1 on 3 x 2 gives 2 x 3 with the head swapped; code 3 undoes it.
    const Frame in = {1, 2, 3, 4, 5, 6};
    Frame f = in, scratch(6);
    FrameHead head = frames::Head(3, 2);
    Alg_Transform(&head, f.data(), scratch.data(), 1);
    EXPECT_EQ(head.width, 2);
    EXPECT_EQ(head.height, 3);
    EXPECT_EQ(f, (Frame{4, 1, 5, 2, 6, 3}));
    // This relies on the head having been updated by the first call: it now describes 2 x 3, which
    // is what code 3 has to turn back.
    Alg_Transform(&head, f.data(), scratch.data(), 3);
    EXPECT_EQ(head.width, 3);
    EXPECT_EQ(head.height, 2);
    EXPECT_EQ(f, in);
    // Code 2 twice restores; code 4 keeps the middle of an odd row.
    Alg_Transform(&head, f.data(), nullptr, 2);
    EXPECT_EQ(f, (Frame{6, 5, 4, 3, 2, 1}));
    Alg_Transform(&head, f.data(), nullptr, 2);
    EXPECT_EQ(f, in);
    Alg_Transform(&head, f.data(), nullptr, 4);
    EXPECT_EQ(f, (Frame{3, 2, 1, 6, 5, 4}));
    // A quarter turn without scratch, or a null head, does nothing.
    f = in;
    // A quarter turn cannot go ahead without scratch, and the head must then stay as it was too.
    // Swapping its sides without moving the pixels would misdescribe the frame.
    Alg_Transform(&head, f.data(), nullptr, 1);
    EXPECT_EQ(f, in);
    EXPECT_EQ(head.width, 3);
    Alg_Transform(nullptr, f.data(), scratch.data(), 2);
    EXPECT_EQ(f, in);
}

TEST(Transform, FlipX) {
    Frame f = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Only two of the three rows are passed, so 7, 8, 9 must stay untouched.
    Alg_FlipX(f.data(), 3, 2);
    EXPECT_EQ(f, (Frame{3, 2, 1, 6, 5, 4, 7, 8, 9}));
}

TEST(Row121, MatchesReference) {
    uint32_t seed = 5;
    for (const XformSize& s : kXformSizes)
        for (frames::Kind kind : kXformKinds) {
            if (s.w * s.h > 100000 && kind != frames::Kind::WideNoise) continue;  // keeps the test quick
            const Frame in = frames::Make(kind, s.w, s.h, ++seed);
            Frame f = in, row(size_t(s.w));
            Alg_Row121(f.data(), s.w, s.h, row.data());
            Frame ref = in;
            // The first and last rows have no neighbour on one side and keep their values, so
            // frames of one or two rows come back unchanged.
            for (int y = 1; y + 1 < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    // Neighbours are read from the untouched input, not from ref. An in-place
                    // version has to save the old row before overwriting it, or the row above
                    // would already be smoothed. The sum needs 32 bits, as four times 32767 is
                    // 131068.
                    const int32_t sum = in[size_t(y - 1) * s.w + x] + 2 * in[size_t(y) * s.w + x] +
                                        in[size_t(y + 1) * s.w + x];
                    // The shift rounds down, also for negative sums: -5 >> 2 is -2, where -5 / 4
                    // would give -1.
                    ref[size_t(y) * s.w + x] = int16_t(sum >> 2);
                }
            ASSERT_EQ(f, ref) << s.w << "x" << s.h << " " << frames::Name(kind);
        }
}

TEST(Row121, EdgeCases) {
    Frame two = {1, 9, 4, 7};
    const Frame twoCopy = two;
    Frame row(2);
    Alg_Row121(two.data(), 2, 2, row.data());
    EXPECT_EQ(two, twoCopy);
    Frame constRows(5 * 4);
    // All rows are equal, so the weights 1, 2, 1 give back the same value exactly, even for the
    // negative column: -28 >> 2 is -7.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) constRows[size_t(y) * 5 + x] = int16_t(x * 100 - 7);
    const Frame constCopy = constRows;
    Frame row5(5);
    Alg_Row121(constRows.data(), 5, 4, row5.data());
    EXPECT_EQ(constRows, constCopy);
}

namespace {

// Takes ints so that adding two extreme samples cannot overflow, and rounds down: Half(-3, 0) is
// -2.
int16_t Half(int a, int b) { return int16_t((a + b) >> 1); }

// Upscaling written from the description: interior blocks by their weights,
// then the last row and column (factor 3), then the outer frame.
Frame RefScale(int factor, const Frame& s, int w, int h) {
    const int W = w * factor, H = h * factor;
    Frame d(size_t(W) * H, 0);
    auto at = [&](int x, int y) -> int16_t& { return d[size_t(y) * W + x]; };
    auto src = [&](int x, int y) -> int { return s[size_t(y) * w + x]; };
    // Interpolated blocks lie between source centres, so they start one pixel in, or two for
    // factor 4. They cover columns 1 to W - 2 for factor 2, 1 to W - 3 for factor 3 and 2 to W - 3
    // for factor 4. The steps after the loop fill the rest.
    const int off = factor == 4 ? 2 : 1;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
            for (int i = 0; i < factor; ++i)
                for (int j = 0; j < factor; ++j) {
                    int v;
                    if (factor == 2) {
                        // Each direction weighs 3 to 1 towards the nearer sample. The top left
                        // pixel of a block gets 9, 3, 3 and 1, which add up to the 16 that the
                        // shift divides by.
                        const int wl = j == 0 ? 3 : 1, wt = i == 0 ? 3 : 1;
                        v = (wl * wt * src(x, y) + (4 - wl) * wt * src(x + 1, y) + wl * (4 - wt) * src(x, y + 1) +
                             (4 - wl) * (4 - wt) * src(x + 1, y + 1)) >>
                            4;
                    } else if (factor == 3) {
                        // The division truncates towards zero, unlike the shifts of the other
                        // factors, so a sum of -1 gives 0 here. Replacing it with rounding down
                        // would change negative results. At i = j = 0 the weight is 9 of 9, so the
                        // source sample is kept exactly.
                        v = ((3 - i) * (3 - j) * src(x, y) + (3 - i) * j * src(x + 1, y) +
                             i * (3 - j) * src(x, y + 1) + i * j * src(x + 1, y + 1)) /
                            9;
                    } else {
                        // Output centres fall at 1, 3, 5 and 7 eighths between two samples. The
                        // weights over both directions add up to 64.
                        const int fx = 2 * j + 1, fy = 2 * i + 1;
                        v = ((8 - fy) * (8 - fx) * src(x, y) + (8 - fy) * fx * src(x + 1, y) +
                             fy * (8 - fx) * src(x, y + 1) + fy * fx * src(x + 1, y + 1)) >>
                            6;
                    }
                    at(factor * x + off + j, factor * y + off + i) = int16_t(v);
                }
    if (factor == 3) {
        // The last source row and column have no block of their own. Their samples go to positions
        // 3x + 1 and 3y + 1 first, then the gaps between them are averaged from the two lines
        // further in.
        for (int x = 0; x < w; ++x) at(3 * x + 1, H - 2) = int16_t(src(x, h - 1));
        for (int y = 0; y < h; ++y) at(W - 2, 3 * y + 1) = int16_t(src(w - 1, y));
        for (int X = 1; X < W - 2; ++X)
            if (X % 3 != 1) at(X, H - 2) = Half(at(X, H - 3), at(X, H - 4));
        for (int Y = 1; Y < H - 2; ++Y)
            if (Y % 3 != 1) at(W - 2, Y) = Half(at(W - 3, Y), at(W - 4, Y));
    }
    // This must follow the factor 3 step, because the right and bottom edges read W - 2 and H - 2.
    // The corners come last, since they average edge pixels written just before.
    if (factor < 4) {
        for (int Y = 1; Y < H - 1; ++Y) {
            at(0, Y) = Half(at(1, Y), at(2, Y));
            at(W - 1, Y) = Half(at(W - 2, Y), at(W - 3, Y));
        }
        for (int X = 1; X < W - 1; ++X) {
            at(X, 0) = Half(at(X, 1), at(X, 2));
            at(X, H - 1) = Half(at(X, H - 2), at(X, H - 3));
        }
        at(0, 0) = Half(at(1, 0), at(0, 1));
        at(W - 1, 0) = Half(at(W - 2, 0), at(W - 1, 1));
        at(0, H - 1) = Half(at(1, H - 1), at(0, H - 2));
        at(W - 1, H - 1) = Half(at(W - 2, H - 1), at(W - 1, H - 2));
    } else {
        // The border is two pixels wide, and the inner line is written first because the outer one
        // reads it. With 10 at column 2 and 20 at column 3, column 1 becomes 15 and column 0
        // becomes 25 >> 1 = 12.
        for (int Y = 2; Y < H - 2; ++Y) {
            at(1, Y) = Half(at(2, Y), at(3, Y));
            at(0, Y) = Half(at(2, Y), at(1, Y));
            at(W - 2, Y) = Half(at(W - 3, Y), at(W - 4, Y));
            at(W - 1, Y) = Half(at(W - 3, Y), at(W - 2, Y));
        }
        for (int X = 2; X < W - 2; ++X) {
            at(X, 1) = Half(at(X, 2), at(X, 3));
            at(X, 0) = Half(at(X, 2), at(X, 1));
            at(X, H - 2) = Half(at(X, H - 3), at(X, H - 4));
            at(X, H - 1) = Half(at(X, H - 3), at(X, H - 2));
        }
        // Each 2 x 2 corner gets a single value, averaged from the two inner border pixels next to
        // it, so the edge loops above must have finished.
        const int16_t tl = Half(at(2, 1), at(1, 2)), tr = Half(at(W - 3, 1), at(W - 2, 2));
        const int16_t bl = Half(at(2, H - 2), at(1, H - 3)), br = Half(at(W - 3, H - 2), at(W - 2, H - 3));
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                at(j, i) = tl;
                at(W - 2 + j, i) = tr;
                at(j, H - 2 + i) = bl;
                at(W - 2 + j, H - 2 + i) = br;
            }
    }
    return d;
}

}  // namespace

TEST(ScaleTemp, MatchesReference) {
    // No side is below 2, since interpolation needs two samples each way and smaller sizes are
    // refused, as the Refusals test shows.
    const XformSize sizes[] = {{2, 2}, {3, 3}, {2, 5}, {7, 5}, {33, 17}, {2, 1024}, {1024, 2}, {320, 256}};
    uint32_t seed = 9;
    for (int factor = 2; factor <= 4; ++factor)
        for (const XformSize& s : sizes)
            for (frames::Kind kind : kXformKinds) {
                const Frame in = frames::Make(kind, s.w, s.h, ++seed);
                // The output starts at 0x3333, so a pixel left out by the border handling would
                // differ from the reference.
                Frame out(in.size() * size_t(factor * factor), 0x3333);
                ASSERT_EQ(Alg_ScaleTemp(factor, unsigned(s.w), unsigned(s.h), in.data(), out.data()), 0);
                ASSERT_EQ(out, RefScale(factor, in, s.w, s.h))
                    << "factor " << factor << " " << s.w << "x" << s.h << " " << frames::Name(kind);
            }
}

TEST(ScaleTemp, KeepsFlatFramesAndSourceSamples) {
    for (int factor = 2; factor <= 4; ++factor) {
        const Frame flat(6 * 4, -1234);
        Frame out(flat.size() * size_t(factor * factor));
        ASSERT_EQ(Alg_ScaleTemp(factor, 6, 4, flat.data(), out.data()), 0);
        // Weights add up to their divisor and averages of equal values are exact, so no rounding
        // may creep in, even for a negative value.
        for (int16_t v : out) ASSERT_EQ(v, -1234) << "factor " << factor;
    }
    const Frame ramp = frames::Make(frames::Kind::WideNoise, 5, 4, 3);
    Frame out(ramp.size() * 9);
    ASSERT_EQ(Alg_ScaleTemp(3, 5, 4, ramp.data(), out.data()), 0);
    // With factor 3 the output is 15 wide, and source pixel (x, y) must reappear unchanged at (3x
    // + 1, 3y + 1).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(out[size_t(3 * y + 1) * 15 + 3 * x + 1], ramp[size_t(y) * 5 + x]);
}

TEST(ScaleTemp, Refusals) {
    // The output has room for factor 5 on a 4 x 4 frame, so a call that wrongly went ahead would
    // be caught by the comparison below.
    Frame in(16, 7), out(16 * 25, 1);
    const Frame outCopy = out;
    EXPECT_EQ(Alg_ScaleTemp(5, 4, 4, in.data(), out.data()), -2);
    EXPECT_EQ(Alg_ScaleTemp(1, 4, 4, in.data(), out.data()), -2);
    EXPECT_EQ(Alg_ScaleTemp(0, 4, 4, in.data(), out.data()), -2);
    EXPECT_EQ(Alg_ScaleTemp(2, 1, 4, in.data(), out.data()), -2);
    EXPECT_EQ(Alg_ScaleTemp(3, 4, 1, in.data(), out.data()), -2);
    EXPECT_EQ(Alg_ScaleTemp(4, 0, 0, in.data(), out.data()), -2);
    // 65537 becomes 1 in 16 bits, which is below the smallest side of 2.
    EXPECT_EQ(Alg_ScaleTemp(2, 65536 + 1, 4, in.data(), out.data()), -2);  // width taken as uint16
    EXPECT_EQ(out, outCopy);
    // A null source has its own code, tested with a factor and size that are otherwise accepted.
    EXPECT_EQ(Alg_ScaleTemp(2, 4, 4, nullptr, out.data()), -8);
}
