// The stretch's frame extremes against a plain scan, and the whole-frame
// result built from them against mtGetResult_GMO reading the frame itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Alg/Filter/FrameExtremes.h"
#include "Alg/Filter/StrObject.h"
#include "Common/Simd.h"
#include "sdk/Alg/TestFrames.h"

namespace {


// The first minimum and maximum in row order, one sample at a time.
FrameExtremes PlainExtremes(const std::vector<int16_t>& f, int w) {
    // Seeding from the first sample means the frame must not be empty, and a flat frame keeps both
    // extremes at position (0,0).
    FrameExtremes e{f[0], f[0], 0, 0, 0, 0};
    for (size_t i = 0; i < f.size(); ++i) {
        // Strict comparison here and for the maximum keeps the first occurrence, since an equal
        // sample further on never moves the position. Index 20 in a frame 17 wide gives x 3, y 1.
        if (f[i] < e.min) {
            e.min = f[i];
            e.minX = uint32_t(i % size_t(w));
            e.minY = uint32_t(i / size_t(w));
        }
        if (f[i] > e.max) {
            e.max = f[i];
            e.maxX = uint32_t(i % size_t(w));
            e.maxY = uint32_t(i / size_t(w));
        }
    }
    return e;
}

// Every build of the scan; Alg_FrameExtremes runs the one of THALOX_SIMD.
const std::pair<SimdLevel, void (*)(const int16_t*, uint32_t, uint32_t, FrameExtremes*)> kExtremesScans[] = {
    {SimdLevel::Sse2, Alg_FrameExtremesSse2},
    {SimdLevel::Avx2, Alg_FrameExtremesAvx2},
    {SimdLevel::Avx512, Alg_FrameExtremesAvx512}};

// Used as the trace text, so a failed check deep in the nested loops still names the frame and
// settings it ran with.
std::string ExtremesWhere(frames::Kind kind, int w, int h, int level, int scale, int variant) {
    return std::string(frames::Name(kind)) + " " + std::to_string(w) + "x" + std::to_string(h) + " level " +
           std::to_string(level) + " scale " + std::to_string(scale) + " variant " + std::to_string(variant);
}

// Frames of every kind; variant 1 repeats the extremes further on (the first
// must win), variant 2 puts them in the last pixels.
std::vector<int16_t> ExtremesFrame(frames::Kind kind, int w, int h, int variant) {
    auto f = frames::Make(kind, w, h, uint32_t(w * 31 + h + variant), 250);
    const FrameExtremes e = PlainExtremes(f, w);
    const size_t n = f.size();
    // For 17x13 the copies go to indices 110 and 220. A copy may overwrite an original extreme, so
    // callers scan the returned frame again instead of reusing e.
    if (variant == 1 && n > 4) {
        f[n - 1] = int16_t(e.max);
        f[n / 2] = int16_t(e.min);
    } else if (variant == 2 && n > 1 && e.max < 32767 && e.min > -32768) {
        f[n - 1] = int16_t(e.max + 1);
        f[n - 2] = int16_t(e.min - 1);
    }
    return f;
}

// The plain scan is the oracle for each scan build, for the dispatched scan and for the extremes
// the stretch stores. If those agree and the last comparison still fails, the cause lies in the
// mean or in how the result is built.
TEST(StretchWholeFrame, MatchPlainScanAndWholeFrameResult) {
    // Widths 9, 17, 33 and 161 leave one sample over after whole blocks of 8, 16 or 32 samples,
    // which exercises the row tails.
    const int sizes[][2] = {{1, 1}, {1, 7}, {9, 1}, {3, 2}, {17, 13}, {33, 32}, {64, 48}, {161, 97}};
    // Without detail, and with detail level 4 as the previews run it (from 32 x 32).
    for (const int level : {0, 4})
    for (const int scale : {1, 10, 100}) {
        // One object serves all frames of a level and scale, so extremes left over from the
        // previous frame would show up as a mismatch.
        StrObject* obj = strCreate();
        ASSERT_NE(obj, nullptr);
        StrCtl ctl;
        std::memset(&ctl, 0, sizeof ctl);
        ctl.flags = STRCTL_FLAG_DDE_LEVEL;
        ctl.ddeLevel = uint8_t(level);
        ASSERT_EQ(strSetCtlX(obj, &ctl), THALOX_OK);
        const auto palette = frames::PaletteColours(5);
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            // Leaves 33x32, 64x48 and 161x97 for level 4.
            if (level > 0 && (w < 32 || h < 32)) continue;
            std::vector<uint32_t> bgra(size_t(w) * size_t(h));
            for (const frames::Kind kind : frames::kAllKinds) {
                for (int variant = 0; variant < 3; ++variant) {
                    SCOPED_TRACE(ExtremesWhere(kind, w, h, level, scale, variant));
                    const auto f = ExtremesFrame(kind, w, h, variant);
                    const FrameHead head = frames::Head(w, h, scale, 3);
                    FrameExtremes got{};
                    Alg_FrameExtremes(f.data(), uint32_t(w), uint32_t(h), &got);
                    const FrameExtremes want = PlainExtremes(f, w);
                    // This level is the SIMD level and hides the detail level of the outer loop.
                    for (const auto& [level, scan] : kExtremesScans) {
                        if (!Simd_Supported(level)) continue;
                        FrameExtremes at{};
                        scan(f.data(), uint32_t(w), uint32_t(h), &at);
                        EXPECT_EQ(std::memcmp(&at, &want, sizeof at), 0) << "level " << int(level);
                    }
                    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                        << got.min << " (" << got.minX << "," << got.minY << ") " << got.max << " (" << got.maxX
                        << "," << got.maxY << ") against " << want.min << " (" << want.minX << "," << want.minY
                        << ") " << want.max << " (" << want.maxX << "," << want.maxY << ")";

                    // Must run before the result is built, because it leaves the extremes and the
                    // mean in obj. The pixels it writes are not checked.
                    ASSERT_EQ(strTemp2Bgra(obj, f.data(), &head, bgra.data(), palette.data()), THALOX_OK);
                    EXPECT_EQ(std::memcmp(&obj->extremes, &want, sizeof want), 0);
                    MtResult fromStretch, fromFrame;
                    // Both results are compared as raw bytes, so bytes that neither call writes
                    // must start out equal.
                    std::memset(&fromStretch, 0, sizeof fromStretch);
                    std::memset(&fromFrame, 0, sizeof fromFrame);
                    ASSERT_EQ(Mt_FrameResult(&head, f.data(), obj->extremes, obj->mean, &fromStretch), THALOX_OK);
                    ASSERT_EQ(mtGetResult_GMO(&head, f.data(), &fromFrame), THALOX_OK);
                    EXPECT_EQ(std::memcmp(&fromStretch, &fromFrame, sizeof fromFrame), 0)
                        << fromStretch.avg << " " << fromFrame.avg;
                }
            }
        }
        strFree(obj);
    }
}

TEST(StretchWholeFrame, FrameResultRefusesWhatTheFrameReadRefuses) {
    const std::vector<int16_t> f(4, 7);
    // Extremes and mean agree with the flat frame, so each refusal below comes from the one
    // argument that was spoiled.
    const FrameExtremes e{7, 7, 0, 0, 0, 0};
    MtResult r;
    FrameHead head = frames::Head(2, 2);
    EXPECT_EQ(Mt_FrameResult(nullptr, f.data(), e, 7, &r), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Mt_FrameResult(&head, nullptr, e, 7, &r), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Mt_FrameResult(&head, f.data(), e, 7, nullptr), THALOX_ERR_ARGUMENT);
    // An empty frame gives a different code from a null pointer, and both ways of getting the
    // result must report the same one.
    head.width = 0;
    EXPECT_EQ(Mt_FrameResult(&head, f.data(), e, 7, &r), THALOX_ERR_GENERIC);
    EXPECT_EQ(mtGetResult_GMO(&head, f.data(), &r), THALOX_ERR_GENERIC);
}

}  // namespace
