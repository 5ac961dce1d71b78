// Isotherm colouring against the reference, and its documented edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "StretchCompare.h"

using cmp::Ctl;
using cmp::Output;
using cmp::Pair;
using frames::Kind;

namespace {

// Builds isotherm settings from a mode, two thresholds and two colours, and checks what the
// mapping calls make of them. A sweep passes them to cmp::MapBoth on generated frames, while the
// later tests read the object's two 256-entry tables directly or trace each output pixel back to
// its source. BandProbe does the tracing: its constructor runs the BGRA, plane and grey outputs on
// one frame, copies both tables and frees the object, so its methods work on saved results alone.
// The grey output is the index that ties a pixel to its entry in the palette and in either table.
StrCtl Iso(int type, int t0, int t1, uint32_t c0, uint32_t c1) {
    StrCtl c = Ctl(0x80);
    c.ct_type = uint8_t(type);
    c.ct_temp0 = int16_t(t0);
    c.ct_temp1 = int16_t(t1);
    c.ct_color0 = c0;
    c.ct_color1 = c1;
    return c;
}

// AllModes indexes this with a plain % 12, so adding or removing an entry means changing that
// number too.
const uint32_t kColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00808080u, 0xFFFFFFFFu, 0xFF000000u,
                             0xFF12ABCDu, 0xFFFF00FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF7F3F1Fu, 0xFF1F7F3Fu};

}  // namespace

// Every mode, with and without detail, BGRA and planes, thresholds inside,
// at and outside the frame's values (also beyond the int16 range).
TEST(IsothermReference, AllModes) {
    const auto palette = frames::PaletteColours(6);
    struct Band {
        int t0, t1;
    };
    const Band bands[] = {{250, 300}, {300, 250}, {-32768, 32767}, {-4000, 4000}, {0, 0}, {260, 261}};
    const struct {
        int scale, offset;
    } scales[] = {{10, 0}, {100, -20}, {1, 3}, {65535, -32768}};
    int config = 0;
    for (int type = 0; type <= 6; ++type) {
        for (const auto& b : bands) {
            for (const auto& s : scales) {
                for (int level : {0, 3}) {
                    // Counting comes before the skip, so each of the 7 x 6 x 4 x 2 = 336
                    // combinations keeps its number, and with it its colours and frame seeds,
                    // whatever the stride.
                    if (++config % frames::kGridStride != 0) continue;
                    Pair p;
                    StrCtl lv = Ctl(0x40);
                    lv.ddeLevel = uint8_t(level);
                    p.Set(lv, true);
                    // The second colour lies five entries further on, modulo 12, so the two differ
                    // in every run: config 8 takes entries 8 and 1.
                    p.Set(Iso(type, b.t0, b.t1, kColours[config % 12], kColours[(config + 5) % 12]), false);
                    const FrameHead head = frames::Head(40, 33, s.scale, s.offset);
                    // Both frames go through the same pair with the outputs in opposite order, so
                    // each output runs once before and once after the other.
                    for (int f = 0; f < 2; ++f) {
                        const Kind kind = f == 0 ? Kind::Scene : Kind::Gradient;
                        const auto frame = frames::Make(kind, 40, 33, uint32_t(config + f), 240);
                        ASSERT_TRUE(cmp::MapBoth(p, frame, head, f == 0 ? Output::Bgra : Output::Yuv, palette))
                            << "type " << type << " band " << b.t0 << ".." << b.t1 << " scale " << s.scale
                            << " level " << level;
                        ASSERT_TRUE(cmp::MapBoth(p, frame, head, f == 0 ? Output::Yuv : Output::Bgra, palette));
                    }
                }
            }
        }
    }
}

TEST(Isotherm, TablesFromColours) {
    for (uint32_t colour : kColours) {
        StrObject* o = strCreate();
        // Mode 4 fills both tables, so one call checks a colour and its complement. The complement
        // flips the top byte as well: 0xFFFF0000 becomes 0x0000FFFF.
        StrCtl c = Iso(4, 0, 0, colour, ~colour);
        strSetCtl(o, &c);
        uint32_t want0[256], want1[256];
        ref::IsoTable(colour, want0);
        ref::IsoTable(~colour, want1);
        EXPECT_EQ(std::memcmp(o->ctTable[0], want0, sizeof want0), 0) << std::hex << colour;
        EXPECT_EQ(std::memcmp(o->ctTable[1], want1, sizeof want1), 0) << std::hex << ~colour;
        strFree(o);
    }
    // Pure red: G = B = 0, R = trunc(V x 255) in single precision; grey gives a grey ramp.
    uint32_t red[256], grey[256];
    Iso_BuildTable(0xFFFF0000u, red);
    // Neither the zero top byte nor the low brightness of this grey may carry over: the ramp is
    // opaque and ends at 0xFFFFFFFF, since i = 255 gives r = 255.
    Iso_BuildTable(0x00404040u, grey);
    for (int i = 0; i < 256; ++i) {
        const float v = float(i) / 255.0f;
        // Goes through the same float steps instead of using i: if rounding leaves the product
        // just below i, truncation drops a whole step and the expected value has to drop with it.
        const uint32_t r = uint32_t(int(v * 255.0f));
        EXPECT_EQ(red[i], 0xFF000000u | (r << 16)) << i;
        EXPECT_EQ(grey[i], 0xFF000000u | (r << 16) | (r << 8) | r) << i;
    }
}

// Only the tables the mode uses are rebuilt; the others keep their content.
TEST(Isotherm, RebuildsOnlyUsedTables) {
    StrObject* o = strCreate();
    StrCtl c = Iso(4, 0, 0, 0xFFFF0000u, 0xFF00FF00u);
    strSetCtl(o, &c);
    uint32_t before1[256];
    std::memcpy(before1, o->ctTable[1], sizeof before1);
    // Mode 2 needs table 0 alone, so the new white second colour is ignored and table 1 still
    // holds the green ramp of the first call.
    c = Iso(2, 0, 0, 0xFF0000FFu, 0xFFFFFFFFu);
    strSetCtl(o, &c);
    EXPECT_EQ(std::memcmp(before1, o->ctTable[1], sizeof before1), 0);
    uint32_t blue[256];
    ref::IsoTable(0xFF0000FFu, blue);
    EXPECT_EQ(std::memcmp(blue, o->ctTable[0], sizeof blue), 0);
    uint32_t before0[256];
    std::memcpy(before0, o->ctTable[0], sizeof before0);
    // These modes use no table, so new colours must leave both alone. 200 fits the byte that holds
    // the mode and arrives unchanged.
    for (int type : {0, 5, 200}) {
        c = Iso(type, 0, 0, 0xFF123456u, 0xFF654321u);
        strSetCtl(o, &c);
        EXPECT_EQ(std::memcmp(before0, o->ctTable[0], sizeof before0), 0);
        EXPECT_EQ(std::memcmp(before1, o->ctTable[1], sizeof before1), 0);
    }
    strFree(o);
}

namespace {

// Maps raw samples 295..405 (one pixel each, padded to a 32 x 32 frame of 350)
// and tells for each sample whether the palette colour was kept.
struct BandProbe {
    std::vector<int16_t> frame;
    std::vector<uint32_t> bgra;
    // Three planes of n bytes one after the other, so pixel i is spread over i, n + i and 2n + i.
    std::vector<uint8_t> planes;
    std::vector<uint32_t> palette;

    explicit BandProbe(const StrCtl& iso) {
        // Entries no single-hue table can hold: green 7 and red 200 together.
        for (uint32_t i = 0; i < 256; ++i) palette.push_back(0x11000000u | (200u << 16) | (7u << 8) | i);
        frame.assign(32 * 32, 350);
        for (int v = 295; v <= 405; ++v) frame[size_t(v - 295)] = int16_t(v);
        // With scale 10 and offset 0 the thresholds used below equal raw samples: mode 1 with
        // threshold 330 starts colouring at raw 331.
        const FrameHead head = frames::Head(32, 32, 10, 0);
        StrObject* o = strCreate();
        strSetCtl(o, &iso);
        bgra.resize(frame.size());
        // EXPECT and not ASSERT, because the fatal macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(strTemp2Bgra(o, frame.data(), &head, bgra.data(), palette.data()), 0);
        const size_t n = frame.size();
        planes.resize(3 * n);
        EXPECT_EQ(strTemp2Yuv(o, frame.data(), &head, planes.data(), planes.data() + n, planes.data() + 2 * n,
                              reinterpret_cast<const uint8_t*>(palette.data())),
                  0);
        grey.resize(n);
        strTemp2Gray(o, frame.data(), &head, grey.data());
        // The tables live in the object, so they are copied before it is freed.
        std::memcpy(table0, o->ctTable[0], sizeof table0);
        std::memcpy(table1, o->ctTable[1], sizeof table1);
        strFree(o);
    }
    std::vector<uint8_t> grey;
    uint32_t table0[256], table1[256];

    // 0 palette, 1 table 0, 2 table 1 for the BGRA pixel of raw v.
    int BgraSource(int v) const {
        const size_t i = size_t(v - 295);
        const uint32_t c = bgra[i];
        // The candidates are tried in order, so where both tables hold the same colour at this
        // index the pixel counts as table 0. A colour that matches none of the three gives -1 and
        // fails any expectation.
        if (c == palette[grey[i]]) return 0;
        if (c == table0[grey[i]]) return 1;
        if (c == table1[grey[i]]) return 2;
        return -1;
    }
    int PlaneSource(int v) const {
        const size_t i = size_t(v - 295), n = frame.size();
        // The first plane is the low byte: palette entry 0x11C80705 must show up as 5, 7 and 200.
        // The top byte has no plane, hence the masks below.
        const uint32_t c = uint32_t(planes[i]) | uint32_t(planes[n + i]) << 8 | uint32_t(planes[2 * n + i]) << 16;
        if (c == (palette[grey[i]] & 0xFFFFFFu)) return 0;
        if (c == (table0[grey[i]] & 0xFFFFFFu)) return 1;
        if (c == (table1[grey[i]] & 0xFFFFFFu)) return 2;
        return -1;
    }
};

}  // namespace

TEST(Isotherm, MidBandBoundsAreExclusive) {
    BandProbe probe(Iso(3, 300, 400, 0xFFFF0000u, 0));
    for (int v = 295; v <= 405; ++v) {
        // The thresholds themselves keep the palette: raw 300 and 400 expect 0, raw 301 and 399
        // expect 1.
        const int want = (v > 300 && v < 400) ? 1 : 0;
        EXPECT_EQ(probe.BgraSource(v), want) << v;
        EXPECT_EQ(probe.PlaneSource(v), want) << v;
    }
}

TEST(Isotherm, ExMidUpperBoundDiffersBetweenOutputs) {
    BandProbe probe(Iso(4, 300, 400, 0xFFFF0000u, 0xFF0000FFu));
    for (int v = 295; v <= 405; ++v) {
        // Raw 400 is the one sample that tells the outputs apart: BGRA still keeps the palette
        // there, the planes already take table 1. At raw 300 both keep the palette.
        const int bgra = v < 300 ? 1 : (v > 400 ? 2 : 0);
        const int planes = v < 300 ? 1 : (v >= 400 ? 2 : 0);
        EXPECT_EQ(probe.BgraSource(v), bgra) << v;
        EXPECT_EQ(probe.PlaneSource(v), planes) << v;
    }
}

TEST(Isotherm, HighLowAndUnknownModes) {
    struct Case {
        int type;
        int (*want)(int v);
    };
    const Case cases[] = {{1, [](int v) { return v > 330 ? 1 : 0; }},
                          {2, [](int v) { return v < 330 ? 1 : 0; }},
                          {0, [](int) { return 0; }},
                          {5, [](int) { return 0; }}};
    for (const auto& c : cases) {
        // The second threshold and colour are set but must not matter: modes 1 and 2 compare with
        // 330 alone, and raw 330 itself keeps the palette in both.
        BandProbe probe(Iso(c.type, 330, 380, 0xFF00FF00u, 0xFF0000FFu));
        for (int v = 295; v <= 405; ++v) {
            EXPECT_EQ(probe.BgraSource(v), c.want(v)) << "type " << c.type << " raw " << v;
            EXPECT_EQ(probe.PlaneSource(v), c.want(v)) << "type " << c.type << " raw " << v;
        }
    }
}
