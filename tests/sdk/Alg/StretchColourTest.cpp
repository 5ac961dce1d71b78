// The BGRA output through the colour table equals the grey output put
// through the palette, for every output alignment and odd sizes.
#include <gtest/gtest.h>

#include <vector>

#include "StretchCompare.h"

using frames::Kind;

// Renders each frame to grey once, then to BGRA at eight output offsets, and compares every word
// of the buffer, including those around the image. Each conversion gets a new StrObject, so
// nothing kept from an earlier call can affect the comparison.
TEST(StretchColour, MatchesGreyThroughPaletteAtEveryAlignment) {
    const auto palette = frames::PaletteColours(5);
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 1}, {3, 1}, {7, 3}, {33, 17}, {640, 3}};
    int seed = 0;
    for (const Size& sz : sizes) {
        for (Kind kind : {Kind::Scene, Kind::WideNoise, Kind::HalfExtremes, Kind::Flat}) {
            const auto frame = frames::Make(kind, sz.w, sz.h, uint32_t(++seed));
            const size_t n = frame.size();
            const FrameHead head = frames::Head(sz.w, sz.h);
            StrObject* o = strCreate();
            std::vector<uint8_t> grey(n);
            strTemp2Gray(o, frame.data(), &head, grey.data());
            strFree(o);
            // Shifts count 4-byte pixels, so 0 to 7 reach every pixel position within a 32-byte
            // block, wherever the vector's storage starts.
            for (size_t shift = 0; shift < 8; ++shift) {
                StrObject* b = strCreate();
                // The 16 spare words act as guards: for 7x3 at shift 7 the image fills 7..27,
                // leaving 0..6 and 28..36 untouched.
                std::vector<uint32_t> out(n + 16, 0xDEADBEEFu);
                ASSERT_EQ(strTemp2Bgra(b, frame.data(), &head, out.data() + shift, palette.data()), THALOX_OK);
                strFree(b);
                for (size_t i = 0; i < out.size(); ++i) {
                    const bool inside = i >= shift && i < shift + n;
                    // The index i - shift is evaluated only inside the image, so it cannot wrap
                    // below zero.
                    const uint32_t want = inside ? palette[grey[i - shift]] : 0xDEADBEEFu;
                    ASSERT_EQ(out[i], want) << sz.w << "x" << sz.h << " " << frames::Name(kind) << " shift " << shift
                                            << " at " << i;
                }
            }
        }
    }
}
