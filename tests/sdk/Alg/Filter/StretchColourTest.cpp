// The BGRA output through the colour table equals the grey output put
// through the palette, for every output alignment and odd sizes.
#include <gtest/gtest.h>

#include <vector>

#include "StretchCompare.h"

using frames::Kind;

namespace {

struct ColourSize {
    int w, h;
};

// Every byte of the entry differs from grey to grey, alpha too.
std::vector<uint32_t> FourChannelPalette() {
    std::vector<uint32_t> p(256);
    for (uint32_t g = 0; g < 256; ++g) {
        p[g] = g | (255 - g) << 8 | ((g * 7) & 255) << 16 | ((g * 13 + 5) & 255) << 24;
    }
    return p;
}

// Grey output through the palette against BGRA written at eight alignments.
void Compare(const ColourSize* sizes, size_t count, uint8_t level,
             const std::vector<uint32_t>& palette = frames::PaletteColours(5)) {
    int seed = 0;
    StrCtl ctl = cmp::Ctl(0x40);
    ctl.ddeLevel = level;
    for (const ColourSize& sz : std::vector<ColourSize>(sizes, sizes + count)) {
        for (Kind kind : {Kind::Scene, Kind::WideNoise, Kind::HalfExtremes, Kind::Flat}) {
            const auto frame = frames::Make(kind, sz.w, sz.h, uint32_t(++seed));
            const size_t n = frame.size();
            const FrameHead head = frames::Head(sz.w, sz.h);
            StrObject* o = strCreate();
            strSetCtlX(o, &ctl);
            std::vector<uint8_t> grey(n);
            strTemp2Gray(o, frame.data(), &head, grey.data());
            strFree(o);
            for (size_t shift = 0; shift < 8; ++shift) {
                StrObject* b = strCreate();
                strSetCtlX(b, &ctl);
                std::vector<uint32_t> out(n + 16, 0xDEADBEEFu);
                ASSERT_EQ(strTemp2Bgra(b, frame.data(), &head, out.data() + shift, palette.data()), THALOX_OK);
                strFree(b);
                for (size_t i = 0; i < out.size(); ++i) {
                    const bool inside = i >= shift && i < shift + n;
                    const uint32_t want = inside ? palette[grey[i - shift]] : 0xDEADBEEFu;
                    ASSERT_EQ(out[i], want) << sz.w << "x" << sz.h << " " << frames::Name(kind) << " shift " << shift
                                            << " at " << i;
                }
            }
        }
    }
}

}  // namespace

TEST(StretchColour, MatchesGreyThroughPaletteAtEveryAlignment) {
    const ColourSize sizes[] = {{1, 1}, {3, 1}, {7, 3}, {33, 17}, {640, 3}};
    Compare(sizes, 5, 0);
}

TEST(StretchColour, WithDetailMatchesGreyThroughPalette) {
    const ColourSize sizes[] = {{32, 32}, {45, 33}, {33, 40}};
    Compare(sizes, 3, 8);
}

// Rows long enough for the vector steps of 64 pixels and the look-ahead of
// 512 grey levels, with their remainders.
TEST(StretchColour, WithDetailOnLongRowsAndEveryPaletteByte) {
    const ColourSize sizes[] = {{130, 32}, {700, 33}};
    Compare(sizes, 2, 4, FourChannelPalette());
}
