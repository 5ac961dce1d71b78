// The stretch against the reference model, and its documented edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StretchCompare.h"

using cmp::Ctl;
using cmp::Output;
using cmp::Pair;
using frames::Kind;

namespace {

struct ManualRange {
    int enable, t0, t1;
};
// The first row switches the range off while still passing bounds. The last two rows put t0 above
// t1, so reversed bounds are compared with the reference too, once narrowly (300 to 250) and once
// over a wide span.
const ManualRange kManual[] = {{0, 200, 400}, {1, 200, 400}, {1, -4000, 4000}, {1, 300, 250}, {1, 4000, -4000}};
struct ScaleOffset {
    int scale, offset;
};
// Scale 0 is included on purpose as a degenerate head value. A mapping that divides by the scale
// has to cope with it and still agree with the reference.
const ScaleOffset kScales[] = {{10, 0}, {100, -20}, {1, 0}, {0, 0}, {37, 5}};
// 0.08 and 10.02 are the outermost gains the setter accepts, as ControlDefaultsAndSetters shows,
// so the grid runs the mapping at both limits and at two values between them.
const float kGains[] = {2.0f, 0.08f, 10.02f, 1.3f};
// 0 selects the automatic value, 10 and 50 are the ends of the accepted explicit range, and 23
// lies inside it.
const uint8_t kT2g[] = {0, 10, 50, 23};

// Every combination of mapping, manual range and smoothing over every frame
// kind and scale, three frames each (so smoothing carries over), outputs in turn.
void RunGrid(uint8_t strechType) {
    const auto palette = frames::PaletteColours(5);
    int config = 0;
    for (const auto& man : kManual) {
        for (int smooth = 0; smooth <= 1; ++smooth) {
            for (Kind kind : frames::kAllKinds) {
                for (const auto& so : kScales) {
                    // The counter advances before the skip, so a combination keeps its number
                    // whatever the stride is. Gain, temp2gray, size, seed and output are all
                    // derived from that number, so changing the stride changes which combinations
                    // run but not what a given one contains.
                    if (++config % frames::kGridStride != 0) continue;
                    // A new Pair for each combination keeps smoothing state from leaking between
                    // them. It must stay outside the frame loop, because the three frames have to
                    // share it.
                    Pair p;
                    StrCtl c = Ctl(STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_GAIN | STRCTL_FLAG_TEMP2GRAY |
                                   STRCTL_FLAG_PLATEAU_SMOOTH | STRCTL_FLAG_MAN_ENABLE | STRCTL_FLAG_MAN_TEMP0 |
                                   STRCTL_FLAG_MAN_TEMP1);
                    c.strechType = strechType;
                    c.plateauSmooth = uint8_t(smooth);
                    c.gain = kGains[config % 4];
                    // Dividing by 4 first makes this index move on only after the gain index has
                    // gone round once. For example, config 5 takes gain 1 and temp2gray 1, while
                    // config 6 takes gain 2 and still temp2gray 1.
                    c.temp2gray = kT2g[(config / 4) % 4];
                    c.man_enable = uint8_t(man.enable);
                    c.man_temp0 = int16_t(man.t0);
                    c.man_temp1 = int16_t(man.t1);
                    p.Set(c, config % 2 == 0);
                    // Each seventh combination uses 17 x 5, which is only 85 pixels and odd in
                    // both directions. The others use 64 x 48, or 3072 pixels.
                    const int w = config % 7 == 0 ? 17 : 64;
                    const int h = config % 7 == 0 ? 5 : 48;
                    const FrameHead head = frames::Head(w, h, so.scale, so.offset);
                    for (int f = 0; f < 3; ++f) {
                        // Multiplying by 3 and adding f gives each frame of the grid its own seed.
                        // The base rises through 250, 290 and 330, so the content shifts between
                        // frames and the carried state has something to act on.
                        const auto frame = frames::Make(kind, w, h, uint32_t(config * 3 + f), 250 + 40 * f);
                        const Output out = Output((config + f) % 3);
                        ASSERT_TRUE(cmp::MapBoth(p, frame, head, out, palette))
                            << "type " << int(strechType) << " manual " << man.enable << " " << man.t0 << ".."
                            << man.t1 << " smooth " << smooth << " kind " << frames::Name(kind) << " scale "
                            << so.scale << " offset " << so.offset << " frame " << f;
                    }
                }
            }
        }
    }
}

}  // namespace

struct StretchTypeCase {
    const char* name;
    uint8_t strechType;
};

// The case name becomes the test name suffix through the lambda below, so names must be unique and
// made only of letters, digits and underscores. Type 9 is none of the three named mappings.
class StretchTypes : public ::testing::TestWithParam<StretchTypeCase> {};

TEST_P(StretchTypes, Grid) { RunGrid(GetParam().strechType); }

INSTANTIATE_TEST_SUITE_P(StretchReference, StretchTypes,
                         ::testing::Values(StretchTypeCase{"Phe", StrechType_PHE},
                                           StretchTypeCase{"Linear", StrechType_LINEAR},
                                           StretchTypeCase{"Phe2023", StrechType_PHE2023},
                                           StretchTypeCase{"UnknownTypeMapsAsPhe", 9}),
                         [](const ::testing::TestParamInfo<StretchTypeCase>& i) { return std::string(i.param.name); });

// Frames of type 0 take the fixed shift, whatever the mapping and detail level.
TEST(StretchReference, FixedMapping) {
    const auto palette = frames::PaletteColours(9);
    struct Case {
        int w, h;
        Kind kind;
        int base;
    };
    // The 320 x 321 frames hold 102720 pixels, more than a 16-bit counter can count. The 1 x 1
    // frame is the smallest possible, and the base of 20000 puts a scene above the 16384 boundary.
    const Case cases[] = {{64, 48, Kind::Scene, 250},      {64, 48, Kind::Scene, 20000},
                          {320, 321, Kind::Noise, 16000},  {320, 321, Kind::WideNoise, 0},
                          {8, 8, Kind::Flat, 100},         {1, 1, Kind::AllMax, 0},
                          {64, 48, Kind::HalfExtremes, 0}, {64, 48, Kind::AllMin, 0},
                          // The shift's boundary: the top end just below and exactly at 16384.
                          {64, 48, Kind::Flat, 16383},     {64, 48, Kind::Flat, 16384}};
    int i = 0;
    for (const auto& c : cases) {
        for (Output out : {Output::Gray, Output::Bgra, Output::Yuv}) {
            Pair p;
            StrCtl ctl = Ctl(STRCTL_FLAG_DDE_LEVEL | STRCTL_FLAG_STRECH_TYPE);
            ctl.ddeLevel = 4;
            // This reads i before the seed below increments it. With three outputs per case, Gray
            // runs with type 1, Bgra with type 2 and Yuv with type 3. The mapping is varied only
            // to show that it has no influence on type 0 frames.
            ctl.strechType = uint8_t(1 + i % 3);
            p.Set(ctl, true);
            const auto frame = frames::Make(c.kind, c.w, c.h, uint32_t(++i), c.base);
            ASSERT_TRUE(cmp::MapBoth(p, frame, frames::Head(c.w, c.h, 10, 0, 0), out, palette))
                << c.w << "x" << c.h << " " << frames::Name(c.kind);
        }
    }
}

// Geometry and scale changes re-derive the tail count and grey span but keep
// the smoothing state; the setters' resets apply between frames.
TEST(StretchReference, StateAcrossChanges) {
    const auto palette = frames::PaletteColours(5);
    // One Pair serves all the steps, unlike in the grid. Creating it inside the loop would reset
    // the smoothing state and leave nothing to test.
    Pair p;
    struct Step {
        int w, h, scale;
        uint32_t flags;
        float gain;
        uint8_t t2g, smooth;
    };
    // The order of the rows matters. Rows one and two differ only in scale, and 64 x 48 to 48 x 64
    // changes the shape but keeps 3072 pixels. Gain 20 and temp2gray 9 are outside the accepted
    // ranges, so those steps go on with the earlier settings, while temp2gray 0 returns to
    // automatic just before the 9 is refused.
    const Step steps[] = {{64, 48, 10, 0, 0, 0, 0},
                          {64, 48, 100, 0, 0, 0, 0},
                          {48, 64, 100, STRCTL_FLAG_TEMP2GRAY, 0, 30, 0},
                          {48, 64, 100, STRCTL_FLAG_GAIN, 3.5f, 0, 0},
                          {80, 40, 10, STRCTL_FLAG_GAIN, 20.f, 0, 0},
                          {80, 40, 10, STRCTL_FLAG_PLATEAU_SMOOTH, 0, 0, 1},
                          {80, 40, 1, STRCTL_FLAG_TEMP2GRAY, 0, 0, 0},
                          {80, 40, 1, STRCTL_FLAG_TEMP2GRAY, 0, 9, 0},
                          {300, 200, 10, 0, 0, 0, 0}};
    int f = 0;
    for (const auto& s : steps) {
        StrCtl c = Ctl(s.flags);
        c.gain = s.gain;
        c.temp2gray = s.t2g;
        c.plateauSmooth = s.smooth;
        p.Set(c, false);
        // Two different kinds after each change mean the second frame is mapped with state left by
        // the first. The counter f supplies the seed and rotates the outputs.
        for (Kind kind : {Kind::Scene, Kind::Hot}) {
            const auto frame = frames::Make(kind, s.w, s.h, uint32_t(++f), 300);
            ASSERT_TRUE(cmp::MapBoth(p, frame, frames::Head(s.w, s.h, s.scale), Output(f % 3), palette)) << "step " << f;
        }
    }
}

// ---- edge cases ----------------------------------------------------------

TEST(Stretch, OneValueFrameStatisticsAndGrey85) {
    struct Case {
        int16_t v;
        int lt, ht, mx;
    };
    // For a frame of one value v, the low tail, high tail and maximum are v + 1, v + 2 and v + 3,
    // each held at 32767. So 250 gives 251, 252 and 253, while 32766 gives 32767 three times.
    const Case cases[] = {{250, 251, 252, 253}, {-32768, -32767, -32766, -32765}, {32767, 32767, 32767, 32767},
                          {32766, 32767, 32767, 32767}, {0, 1, 2, 3}};
    for (const auto& c : cases) {
        StrObject* o = strCreate();
        std::vector<int16_t> frame(40 * 30, c.v);
        // The buffer starts at 0, so a pixel the mapping failed to write would not pass as 85.
        std::vector<uint8_t> grey(frame.size(), 0);
        const FrameHead head = frames::Head(40, 30);
        strTemp2Gray(o, frame.data(), &head, grey.data());
        EXPECT_EQ(o->minimum, c.v);
        EXPECT_EQ(o->lowTail, c.lt);
        EXPECT_EQ(o->highTail, c.ht);
        EXPECT_EQ(o->maximum, c.mx);
        EXPECT_EQ(o->mean, c.v);
        // Grey is 85 for each of these values, even for 32767, where minimum, tails and maximum
        // all coincide and the span between them is zero.
        for (uint8_t g : grey) ASSERT_EQ(g, 85) << "value " << c.v;
        strFree(o);
    }
}

TEST(Stretch, LinearManualRange) {
    StrObject* o = strCreate();
    StrCtl c = Ctl(STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_MAN_ENABLE | STRCTL_FLAG_MAN_TEMP0 | STRCTL_FLAG_MAN_TEMP1);
    c.strechType = StrechType_LINEAR;
    c.man_enable = 1;
    c.man_temp0 = 200;
    c.man_temp1 = 400;
    strSetCtl(o, &c);
    // At scale 10 and offset 0 the manual bounds compare directly with raw values. Inside them
    // grey is (raw - 200) * 255 / 200 cut to an integer: 300 gives 127.5, so 127, and 250 gives
    // 63.75, so 63. Values below 200 give 0 and values above 400 give 255.
    const int16_t raw[] = {150, 199, 200, 300, 400, 401, 500, 250};
    const uint8_t want[] = {0, 0, 0, 127, 255, 255, 255, 63};
    // Prefilled with 1, which is not among the expected greys, so an unwritten pixel fails.
    std::vector<uint8_t> grey(8, 1);
    const FrameHead head = frames::Head(8, 1, 10, 0);
    strTemp2Gray(o, raw, &head, grey.data());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(grey[size_t(i)], want[i]) << "raw " << raw[i];
    strFree(o);
}

TEST(Stretch, Phe2023SlopeAtMostTwo) {
    for (Kind kind : frames::kAllKinds) {
        // One object takes all three frames of a kind. Plateau smoothing is on by default, so the
        // limit is also checked on tables built after earlier frames.
        StrObject* o = strCreate();
        StrCtl c = Ctl(STRCTL_FLAG_STRECH_TYPE);
        c.strechType = StrechType_PHE2023;
        strSetCtl(o, &c);
        const FrameHead head = frames::Head(64, 48);
        std::vector<uint8_t> grey(64 * 48);
        for (int f = 0; f < 3; ++f) {
            const auto frame = frames::Make(kind, 64, 48, uint32_t(f + 7));
            strTemp2Gray(o, frame.data(), &head, grey.data());
            // The table is indexed by raw value plus 32768, so the two entries compared belong to
            // v and v - 1. Starting at minimum + 1 keeps both inside the frame's range. v is an
            // int because a maximum of 32767 would make an int16_t counter overflow at the end of
            // the loop.
            for (int v = o->minimum + 1; v <= o->maximum; ++v) {
                ASSERT_LE(o->lut[v + 32768] - o->lut[v + 32767], 2) << frames::Name(kind) << " raw " << v;
            }
        }
        strFree(o);
    }
}

TEST(Stretch, ControlDefaultsAndSetters) {
    StrObject* o = strCreate();
    StrCtl got;
    // Filling with 0xEE first means a byte that strGetCtl leaves unwritten shows up in the memcmp,
    // reserved fields included.
    std::memset(&got, 0xEE, sizeof got);
    strGetCtl(o, &got);
    StrCtl want = Ctl(0);
    want.strechType = 1;
    want.plateauSmooth = 1;
    want.gain = 2.0f;
    want.man_temp0 = 200;
    want.man_temp1 = 400;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

    // flags are ignored when read back, and the level is only set through the X setter.
    StrCtl c = Ctl(STRCTL_FLAG_DDE_LEVEL);
    c.ddeLevel = 5;
    // The plain setter must ignore the level even though its flag is set, so it reads back as 0.
    // The X setter then takes 5, and a later 9 is refused and leaves 5 in place.
    strSetCtl(o, &c);
    strGetCtl(o, &got);
    EXPECT_EQ(got.ddeLevel, 0);
    EXPECT_EQ(got.flags, 0u);
    EXPECT_EQ(strSetCtlX(o, &c), 0);
    strGetCtl(o, &got);
    EXPECT_EQ(got.ddeLevel, 5);
    c.ddeLevel = 9;
    strSetCtlX(o, &c);
    strGetCtl(o, &got);
    EXPECT_EQ(got.ddeLevel, 5);

    struct GainCase {
        float gain;
        bool accepted;
    };
    // Both limits are inclusive. The values 0.079999 and 10.020001 sit just outside them but are
    // still distinct floats, since neighbouring floats near 10 are about a millionth apart. A
    // setter that compares with rounding or tolerance would fail here.
    const GainCase gains[] = {{0.05f, false}, {10.5f, false}, {0.08f, true}, {10.02f, true}, {0.079999f, false},
                              {10.020001f, false}, {5.0f, true}};
    for (const auto& g : gains) {
        strGetCtl(o, &got);
        // Read again on each round, because an accepted gain stays stored for the next one. After
        // 10.02 is taken, refusing 0.079999 must leave 10.02 and not the default 2.0.
        const float before = got.gain;
        c = Ctl(STRCTL_FLAG_GAIN);
        c.gain = g.gain;
        strSetCtl(o, &c);
        strGetCtl(o, &got);
        EXPECT_EQ(got.gain, g.accepted ? g.gain : before) << g.gain;
    }

    // A frame at scale 10 derives the effective value (20 when automatic).
    std::vector<int16_t> flat(40 * 40, 100);
    std::vector<uint8_t> grey(flat.size());
    const FrameHead head = frames::Head(40, 40, 10);
    // The object learns its scale from a frame, so this call has to come before the table. After
    // it, strSetCtl alone is enough to update temp2grayEff, with no further frame.
    strTemp2Gray(o, flat.data(), &head, grey.data());
    struct T2gCase {
        uint8_t value;
        bool accepted;
        int effective;
    };
    // Rows depend on the ones before them. Refusing 255 expects an effective 20 only because the
    // row above went back to automatic. The accepted values are 0 and the range from 10 to 50.
    const T2gCase t2g[] = {{9, false, 20}, {51, false, 20}, {10, true, 10}, {50, true, 50}, {0, true, 20},
                           {255, false, 20}, {33, true, 33}};
    for (const auto& t : t2g) {
        strGetCtl(o, &got);
        const uint8_t before = got.temp2gray;
        c = Ctl(STRCTL_FLAG_TEMP2GRAY);
        c.temp2gray = t.value;
        strSetCtl(o, &c);
        strGetCtl(o, &got);
        EXPECT_EQ(got.temp2gray, t.accepted ? t.value : before) << int(t.value);
        EXPECT_EQ(o->temp2grayEff, t.effective) << int(t.value);
    }

    // Unflagged fields and bits outside the table change nothing.
    strGetCtl(o, &want);
    c = Ctl(0xFFFF0000u | 0x2 | 0x4);
    // Both values differ from what is stored (type 1 and gain 5.0), so applying either without its
    // flag would change the result of the memcmp.
    c.strechType = 3;
    c.gain = 1.0f;
    strSetCtlX(o, &c);
    strGetCtl(o, &got);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

    // Every field together, applied in one call.
    c = Ctl(STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_GAIN | STRCTL_FLAG_TEMP2GRAY | STRCTL_FLAG_PLATEAU_SMOOTH |
            STRCTL_FLAG_DDE_LEVEL | STRCTL_FLAG_COLOR_TEMP | STRCTL_FLAG_MAN_ENABLE | STRCTL_FLAG_MAN_TEMP0 |
            STRCTL_FLAG_MAN_TEMP1);
    c.strechType = 3;
    c.gain = 1.5f;
    c.temp2gray = 40;
    c.plateauSmooth = 0;
    c.ddeLevel = 2;
    c.ct_type = 4;
    c.ct_temp0 = -50;
    c.ct_temp1 = 700;
    c.ct_color0 = 0xFF00FF00u;
    c.ct_color1 = 0xFF0000FFu;
    c.man_enable = 1;
    c.man_temp0 = -300;
    c.man_temp1 = 1200;
    // Junk in the reserved fields must not reach the object. The expected copy is cleared only
    // after the setter has run, together with flags, which reads back as 0.
    std::memset(c.reserved5, 0x5A, sizeof c.reserved5);
    std::memset(c.reserved32, 0x5A, sizeof c.reserved32);
    strSetCtlX(o, &c);
    strGetCtl(o, &got);
    c.flags = 0;
    std::memset(c.reserved5, 0, sizeof c.reserved5);
    std::memset(c.reserved32, 0, sizeof c.reserved32);
    EXPECT_EQ(std::memcmp(&got, &c, sizeof got), 0);
    strFree(o);
}

// A flagged temp2gray equal to the stored one is not taken again, so the
// effective value keeps the scale it was derived for.
TEST(Stretch, SameTemp2GrayDoesNotRecompute) {
    StrObject* o = strCreate();
    std::vector<int16_t> frame(40 * 40, 100);
    std::vector<uint8_t> grey(frame.size());
    FrameHead head = frames::Head(40, 40, 100);
    strTemp2Gray(o, frame.data(), &head, grey.data());
    // The automatic value depends on the scale: 4 at scale 100 here, against 20 at scale 10 in the
    // test above.
    EXPECT_EQ(o->temp2grayEff, 4);
    StrCtl c = Ctl(STRCTL_FLAG_TEMP2GRAY);
    c.temp2gray = 0;
    o->temp2grayEff = 77;  // marks whether anything recomputed it
    strSetCtl(o, &c);
    EXPECT_EQ(o->temp2grayEff, 77);
    // A value that differs from the stored one is taken, which replaces the marker at once. This
    // proves that 77 survived because the value was equal, not because the setter never writes the
    // field.
    c.temp2gray = 10;
    strSetCtl(o, &c);
    EXPECT_EQ(o->temp2grayEff, 10);
    strFree(o);
}

TEST(Stretch, BadArguments) {
    StrObject* o = strCreate();
    std::vector<int16_t> frame(16, 1);
    // The buffer holds 7 throughout, and one check after all the refused Bgra calls shows that
    // none of them wrote to it.
    std::vector<uint32_t> out(16, 7);
    const auto palette = frames::PaletteColours(0);
    FrameHead head = frames::Head(4, 4);
    EXPECT_EQ(strTemp2Bgra(nullptr, frame.data(), &head, out.data(), palette.data()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(strTemp2Bgra(o, nullptr, &head, out.data(), palette.data()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(strTemp2Bgra(o, frame.data(), nullptr, out.data(), palette.data()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(strTemp2Bgra(o, frame.data(), &head, nullptr, palette.data()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(strTemp2Bgra(o, frame.data(), &head, out.data(), nullptr), THALOX_ERR_ARGUMENT);
    FrameHead empty = frames::Head(0, 4);
    EXPECT_EQ(strTemp2Bgra(o, frame.data(), &empty, out.data(), palette.data()), THALOX_ERR_ARGUMENT);
    // 65535 x 65535 is about 4.29 billion pixels, more than a signed 32-bit count can hold. The
    // buffers have only 16 elements, so the refusal has to come before a pixel is touched.
    FrameHead huge = frames::Head(65535, 65535);
    EXPECT_EQ(strTemp2Bgra(o, frame.data(), &huge, out.data(), palette.data()), THALOX_ERR_ARGUMENT);
    for (uint32_t v : out) EXPECT_EQ(v, 7u);
    // This function returns no status, so the test is simply that the call comes back. The null
    // calls to strGetCtl and strFree below work the same way, and the setters answer 0 to null
    // arguments.
    strTemp2Gray(o, frame.data(), &empty, nullptr);
    strGetCtl(nullptr, nullptr);
    EXPECT_EQ(strSetCtl(nullptr, nullptr), 0);
    EXPECT_EQ(strSetCtlX(o, nullptr), 0);
    strFree(nullptr);
    strFree(o);
}

// ---- strHist and strHist2 --------------------------------------------------

namespace {

// The histogram samples as the rule states them, reads above the table's top
// taking the top entry.
std::vector<float> HistReference(const StrObject* o, int n, int16_t lo, int16_t hi) {
    std::vector<float> out(size_t(n), -1.0f);
    // Raw values map to table indexes by adding 32768. The arithmetic is 64-bit and capped at
    // 32767, since lo plus the steps can run past the table: lo 20000 with 1000 steps of 16
    // reaches 36000.
    auto H = [&](int64_t v) { return int64_t(o->hist[std::min<int64_t>(v, 32767) + 32768]); };
    const int64_t step = 16384 / n;
    const float top = float(H(o->maximum));
    // The samples cover n whole steps from lo, not the distance from lo to hi. For n = 100 the
    // step is 163, the remainder 84 is dropped, and the loop ends at lo + 16300 after exactly 100
    // samples.
    for (int64_t k = 0; lo + (k + 1) * step <= lo + 16384 - (16384 % n); ++k)
        out[size_t(k)] = float(H(lo + (k + 1) * step) - H(lo + k * step)) / top;
    // This overwrites the loop's last sample so that it ends at hi, the only place where hi has an
    // effect. With n = 1 the whole result is the difference between hi and lo.
    out[size_t(n - 1)] = float(H(hi) - H(lo + step * (n - 1))) / top;
    return out;
}

}  // namespace

TEST(StretchHist, SamplesTheTable) {
    struct Case {
        int type;  // frame type
        Kind kind;
        int n;
        int16_t lo, hi;
    };
    // The rows include the largest n, 16384, where the step is 1, as well as n = 1, a lo already
    // at the top of the table, and a hi below lo.
    const Case cases[] = {{2, Kind::Scene, 64, 0, 1000},        {2, Kind::Scene, 256, -32768, 32767},
                          {0, Kind::Scene, 100, 0, 600},        {0, Kind::WideNoise, 3, -32768, 32767},
                          {2, Kind::WideNoise, 16384, 32767, 32767}, {2, Kind::AllMax, 7, 32000, 32767},
                          {0, Kind::Noise, 1, 200, 300},        {2, Kind::Hot, 1000, 20000, -5}};
    for (const auto& c : cases) {
        StrObject* o = strCreate();
        const auto frame = frames::Make(c.kind, 64, 48, 3);
        std::vector<uint8_t> grey(frame.size());
        const FrameHead head = frames::Head(64, 48, 10, 0, c.type);
        strTemp2Gray(o, frame.data(), &head, grey.data());
        std::vector<float> got(size_t(c.n), -1.0f);
        strHist(o, got.data(), c.n, c.lo, c.hi);
        const auto want = HistReference(o, c.n, c.lo, c.hi);
        // The comparison is bit for bit, so the reference has to subtract as integers, convert to
        // float and then divide once. Reordering that arithmetic could change the last bit and
        // fail the test.
        ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << frames::Name(c.kind);
        if (c.type == 0) {
            // Cumulative counts: the samples are shares of the frame's pixels.
            EXPECT_EQ(o->hist[o->maximum + 32768], 64 * 48);
        }
        strFree(o);
    }
}

TEST(StretchHist, WritesNothingWhenRefused) {
    StrObject* o = strCreate();
    std::vector<float> out(20000, -3.0f);
    // The entry at the maximum is the divisor of the samples, so without a frame there is nothing
    // valid to divide by and the call must leave the buffer alone.
    strHist(o, out.data(), 10, 0, 100);  // no frame yet: entry at the maximum is 0
    const auto frame = frames::Make(Kind::Scene, 64, 48, 1);
    std::vector<uint8_t> grey(frame.size());
    const FrameHead head = frames::Head(64, 48);
    strTemp2Gray(o, frame.data(), &head, grey.data());
    strHist(o, out.data(), 0, 0, 100);
    // 16384 / 16385 is 0 in integer division, so this n would give steps of no width. It is the
    // first value above the accepted range.
    strHist(o, out.data(), 16385, 0, 100);
    strHist(o, out.data(), -4, 0, 100);
    for (float v : out) ASSERT_EQ(v, -3.0f);
    strFree(o);
}

TEST(StretchHist2, DrawsBars) {
    const float curve[] = {0.0f, 1.0f, 0.5f, 0.26f, -1.0f};
    std::vector<uint8_t> image(5 * 4, 9);
    // Bars stand on the bottom row and are drawn as 0 on a background of 255. Row 0 is the top, so
    // a bar of height 2 in a 4-row image fills rows 2 and 3. Negative samples draw nothing.
    strHist2(curve, 5, image.data(), 5, 4);
    // Column heights: 0, 4, 2, trunc(1.04) = 1, 0.
    const int heights[] = {0, 4, 2, 1, 0};
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(image[size_t(y * 5 + x)], y >= 4 - heights[x] ? 0 : 255) << x << "," << y;

    std::vector<uint8_t> other(5 * 4, 9);
    strHist2(curve, 4, other.data(), 5, 4);  // n differs from the width
    for (uint8_t v : other) EXPECT_EQ(v, 9);

    const float zero[] = {0, 0, 0, 0, 0};
    // An all-zero curve is still drawn, unlike the mismatched width above: the buffer left at 9 by
    // that call must now be 255 everywhere.
    strHist2(zero, 5, other.data(), 5, 4);
    for (uint8_t v : other) EXPECT_EQ(v, 255);
}

// ---- extreme inputs (run under the sanitizers as well) ---------------------

TEST(StretchExtremes, TinyFramesAndExtremeRanges) {
    const auto palette = frames::PaletteColours(3);
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 2}, {2, 1}, {3, 3}, {32, 32}};
    const struct {
        int scale, offset;
    } scales[] = {{100, 0}, {100, -32768}, {65535, 32767}, {1, -32768}, {0, 12345}};
    // Two of the four ranges are reversed, and the last two span the whole int16_t range, whose
    // width of 65535 does not fit in 16 signed bits. The same pairs serve as colour temperature
    // bounds.
    const int16_t bounds[][2] = {{-4000, 4000}, {4000, -4000}, {-32768, 32767}, {32767, -32768}};
    int config = 0;
    for (uint8_t type : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        for (const auto& b : bounds) {
            for (const auto& s : scales) {
                for (const auto& sz : sizes) {
                    ++config;
                    Pair p;
                    StrCtl c = Ctl(STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_DDE_LEVEL | STRCTL_FLAG_COLOR_TEMP |
                                   STRCTL_FLAG_MAN_ENABLE | STRCTL_FLAG_MAN_TEMP0 | STRCTL_FLAG_MAN_TEMP1);
                    c.strechType = type;
                    c.man_enable = 1;
                    c.man_temp0 = b[0];
                    c.man_temp1 = b[1];
                    // The counter cycles through detail levels 0 to 8 here and colour types 0 to 4
                    // below, so these settings also meet frames as small as a single pixel.
                    c.ddeLevel = uint8_t(config % 9);
                    c.ct_type = uint8_t(config % 5);
                    c.ct_temp0 = b[0];
                    c.ct_temp1 = b[1];
                    c.ct_color0 = 0xFFFF8000u;
                    c.ct_color1 = 0xFF0080FFu;
                    p.Set(c, true);
                    const FrameHead head = frames::Head(sz.w, sz.h, s.scale, s.offset);
                    // The four kinds go through the same Pair, so the state swings from a frame at
                    // the top of the range to one at the bottom.
                    for (Kind kind : {Kind::AllMax, Kind::AllMin, Kind::HalfExtremes, Kind::WideNoise}) {
                        const auto frame = frames::Make(kind, sz.w, sz.h, uint32_t(config));
                        ASSERT_TRUE(cmp::MapBoth(p, frame, head, Output(config % 3), palette))
                            << "type " << int(type) << " bounds " << b[0] << ".." << b[1] << " scale " << s.scale
                            << " offset " << s.offset << " size " << sz.w << "x" << sz.h << " " << frames::Name(kind);
                    }
                }
            }
        }
    }
}

TEST(StretchExtremes, LargeFrames) {
    const auto palette = frames::PaletteColours(5);
    struct Case {
        int w, h, level, type;
    };
    // The first frame has 16777216 pixels. The two 1.3 megapixel shapes run at detail level 8 in
    // both orientations, and the last row takes the type 0 path.
    const Case cases[] = {{4096, 4096, 0, 2}, {1280, 1024, 8, 2}, {1024, 1280, 8, 2}, {4096, 2048, 0, 0}};
    for (const auto& c : cases) {
        StrObject* o = strCreate();
        StrCtl ctl = Ctl(STRCTL_FLAG_DDE_LEVEL | STRCTL_FLAG_COLOR_TEMP | STRCTL_FLAG_MAN_ENABLE);
        ctl.ddeLevel = uint8_t(c.level);
        ctl.man_enable = 1;
        ctl.ct_type = ColorTempType_ExMid;
        strSetCtlX(o, &ctl);
        const FrameHead head = frames::Head(c.w, c.h, 100, -20, c.type);
        for (Kind kind : {Kind::Hot, Kind::WideNoise}) {
            const auto frame = frames::Make(kind, c.w, c.h, 11);
            std::vector<uint32_t> out(frame.size(), 0);
            ASSERT_EQ(strTemp2Bgra(o, frame.data(), &head, out.data(), palette.data()), THALOX_OK);
            // No reference runs at these sizes. The output starts at zero, so a nonzero last pixel
            // shows that the mapping reached the end of the frame.
            EXPECT_NE(out[frame.size() - 1], 0u);
        }
        strFree(o);
    }
}
