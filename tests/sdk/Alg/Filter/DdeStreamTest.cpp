// The streaming detail filter against the reference model on frames that
// stress its 32-bit partial results and its ring of rows: extreme samples
// at the strongest level, every scale, wide and tall odd sizes, and frames
// whose rows change size between calls.
#include <gtest/gtest.h>

#include <vector>

#include "StretchCompare.h"

using cmp::Ctl;
using cmp::Output;
using cmp::Pair;
using frames::Kind;

TEST(DdeStream, ExtremesAtEveryScaleAndLevel) {
    const auto palette = frames::PaletteColours(5);
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{32, 32}, {301, 33}, {33, 71}, {97, 40}};
    const Kind kinds[] = {Kind::HalfExtremes, Kind::WideNoise, Kind::DcShifted, Kind::DcShiftedNeg, Kind::AllMax,
                          Kind::AllMin, Kind::Hot};
    int config = 0;
    for (int scale : {1, 10, 100, 37}) {
        for (uint8_t level : {uint8_t(1), uint8_t(4), uint8_t(8)}) {
            Pair p;
            StrCtl c = Ctl(0x40 | 0x1);
            c.ddeLevel = level;
            c.strechType = uint8_t(1 + config % 3);
            p.Set(c, true);
            for (const Size& sz : sizes) {
                for (Kind kind : kinds) {
                    ++config;
                    const auto frame = frames::Make(kind, sz.w, sz.h, uint32_t(config));
                    ASSERT_TRUE(cmp::MapBoth(p, frame, frames::Head(sz.w, sz.h, scale), Output(config % 3), palette))
                        << "scale " << scale << " level " << int(level) << " " << frames::Name(kind) << " " << sz.w
                        << "x" << sz.h;
                }
            }
        }
    }
}

// Alternating full-scale stripes and checkerboards: the largest window
// variances, differences and detail values the filter can meet.
TEST(DdeStream, FullScalePatterns) {
    const auto palette = frames::PaletteColours(5);
    const int w = 45, h = 38;
    for (int pattern = 0; pattern < 4; ++pattern) {
        std::vector<int16_t> frame(size_t(w * h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                bool high = false;
                switch (pattern) {
                    case 0: high = (x + y) % 2 != 0; break;
                    case 1: high = x % 7 < 3; break;
                    case 2: high = (x / 3 + y / 5) % 2 != 0; break;
                    default: high = x * x + y * y < 400; break;
                }
                frame[size_t(y * w + x)] = high ? int16_t(32767) : int16_t(-32768);
            }
        }
        for (int scale : {1, 10, 100, 37}) {
            // Grey goes through the detail plane, BGRA through the rows coloured at once.
            for (Output out : {Output::Gray, Output::Bgra}) {
                Pair p;
                StrCtl c = Ctl(0x40);
                c.ddeLevel = 8;
                p.Set(c, true);
                ASSERT_TRUE(cmp::MapBoth(p, frame, frames::Head(w, h, scale), out, palette))
                    << "pattern " << pattern << " scale " << scale << " output " << int(out);
            }
        }
    }
}

// Two values per frame in stripes and checkerboards, their span around the
// largest one whose window variance is summed in 32 bits, at low, middle and
// high levels (the high ones shifted by the DC correction).
TEST(DdeStream, SpansAroundThe32BitLimit) {
    const auto palette = frames::PaletteColours(5);
    const int w = 40, h = 34;
    for (int span : {2672, 2673, 2674, 2675, 2676}) {
        for (int low : {-32768, -1337, 0, 30091}) {
            for (int pattern = 0; pattern < 2; ++pattern) {
                std::vector<int16_t> frame(size_t(w * h));
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const bool high = pattern == 0 ? (x + y) % 2 != 0 : (x / 2 + y / 3) % 2 != 0;
                        frame[size_t(y * w + x)] = int16_t(high ? low + span : low);
                    }
                }
                for (int scale : {1, 10, 100}) {
                    for (Output out : {Output::Gray, Output::Bgra}) {
                        Pair p;
                        StrCtl c = Ctl(0x40);
                        c.ddeLevel = 8;
                        p.Set(c, true);
                        ASSERT_TRUE(cmp::MapBoth(p, frame, frames::Head(w, h, scale), out, palette))
                            << "span " << span << " low " << low << " pattern " << pattern << " scale " << scale
                            << " output " << int(out);
                    }
                }
            }
        }
    }
}
