// The calibration object: a hand-made file and its hand-computed output, random
// files against the slow per-pixel reference with every table of the chain on
// and off, blending over frames, the fix information, broken files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Alg/Cali/Cali.h"
#include "Alg/Filter/FilterUtil.h"
#include "Alg/Cali/Transmittance.h"
#include "Common/Alloc.h"
#include "tests/TestUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"
#include "tests/sdk/Alg/Cali/CaliRef.h"

namespace {

using califix::CaliShape;
using caliref::Table;

using califix::CaliPtr;

// Turns a dump of hex pairs into raw bytes. A space or newline is skipped one at a time between
// pairs, so adjacent string literals may meet with or without a separator. The loop stops when
// fewer than two characters remain, so a lone last digit is dropped.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ' || hex[i] == '\n') {
            ++i;
            continue;
        }
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Two points (20 and 40 degrees ambient, FPA 20,000 and 40,000), two breakpoints, no extra planes.
CaliShape Golden() {
    // The plane vectors run point by point, then breakpoint or segment, then pixel. With two
    // points, two breakpoints and four pixels, brk has 2 x 2 x 4 = 16 entries, while slope and
    // icpt have one segment per point and so 8 entries.
    CaliShape c;
    c.env = {20, 40};
    c.fpa = {20000, 40000};
    c.shell = {21000, 41000};
    c.brk = {-32768, -32768, -32768, -32768, 32767, 32767, 32767, 32767,
             -32768, -32768, -32768, -32768, 32767, 32767, 32767, 32767};
    // Slopes are fixed point at pixel shift 4, so 16 stands for a factor of 1 and 32 for a factor
    // of 2.
    c.slope = {16, 16, 16, 16, 32, 32, 32, 32};
    c.icpt = {0, 10, 20, 30, 100, 101, 102, 103};
    return c;
}

TEST(CaliFile, GoldenLayoutIs320Bytes) {
    std::string hex =
        // header: id, width 2, height 2, G 2, S 2, scale 10, zeroRaw 0, no bad pixels, pixel shift 4, E 0
        "54 58 43 30 31 43 41 4d 30 30 30 31 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 00 00 02 00 02 00 02 02 0a 00 00 00 00 00 04 00 00";
    // The spaces stand for the 77 header bytes left after the 51 written out, but FromHex yields
    // nothing for them. The zero bytes come from the resize to 128 below.
    hex += std::string(77 * 3, ' ');
    std::string expect = FromHex(hex);
    expect.resize(128, '\0');
    // The ambient temperatures are 16-bit and the block is padded to 64 bytes, so the next block
    // starts at offset 128 + 64 = 192.
    std::string env = FromHex("14 00 28 00");  // 20, 40
    env.resize(64, '\0');
    // Little-endian 32-bit values: 20,000 and 40,000, then the shell values 21,000 and 41,000.
    // Padded to 64 bytes, they end at offset 256, where the breakpoint planes start.
    std::string temps = FromHex("20 4e 00 00 40 9c 00 00 08 52 00 00 28 a0 00 00");
    temps.resize(64, '\0');
    const std::string planes = FromHex(
        "00 80 00 80 00 80 00 80 ff 7f ff 7f ff 7f ff 7f 00 80 00 80 00 80 00 80 ff 7f ff 7f ff 7f ff 7f");
    const std::string segs = FromHex(
        "10 00 00 00 10 00 0a 00 10 00 14 00 10 00 1e 00 20 00 64 00 20 00 65 00 20 00 66 00 20 00 67 00");
    // The sizes add up to 128 + 64 + 64 + 32 + 32 = 320. In the segment block slope and intercept
    // alternate per pixel, although CaliShape keeps them in two separate vectors.
    expect += env + temps + planes + segs;
    ASSERT_EQ(expect.size(), 320u);
    EXPECT_EQ(califix::CaliBytes(Golden()), expect);
}

// Runs one object through three temperatures. The same four raw values go in each time, because
// Cali_Execute overwrites the frame and f has to be refilled before every call.
TEST(CaliFile, GoldenOutputByHand) {
    testutil::TempDir dir;
    dir.Write("g.cali", califix::CaliBytes(Golden()));
    CaliPtr p;
    // Unknown FPA temperature: the middle of the points, 30,000; weight 512.
    p.c = Cali_Create(dir.file("g.cali").c_str(), nullptr, nullptr, 100000);
    ASSERT_NE(p.c, nullptr);
    // slope 16 + 8 = 24; intercepts 0 + 50, 10 + 45, 20 + 41, 30 + 36.
    std::vector<int16_t> f = {100, -100, 1000, 32767};
    Cali_Execute(p.c, f.data());
    // Slope 24 at shift 4 is a factor of 1.5: 100 gives 150 + 50 = 200 and -100 gives -150 + 55 =
    // -95. The last pixel gives 49,150 + 66 = 49,216, which does not fit 16 bits and wraps to
    // 49,216 - 65,536 = -16,320. Intercept halves are cut off: 10 + 91 / 2 is 55.
    EXPECT_EQ(f, (std::vector<int16_t>{200, -95, 1561, -16320}));
    // At the second point: slope 32, intercepts 100..103; 32767 x 2 + 103 wraps to 101.
    EXPECT_EQ(Cali_InitEnvWhole(p.c, 40000, 41000), 1);
    f = {100, -100, 1000, 32767};
    Cali_Execute(p.c, f.data());
    EXPECT_EQ(f, (std::vector<int16_t>{300, -99, 2102, 101}));
    // At the first point: the file's first mapping.
    Cali_InitEnvWhole(p.c, 20000, 21000);
    f = {100, -100, 1000, 32767};
    Cali_Execute(p.c, f.data());
    // Factor 1 with intercepts 0 to 30. The last pixel is 32,767 + 30 = 32,797, which wraps to
    // -32,739.
    EXPECT_EQ(f, (std::vector<int16_t>{100, -90, 1020, -32739}));
    // No global table: the fix information leaves the output on the raw scale.
    FixInfoStruct fix{};
    fix.globalEmissivity = 0.5f;
    fix.infraredWindowTrans = 1.0f;
    fix.atmosphericTemperature = 20;
    ASSERT_EQ(Cali_SetFixInfo(p.c, &fix), 0);
    Cali_InitEnvWhole(p.c, 20000, 21000);
    f = {100, -100, 1000, 32767};
    Cali_Execute(p.c, f.data());
    EXPECT_EQ(f, (std::vector<int16_t>{100, -90, 1020, -32739}));
}

// ---- Random files against the reference ------------------------------------------

struct Chain {
    // Switches for the correction stages that follow the file's own table. The test's list of
    // chains initialises them by position, so a new or moved field changes the meaning of those
    // rows.
    bool fix = false, atm = false, window = false, dist = false, custom = false;
};

// Builds the settings for a chain. A stage that is off gets its neutral value: factor 1 for
// emissivity and window, 0 for offsets and distance. The atmosphere temperature, humidity and
// visibility stay the same in all chains.
FixInfoStruct FixOf(const Chain& ch) {
    FixInfoStruct fix{};
    fix.atmosphericTemperature = 23.5f;
    fix.relativeHumidity = 60;
    fix.visibility = 10;
    fix.targetDistance = ch.dist ? 37.0f : 0.0f;
    fix.globalEmissivity = ch.fix ? 0.83f : 1.0f;
    fix.infraredWindowTrans = ch.window ? 0.71f : 1.0f;
    fix.tempOffset = ch.fix ? 1.5f : 0.0f;
    fix.enableAtmFix = ch.atm ? 1 : 0;
    fix.infraredWindowTempOffset = ch.window ? 2.25f : 0.0f;
    return fix;
}

// In these pairs the wanted value comes first and the reading second, so {30, 29} turns a reading
// of 29 degrees into 30. The distance points below use the same order, with one row of points per
// distance.
const califix::Points kCustPoints{{30.0f, 29.0f}, {80.0f, 78.5f}, {150.0f, 151.0f}};
const std::vector<califix::Points> kDistPoints{{{20, 19}, {60, 57}, {120, 115}},
                                               {{20, 18}, {60, 55}, {120, 110}},
                                               {{20, 17}, {60, 53}, {120, 104}}};

// The composite the object should hold at housing temperature h.
Table RefComposite(const CaliShape& c, const Chain& ch, int h, const testutil::TempDir& dir) {
    // Without a global table the later stages are left out too, and the output stays on the raw
    // scale.
    if (c.lutPts.empty()) return caliref::Identity();
    // Offset in whole degrees. The integer division cuts toward zero, so zeroRaw 1005 at scale 10
    // gives -100.
    const int offset = -(c.zeroRaw / int(c.scale));
    const Table file = caliref::FileTable(c);
    // A Table has 65,536 entries and is indexed by a signed 16-bit value. The functions below
    // therefore get a pointer to its middle, data() + 32768, so that index -32768 is the first
    // entry and 32767 the last.
    Table window = caliref::Identity();
    const FixInfoStruct fix = FixOf(ch);
    if (ch.window) {
        FixTrans* t = FixTrans_Create();
        FixTrans_Init(t, c.scale, int16_t(offset));
        // Housing temperatures are in thousandths of a degree. The 2.25 degrees that FixOf sets as
        // window offset are 2250 here, so 26,000 becomes 23,750.
        FixTrans_UpdateLut(t, h - 2250, double(fix.infraredWindowTrans), window.data() + 32768);
        FixTrans_Free(&t);
    }
    // The atmosphere has no table of its own: its transmittance is multiplied into the emissivity,
    // and one table covers both. With both stages off the factor is 1 and the offset 0.
    double e = fix.globalEmissivity;
    if (ch.atm) e *= FixInfo_AtmTrans(&fix);
    const Table fixT = caliref::FixTable(c.scale, offset, e, fix.atmosphericTemperature, fix.tempOffset);
    Table dist = caliref::Identity();
    if (ch.dist) {
        FixDist* d = FixDist_Create();
        // A record that cannot be loaded leaves the table as the identity it was set to above.
        if (FixDist_Init(d, dir.file("dist").c_str(), c.scale, int16_t(offset)) == 0)
            FixDist_UpdateLut(d, 37, dist.data() + 32768);  // beyond the last distance: extrapolated
        FixDist_Free(&d);
    }
    Table custom = caliref::Identity();
    if (ch.custom) {
        CustFileStruct rec;
        // The string returned by CustRecord is a temporary, but it lives until the end of this
        // full expression, so its bytes are still valid while they are copied.
        std::memcpy(&rec, califix::CustRecord(kCustPoints, 3).data(), sizeof rec);
        int n;
        // On failure the table is set back to the identity, since the build may already have
        // written part of it.
        if (CustTable_Build(&rec, c.scale, offset, 5 * c.scale, custom.data() + 32768, &n) != 0)
            custom = caliref::Identity();
    }
    // The stages are listed in the order file, window, emissivity with atmosphere, distance,
    // custom. They do not commute, so this order has to match the one the object uses.
    return caliref::Compose({&file, &window, &fixT, &dist, &custom});
}

std::vector<int16_t> RandomFrame(std::mt19937& rng, int n) {
    std::vector<int16_t> f(static_cast<size_t>(n));
    for (auto& v : f) {
        // About one value in ten is the highest 16-bit value and one in ten the lowest, so that
        // even small frames tend to hit the ends of the breakpoints and tables, which a plain
        // uniform draw would rarely do.
        const int kind = int(rng() % 10);
        v = kind == 0 ? 32767 : kind == 1 ? -32768 : int16_t(std::uniform_int_distribution<int>(-32768, 32767)(rng));
    }
    return f;
}

// For each file and chain, makes an object, loads the optional records, and then compares whole
// frames with the reference at several temperatures. Any difference in a single pixel ends the
// test, with the shape, chain and temperature in the trace.
TEST(CaliExecute, RandomFilesEqualTheReference) {
    struct Case {
        int w, h, g, s, e;
    };
    const Case cases[] = {{1, 1, 2, 2, 0}, {2, 2, 2, 2, 3},  {3, 2, 3, 4, 5},   {7, 5, 4, 8, 0},
                          {16, 9, 2, 5, 4}, {33, 17, 3, 8, 6}, {64, 3, 4, 3, 32}, {5, 40, 2, 6, 2}};
    const Chain chains[] = {{}, {true, false, false, false, false}, {true, true, true, true, true},
                            {false, false, true, false, false}, {false, false, false, true, true}};
    // The fixed seed makes the generator's sequence repeatable. How uniform_int_distribution maps
    // it to numbers is up to the standard library, so another library may test other frames.
    std::mt19937 rng(27);
    int round = 0;
    for (const Case& k : cases) {
        const CaliShape c = caliref::Random(rng, k.w, k.h, k.g, k.s, k.e);
        testutil::TempDir dir;
        dir.Write("a.cali", califix::CaliBytes(c));
        dir.Write("dist", califix::FixDistRecord({10, 20, 30}, kDistPoints, 3));
        dir.Write("cust", califix::CustRecord(kCustPoints, 3));
        for (const Chain& ch : chains) {
            // The counter goes up for skipped rounds too, because round++ is evaluated first.
            // There are five chains, an odd number, so a chain that falls on an odd round for one
            // file falls on an even one for the next. With an even number of chains, some would be
            // skipped for all files.
            if (round++ % 2 && (ch.window || ch.dist)) continue;  // every chain element still runs on some files
            SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " G" << k.g << " S" << k.s << " E" << k.e
                                            << " fix " << ch.fix << ch.atm << " window " << ch.window << " dist "
                                            << ch.dist << " custom " << ch.custom);
            const FixInfoStruct fix = FixOf(ch);
            CaliPtr p;
            p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, &fix, 100000);
            ASSERT_NE(p.c, nullptr);
            // The distance and custom records have to be loaded before Cali_InitEnvWhole below,
            // which puts them into effect for the frames that follow.
            if (ch.dist) {
                ASSERT_EQ(FixDist_Init2(nullptr, dir.file("dist").c_str(), p.c), 0);
            }
            if (ch.custom) {
                ASSERT_EQ(Cust_Load(p.c, dir.file("cust").c_str()), 0);
            }
            // At, between and outside the points.
            std::vector<int> temps;
            // Gives 2G + 1 temperatures: the G points, G - 1 values between neighbours and one
            // beyond each end. The added 7 moves the middle ones off the exact half, so points
            // 20,000 and 40,000 give 30,007.
            for (int g = 0; g < k.g; ++g) temps.push_back(c.fpa[g]);
            for (int g = 0; g + 1 < k.g; ++g) temps.push_back((c.fpa[g] + c.fpa[g + 1]) / 2 + 7);
            temps.push_back(c.fpa[0] - 4321);
            temps.push_back(c.fpa[k.g - 1] + 5555);
            // The housing temperature stays fixed over the loop below, so one reference composite
            // serves all the values of t.
            const int h = 26000;
            const Table comp = RefComposite(c, ch, h, dir);
            for (int t : temps) {
                SCOPED_TRACE(t);
                ASSERT_EQ(Cali_InitEnvWhole(p.c, t, h), 1);
                const std::vector<int16_t> raw = RandomFrame(rng, c.pixels());
                std::vector<int16_t> got = raw;
                Cali_Execute(p.c, got.data());
                ASSERT_EQ(got, caliref::Execute(c, c.fpa, t, comp, raw));
                // The older executors (no chain).
                std::vector<int16_t> old(raw.size()), old2 = raw;
                // These two take the temperature with the call and are compared with MapOld,
                // without the composite, so their expected output is the same whichever chain is
                // on. The first writes to a second buffer and the second works in place, and both
                // have to give the same pixels.
                Cali_Execute201601(p.c, t, raw.data(), old.data());
                Cali_Execute201704(p.c, t, old2.data());
                for (int px = 0; px < c.pixels(); ++px) {
                    ASSERT_EQ(old[px], caliref::MapOld(c, c.fpa, t, px, raw[px])) << px;
                    ASSERT_EQ(old2[px], old[px]) << px;
                }
            }
        }
    }
}

// Checks that a blend spread over frames stays invisible until its last step. The frames must
// equal the old mapping throughout and then switch to the new one at once, with no mixture in
// between.
TEST(CaliExecute, IncrementalBlendEqualsTheWholeRebuild) {
    std::mt19937 rng(5);
    const CaliShape c = caliref::Random(rng, 160, 121, 3, 6, 4);  // 19,360 pixels: 64 steps
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, c.fpa[0]);
    ASSERT_NE(p.c, nullptr);
    const Table comp = RefComposite(c, Chain{}, 0, dir);
    const std::vector<int16_t> raw = RandomFrame(rng, c.pixels());
    // Works on a fresh copy of raw, since Cali_Execute overwrites its frame. Every result thus
    // comes from the same input and differs only through the state of the object.
    auto run = [&] {
        std::vector<int16_t> f = raw;
        Cali_Execute(p.c, f.data());
        return f;
    };
    const int t0 = c.fpa[0];
    EXPECT_EQ(Cali_InitEnv(p.c, t0 + 150, 0), 0);  // within 200: nothing
    EXPECT_EQ(run(), caliref::Execute(c, c.fpa, t0, comp, raw));
    const int t1 = t0 + 250;
    // A move of 250 passes the limit of 200 and starts a blend. Return value 1 means work was
    // started, 2 that a step was done, 0 that there was nothing to do.
    EXPECT_EQ(Cali_InitEnv(p.c, t1, 0), 1);
    // The frame is checked before the step, so the old mapping is seen 64 times, the last time
    // after 63 steps. The 64th call still returns 2 and completes the blend, which the check after
    // the loop sees.
    for (int step = 0; step < 64; ++step) {
        ASSERT_EQ(run(), caliref::Execute(c, c.fpa, t0, comp, raw)) << step;
        ASSERT_EQ(Cali_InitEnv(p.c, t1, 0), 2);
    }
    EXPECT_EQ(run(), caliref::Execute(c, c.fpa, t1, comp, raw));
    EXPECT_EQ(Cali_InitEnv(p.c, t1, 0), 0);
    // A jump of 3,000 or more rebuilds at once.
    EXPECT_EQ(Cali_InitEnv(p.c, t1 + 3000, 0), 1);
    EXPECT_EQ(run(), caliref::Execute(c, c.fpa, t1 + 3000, comp, raw));
    // A rebuild request starts a blend at the same temperature.
    Cali_SetHackFlags(p.c, 1);
    EXPECT_EQ(Cali_InitEnv(p.c, t1 + 3000, 0), 1);
    EXPECT_EQ(Cali_InitEnv(p.c, t1 + 3000, 0), 2);
}

TEST(CaliExecute, StepCountsFollowThePixelCount) {
    struct Case {
        int w, h, steps;
    };
    // The sizes lie close to both limits: 19,200 pixels take 2 steps and 19,320 take 64; 110,592
    // take 64 and 110,880 take 128.
    for (const Case& k : {Case{2, 2, 2}, Case{160, 120, 2}, Case{161, 120, 64}, Case{384, 288, 64},
                          Case{385, 288, 128}}) {
        CaliShape c = Golden();
        c.w = k.w;
        c.h = k.h;
        const size_t p = size_t(c.pixels());
        c.brk.assign(4 * p, 0);
        c.slope.assign(2 * p, 16);
        c.icpt.assign(2 * p, 0);
        // The first point keeps intercept 0 and the second gets 100. With raw value 0 the slope
        // adds nothing, so the output shows the blend weight directly.
        for (size_t i = p; i < 2 * p; ++i) c.icpt[i] = 100;
        testutil::TempDir dir;
        dir.Write("a.cali", califix::CaliBytes(c));
        CaliPtr cp;
        cp.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 20000);
        ASSERT_NE(cp.c, nullptr);
        EXPECT_EQ(cp.c->steps, k.steps);
        ASSERT_EQ(Cali_InitEnv(cp.c, 20250, 0), 1);
        // Counts the steps after the starting call. The loop ends on the first result other than
        // 2, so the call that finds the blend complete is not counted.
        int calls = 0;
        while (Cali_InitEnv(cp.c, 20250, 0) == 2) ++calls;
        EXPECT_EQ(calls, k.steps) << k.w << "x" << k.h;
        std::vector<int16_t> f(p, 0);
        Cali_Execute(cp.c, f.data());
        // The exact value is 100 x 250 / 20,000 = 1.25, cut to 1. The last pixel is tested because
        // it shows that the steps together reach the end of the frame.
        EXPECT_EQ(f[p - 1], 1) << "250 / 20000 of the way to intercept 100";
    }
}

// ---- Fix information ---------------------------------------------------------------

CaliShape Linear() {
    // Output = raw (slope 1 << 4 at shift 4, intercept 0), scale 10, global table the identity.
    CaliShape c = Golden();
    c.icpt.assign(8, 0);
    c.slope.assign(8, 16);
    // Three points make two segments, both with factor 1 and intercept 0. The table slope is 1
    // rather than 16 because the table has a shift of its own, 0 in this file.
    c.lutPts = {-32768, 0, 32767};
    c.lutSlope = {1, 1};
    c.lutIcpt = {0, 0};
    return c;
}

TEST(CaliFix, EmissivityHalfReadsThirtyAsForty) {
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(Linear()));
    FixInfoStruct fix{};
    fix.globalEmissivity = 0.5f;
    fix.infraredWindowTrans = 1.0f;
    fix.atmosphericTemperature = 20;
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    ASSERT_NE(p.c, nullptr);
    std::vector<int16_t> f = {300, 300, 300, 300};
    Cali_Execute(p.c, f.data());
    EXPECT_EQ(f[0], 300);
    ASSERT_EQ(Cali_SetFixInfo(p.c, &fix), 0);
    f = {300, 300, 300, 300};
    Cali_Execute(p.c, f.data());
    EXPECT_EQ(f[0], 300) << "effective from the next Cali_InitEnv";
    // The object is already at 30,000, so the result 1 comes from the new fix information and not
    // from a temperature move. The new table applies from this call on, without waiting for
    // further steps.
    EXPECT_EQ(Cali_InitEnv(p.c, 30000, 30000), 1);
    f = {300, 300, 300, 300};
    Cali_Execute(p.c, f.data());
    // A target at 40 degrees with emissivity 0.5 in surroundings of 20 reads 0.5 x 40 + 0.5 x 20 =
    // 30. The correction turns this round: (30 - 10) / 0.5 = 40, which is 400 at scale 10.
    EXPECT_EQ(f[0], 400);
}

TEST(CaliFix, OutOfRangeValuesChangeNothing) {
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(Linear()));
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    ASSERT_NE(p.c, nullptr);
    // NaN compares false with everything, so a check that merely asks whether a value is too low
    // or too high would let it through. That is why it is tried on several fields.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        // A pointer to member, so that a row of the table can name the field it spoils and one
        // loop can serve them all.
        float FixInfoStruct::*field;
        float value;
    };
    const Case cases[] = {
        {"window 0.48", &FixInfoStruct::infraredWindowTrans, 0.48f},
        {"window 1.02", &FixInfoStruct::infraredWindowTrans, 1.02f},
        {"window NaN", &FixInfoStruct::infraredWindowTrans, nan},
        {"window offset 50.2", &FixInfoStruct::infraredWindowTempOffset, 50.2f},
        {"emissivity 0.08", &FixInfoStruct::globalEmissivity, 0.08f},
        {"emissivity 0", &FixInfoStruct::globalEmissivity, 0.0f},
        {"emissivity -1", &FixInfoStruct::globalEmissivity, -1.0f},
        {"emissivity NaN", &FixInfoStruct::globalEmissivity, nan},
        {"emissivity inf", &FixInfoStruct::globalEmissivity, inf},
        {"offset -50.2", &FixInfoStruct::tempOffset, -50.2f},
        {"offset NaN", &FixInfoStruct::tempOffset, nan},
        {"atmosphere NaN", &FixInfoStruct::atmosphericTemperature, nan},
        {"atmosphere inf", &FixInfoStruct::atmosphericTemperature, inf},
        {"distance NaN", &FixInfoStruct::targetDistance, nan},
    };
    // fixTable points to the middle of its table, so the copy runs from 32,768 entries before it
    // to 32,768 after it and takes in all 65,536.
    const Table before(p.c->fixTable - 32768, p.c->fixTable + 32768);
    for (const Case& k : cases) {
        FixInfoStruct fix{};
        // The other fields are valid but differ from the object's current values. If a bad
        // emissivity were found after the window value had been stored, windowTrans would be 0.8
        // and not 1.0, so a partly applied structure shows up below.
        fix.globalEmissivity = 0.9f;
        fix.infraredWindowTrans = 0.8f;
        fix.*k.field = k.value;
        EXPECT_EQ(Cali_SetFixInfo(p.c, &fix), THALOX_ERR_ARGUMENT) << k.what;
        EXPECT_EQ(Table(p.c->fixTable - 32768, p.c->fixTable + 32768), before) << k.what;
        EXPECT_EQ(p.c->windowTrans, 1.0) << k.what;
        EXPECT_FALSE(p.c->rebuild) << k.what;
    }
    EXPECT_EQ(Cali_SetFixInfo(nullptr, nullptr), THALOX_ERR_ARGUMENT);
    // Huge distances are clamped, never an undefined conversion.
    FixInfoStruct fix{};
    fix.globalEmissivity = 1.0f;
    fix.infraredWindowTrans = 1.0f;
    // In C++ converting a float outside the range of int is undefined, so the value has to be
    // limited before the conversion. The result is the largest 32-bit integer.
    fix.targetDistance = 1e30f;
    EXPECT_EQ(Cali_SetFixInfo(p.c, &fix), 0);
    EXPECT_EQ(p.c->distance, 2147483647);
    // Minus infinity is accepted and becomes 0, whereas NaN was refused above, as it has no
    // nearest valid distance.
    fix.targetDistance = -inf;
    EXPECT_EQ(Cali_SetFixInfo(p.c, &fix), 0);
    EXPECT_EQ(p.c->distance, 0);
}

TEST(CaliFix, CustomPointShiftsTheTable) {
    // One point (100 -> 98 degrees) on scale 10, zeroRaw 0: raw 980 maps to 1,000.
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(Linear()));
    dir.Write("cust", califix::CustRecord({{100.0f, 98.0f}}, 1));
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    ASSERT_NE(p.c, nullptr);
    EXPECT_EQ(Cust_Load(nullptr, dir.file("cust").c_str()), THALOX_ERR_ARGUMENT);
    ASSERT_EQ(Cust_Load(p.c, dir.file("cust").c_str()), 0);
    EXPECT_EQ(Cali_InitEnv(p.c, 30000, 30000), 1);
    std::vector<int16_t> f = {980, 930, 1030, 1000};
    Cali_Execute(p.c, f.data());
    // A single point can give a shift but no slope, so the 20 raw units between 980 and 1,000 are
    // added to all four pixels: 930 becomes 950 and 1,030 becomes 1,050.
    EXPECT_EQ(f, (std::vector<int16_t>{1000, 950, 1050, 1020}));
    // A missing file keeps the copy it had; an invalid record gives the identity.
    dir.Write("bad", califix::CustRecord({{100.0f, 98.0f}}, 17));
    // The count of 17 is not reported here: the load still returns 0. The effect appears after the
    // rebuild, when the earlier shift of 20 is gone and the frame comes out unchanged.
    ASSERT_EQ(Cust_Load(p.c, dir.file("bad").c_str()), 0);
    Cali_InitEnvWhole(p.c, 30000, 30000);
    f = {980, 930, 1030, 1000};
    Cali_Execute(p.c, f.data());
    EXPECT_EQ(f, (std::vector<int16_t>{980, 930, 1030, 1000}));
}

// Target distances outside the record's distances extrapolate its tables, as
// FixDist_UpdateLut does when called directly.
TEST(CaliFix, DistanceExtrapolatesTheTables) {
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(Linear()));
    dir.Write("dist3", califix::FixDistRecord({10, 20, 30}, kDistPoints, 3));
    // At 10 m a reading of 40.0 stays 40.0; at 20 m it becomes 47.0.
    dir.Write("dist2", califix::FixDistRecord({10, 20}, {{{0, 0}, {40, 40}, {100, 100}}, {{0, 0}, {47, 40}, {100, 100}}}, 3));
    EXPECT_EQ(FixDist_Init2(nullptr, dir.file("dist3").c_str(), nullptr), THALOX_ERR_ARGUMENT);
    struct Case {
        float distance;
        int16_t reads;  // the pixel of 40.0 with the two-distance record
    };
    // Between 10 m and 20 m the pixel goes from 400 to 470, which is 7 per metre, and the same
    // line is carried on outside: 400 - 5 x 7 = 365 at 5 m and 400 + 490 x 7 = 3,830 at 500 m.
    const Case cases[] = {{5, 365}, {10, 400}, {15, 435}, {20, 470}, {25, 505}, {0, 330}, {500, 3830}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        FixInfoStruct fix{};
        fix.globalEmissivity = 1.0f;
        fix.infraredWindowTrans = 1.0f;
        fix.targetDistance = k.distance;
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, &fix, 30000);
        ASSERT_NE(p.c, nullptr);
        // The order matters: the object keeps the record loaded last, and the pixel check after
        // this loop expects the one with two distances.
        for (const char* record : {"dist3", "dist2"}) {
            ASSERT_EQ(FixDist_Init2(nullptr, dir.file(record).c_str(), p.c), 0);
            Cali_InitEnvWhole(p.c, 30000, 30000);
            Table expect(65536);
            FixDist* d = FixDist_Create();
            // Scale 10 and offset 0 are those of the file made by Linear, so this directly built
            // table can be compared entry by entry with the object's.
            ASSERT_EQ(FixDist_Init(d, dir.file(record).c_str(), 10, 0), 0);
            FixDist_UpdateLut(d, int(k.distance), expect.data() + 32768);
            FixDist_Free(&d);
            EXPECT_EQ(Table(p.c->distTable - 32768, p.c->distTable + 32768), expect) << record;
        }
        std::vector<int16_t> f = {400, 400, 400, 400};
        Cali_Execute(p.c, f.data());
        EXPECT_EQ(f[0], k.reads);
    }
}

// ---- Files: bad pixels, ".com", broken files ---------------------------------------

TEST(CaliFile, OwnBadPixelsAndComFiles) {
    CaliShape c = Linear();
    c.w = 3;
    c.h = 3;
    c.brk.assign(4 * 9, 0);
    c.slope.assign(2 * 9, 16);
    c.icpt.assign(2 * 9, 0);
    // A record is the pixel, the number of neighbours, and then the neighbours. Pixel 4 takes the
    // mean of pixels 1 and 7.
    c.bad = {{4, 2, 1, 7}};  // the centre from above and below
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    ComHeader h{};
    std::memcpy(h.cameraId, c.id.data(), c.id.size());
    h.width = 3;
    h.height = 3;
    // Replaces pixel 0 by its neighbour 1. It differs from the file's own record, so the output
    // tells which of the two tables was used.
    const ComRecord rec{0, 1, {1}};
    ASSERT_EQ(Com_WriteComFile(dir.file("own.com").c_str(), h, &rec, 1), 0);
    ComHeader other = h;
    other.cameraId[0] = 'Z';
    ASSERT_EQ(Com_WriteComFile(dir.file("other.com").c_str(), other, &rec, 1), 0);
    const ComRecord none{0, 0, {}};
    ASSERT_EQ(Com_WriteComFile(dir.file("zero.com").c_str(), h, &none, 1), 0);
    ASSERT_EQ(Com_WriteComFile(dir.file("empty.com").c_str(), h, nullptr, 0), 0);
    const std::vector<int16_t> raw = {1, 2, 3, 4, 50, 6, 7, 8, 9};
    // Loads the file with the given table and returns the repaired frame. It uses EXPECT and a
    // null test because the ASSERT macros return without a value and cannot stand in a lambda that
    // returns one.
    auto comOf = [&](const char* com) {
        CaliPtr p;
        p.c = Cali_Create(dir.file("a.cali").c_str(), com ? dir.file(com).c_str() : nullptr, nullptr, 30000);
        EXPECT_NE(p.c, nullptr);
        std::vector<int16_t> f = raw;
        if (p.c) {
            EXPECT_EQ(Cali_Com(p.c, f.data()), 0);
        }
        return f;
    };
    std::vector<int16_t> own = raw;
    own[4] = (2 + 8) / 2;
    EXPECT_EQ(comOf(nullptr), own);
    EXPECT_EQ(comOf("other.com"), own) << "another camera's table is ignored";
    EXPECT_EQ(comOf("missing.com"), own);
    EXPECT_EQ(comOf("zero.com"), own) << "a record with no neighbours makes the file invalid";
    EXPECT_EQ(comOf("empty.com"), raw) << "an empty table replaces the file's own records";
    // Pixel 4 keeps its 50: a valid table takes the place of the file's own records and is not
    // added to them.
    std::vector<int16_t> loaded = raw;
    loaded[0] = 2;
    EXPECT_EQ(comOf("own.com"), loaded);
}

struct Broken {
    const char* what;
    // A plain function pointer is enough, since a lambda without captures converts to it.
    void (*edit)(CaliShape&, std::string&);
};

TEST(CaliFile, BrokenFilesAreRefused) {
    // The edits poke bytes at fixed offsets: width at 36, height at 38, point count at 40,
    // breakpoint count at 41, scale at 42, bad-pixel count at 46, the shifts at 48 and 50, and the
    // FPA values from 192. The last case copies the first FPA value over the second, so the two
    // are equal and no longer rise.
    const Broken cases[] = {
        {"one byte short", [](CaliShape&, std::string& b) { b.pop_back(); }},
        {"header only", [](CaliShape&, std::string& b) { b.resize(128); }},
        {"short header", [](CaliShape&, std::string& b) { b.resize(100); }},
        {"empty", [](CaliShape&, std::string& b) { b.clear(); }},
        {"width 0", [](CaliShape&, std::string& b) { b[36] = b[37] = 0; }},
        {"height 0", [](CaliShape&, std::string& b) { b[38] = b[39] = 0; }},
        {"huge size", [](CaliShape&, std::string& b) { b[36] = b[37] = b[38] = b[39] = char(0xff); }},
        {"huge counts", [](CaliShape&, std::string& b) { b[40] = b[41] = char(0xff); }},
        {"one point", [](CaliShape&, std::string& b) { b[40] = 1; }},
        {"one breakpoint", [](CaliShape&, std::string& b) { b[41] = 1; }},
        {"scale 0", [](CaliShape&, std::string& b) { b[42] = b[43] = 0; }},
        {"pixel shift 32", [](CaliShape&, std::string& b) { b[48] = 32; }},
        {"lut shift 200", [](CaliShape&, std::string& b) { b[50] = char(200); }},
        {"huge bad count", [](CaliShape&, std::string& b) { b[46] = b[47] = char(0xff); }},
        {"FPA falling", [](CaliShape&, std::string& b) { std::memcpy(&b[196], &b[192], 4); }},
    };
    for (const Broken& k : cases) {
        CaliShape c = Golden();
        std::string b = califix::CaliBytes(c);
        k.edit(c, b);
        testutil::TempDir dir;
        dir.Write("a.cali", b);
        Cali* p = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
        EXPECT_EQ(p, nullptr) << k.what;
        Cali_Free(&p);
        // Files shorter than the 128-byte header fail with a different code, so they are left out
        // here. The equal FPA values pass Cali_CheckFile although Cali_Create refuses them: a
        // result of 0 does not promise that the file will load.
        if (b.size() >= 128) {
            EXPECT_EQ(Cali_CheckFile(dir.file("a.cali").c_str(), "TXC01CAM0001"),
                      std::string(k.what) == "FPA falling" ? 0 : THALOX_ERR_DATA)
                << k.what;
        }
        EXPECT_EQ(testutil::FilesIn(dir.path()).size(), 1u) << "nothing written";
    }
    // Bad-pixel records: pixel, count and neighbours inside the frame.
    const std::vector<std::vector<uint32_t>> records = {{4, 1, 3}, {0, 0}, {0, 9, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 4}};
    // The frame has pixels 0 to 3. The records name pixel 4, give no neighbours, give nine, and
    // name neighbour 4. One such record is enough to make the load fail.
    for (size_t i = 0; i < records.size(); ++i) {
        CaliShape c = Golden();
        c.bad = {records[i]};
        testutil::TempDir dir;
        dir.Write("a.cali", califix::CaliBytes(c));
        Cali* p = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
        EXPECT_EQ(p, nullptr) << i;
        Cali_Free(&p);
    }
}

TEST(CaliFile, CheckFile) {
    testutil::TempDir dir;
    std::string b = califix::CaliBytes(Golden());
    dir.Write("a.cali", b);
    const std::string f = dir.file("a.cali");
    EXPECT_EQ(Cali_CheckFile(f.c_str(), "TXC01CAM0001"), 0);
    EXPECT_EQ(Cali_CheckFile(f.c_str(), "ZZZZZCAM0001"), 0) << "the first five characters name the model line";
    // From the sixth character on the ids must agree: CAM0002 differs from CAM0001, while the
    // ZZZZZ above was skipped.
    EXPECT_EQ(Cali_CheckFile(f.c_str(), "TXC01CAM0002"), THALOX_ERR_DATA);
    EXPECT_EQ(Cali_CheckFile(f.c_str(), "TX"), THALOX_ERR_DATA) << "a short id never reads past its end";
    EXPECT_EQ(Cali_CheckFile(f.c_str(), ""), THALOX_ERR_DATA);
    EXPECT_EQ(Cali_CheckFile(dir.file("none").c_str(), "TXC01CAM0001"), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(Cali_CheckFile(nullptr, "x"), THALOX_ERR_ARGUMENT);
    // One byte less than the header gives its own error code, apart from a file that cannot be
    // opened or has bad contents.
    dir.Write("s.cali", b.substr(0, 127));
    EXPECT_EQ(Cali_CheckFile(dir.file("s.cali").c_str(), "TXC01CAM0001"), THALOX_ERR_SHORT_READ);
    CaliShape shortId = Golden();
    shortId.id = "TX";
    dir.Write("short.cali", califix::CaliBytes(shortId));
    EXPECT_EQ(Cali_CheckFile(dir.file("short.cali").c_str(), "AB"), 0) << "two short ids have equal (empty) tails";
    EXPECT_EQ(Cali_CheckFile(dir.file("short.cali").c_str(), "TXC01CAM0001"), THALOX_ERR_DATA);
}

// Raises the allocation budget from 0 until creation succeeds, so that the failure moves through
// the allocations one after another. Until then the call has to return null without crashing.
TEST(CaliFile, EveryAllocationFailureIsClean) {
    std::mt19937 rng(3);
    CaliShape c = caliref::Random(rng, 4, 3, 3, 4, 3);
    c.nst.assign(size_t(c.g) * c.pixels(), 5);
    c.bad = {{0, 1, 1}};
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    dir.Write("a.bad", std::string(44, '\0'));
    const std::string caliPath = dir.file("a.cali");
    bool made = false;
    for (long budget = 0; budget < 40 && !made; ++budget) {
        Sdk_SetAllocBudget(budget);
        Cali* p = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        // Lifts the limit before anything else runs, so that it does not reach the code after it
        // or later tests.
        Sdk_SetAllocBudget(-1);
        made = p != nullptr;
        Cali_Free(&p);
    }
    // Fails if 40 budgets were not enough. Code that needs more allocations than that has to raise
    // the bound in both loops.
    EXPECT_TRUE(made);
    // The same search for Cali_CreateX, with a 2x1 crop of the 4x3 file.
    made = false;
    const CaliCreateXParams x = califix::CropParams(caliPath, nullptr, 4, 3, 2, 1);
    for (long budget = 0; budget < 40 && !made; ++budget) {
        Sdk_SetAllocBudget(budget);
        Cali* p = Cali_CreateX(&x);
        Sdk_SetAllocBudget(-1);
        made = p != nullptr;
        Cali_Free(&p);
    }
    EXPECT_TRUE(made);
}

// ---- Cropping ---------------------------------------------------------------------------

TEST(CaliCreateX, CropEqualsTheWindowOfTheFullFile) {
    std::mt19937 rng(11);
    const CaliShape c = caliref::Random(rng, 9, 7, 3, 5, 4);
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    const std::string caliPath = dir.file("a.cali");
    struct Case {
        int cw, ch;
        bool useShell;
    };
    for (const Case& k : {Case{9, 7, false}, Case{5, 3, false}, Case{1, 1, true}, Case{8, 7, true}, Case{9, 2, false}}) {
        SCOPED_TRACE(testing::Message() << k.cw << "x" << k.ch << " shell " << k.useShell);
        CaliCreateXParams x = califix::CropParams(caliPath, nullptr, 9, 7, k.cw, k.ch);
        x.useShell = k.useShell;
        CaliPtr p;
        p.c = Cali_CreateX(&x);
        ASSERT_NE(p.c, nullptr);
        // The flag chooses which row of temperatures the object interpolates over, so the test
        // temperature and the reference have to use the same row.
        const std::vector<int32_t>& pts = k.useShell ? c.shell : c.fpa;
        const int t = (pts[0] + pts[2]) / 2 + 17;
        Cali_InitEnvWhole(p.c, t, 0);
        const Table comp = RefComposite(c, Chain{}, 0, dir);
        const std::vector<int16_t> full = RandomFrame(rng, c.pixels());
        // The crop is centred and an odd remainder is cut off: width 8 of 9 starts at column 0,
        // width 5 at column 2. For the 5x3 crop the first window pixel is 2 x 9 + 2 = 20 in the
        // full frame.
        const int x0 = (9 - k.cw) / 2, y0 = (7 - k.ch) / 2;
        std::vector<int16_t> win, expect;
        for (int y = 0; y < k.ch; ++y)
            for (int xx = 0; xx < k.cw; ++xx) {
                const int px = (y0 + y) * 9 + x0 + xx;
                win.push_back(full[px]);
                // The reference uses the pixel's number in the full frame, while the object sees a
                // small frame that starts at 0. The composite is indexed with 32768 added, since
                // mapped values can be negative.
                expect.push_back(comp[caliref::Map(c, pts, t, px, full[px]) + 32768]);
            }
        Cali_Execute(p.c, win.data());
        EXPECT_EQ(win, expect);
    }
    // The crop must lie within the size on each axis.
    for (const Case& k : {Case{0, 7, false}, Case{9, 0, false}, Case{10, 1, false}, Case{1, 8, false}}) {
        const CaliCreateXParams x = califix::CropParams(caliPath, nullptr, 9, 7, k.cw, k.ch);
        Cali* p = Cali_CreateX(&x);
        EXPECT_EQ(p, nullptr) << k.cw << "x" << k.ch;
        Cali_Free(&p);
    }
    const CaliCreateXParams x = califix::CropParams(caliPath, nullptr, 8, 7, 8, 7);
    EXPECT_EQ(Cali_CreateX(&x), nullptr) << "size other than the file's";
    EXPECT_EQ(Cali_CreateX(nullptr), nullptr);
}

TEST(CaliCreateX, BadPixelsMoveIntoTheWindow) {
    CaliShape c = Linear();
    c.w = 6;
    c.h = 4;
    c.brk.assign(4 * 24, 0);
    c.slope.assign(2 * 24, 16);
    c.icpt.assign(2 * 24, 0);
    // Pixel 8 in a frame 6 wide is x = 2, y = 1. The 4x2 window covers columns 1 to 4 and rows 1
    // to 2.
    c.bad = {{8, 1, 9}, {0, 1, 1}};  // (2,1) inside the 4x2 window, (0,0) outside
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    dir.Write("a.bad", califix::BadListBytes(6, 4, {4, 2, 5, 3}));  // (4,2) inside, (5,3) outside
    // The parameters hold plain character pointers, so these strings have to live as long as the
    // structure is used. The file behind badPath2 is rewritten later while the pointer stays the
    // same.
    const std::string caliPath = dir.file("a.cali"), badPath = dir.file("a.bad"), badPath2 = dir.file("b.bad");
    CaliCreateXParams x = califix::CropParams(caliPath, badPath.c_str(), 6, 4, 4, 2, 30000);
    CaliPtr p;
    p.c = Cali_CreateX(&x);
    ASSERT_NE(p.c, nullptr);
    // Window origin (1,1): (2,1) -> (1,0), (4,2) -> (3,1).
    const ComPointStruct moved[2] = {{1, 0}, {3, 1}};
    ComRecord* expect = nullptr;
    // Com_BuildTable finds the neighbours within the 4x2 window, so the match below means that
    // neighbours, too, are given in window coordinates and not copied from the file's record.
    const int n = Com_BuildTable(moved, 2, 4, 2, &expect);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(p.c->comCount, 2);
    EXPECT_EQ(std::memcmp(p.c->com, expect, 2 * sizeof(ComRecord)), 0);
    Sdk_Free(expect);
    // A list with a point outside the frame is not used.
    dir.Write("b.bad", califix::BadListBytes(6, 4, {4, 2, 6, 0}));
    // One bad point rejects the whole list: column 6 does not exist in a frame 6 wide, and the
    // valid point (4,2) is dropped with it. The count of 1 is the file's own pixel.
    x.badPath = badPath2.c_str();
    CaliPtr q;
    q.c = Cali_CreateX(&x);
    ASSERT_NE(q.c, nullptr);
    EXPECT_EQ(q.c->comCount, 1);
    // A list of no points (44 bytes) brings nothing: the file's pixel alone.
    dir.Write("b.bad", califix::BadListBytes(6, 4, {}));
    CaliPtr e;
    e.c = Cali_CreateX(&x);
    ASSERT_NE(e.c, nullptr);
    EXPECT_EQ(e.c->comCount, 1);
}

// ---- Com_Process -----------------------------------------------------------------------

TEST(ComProcess, MergesTheListWithTheFilesOwnPixels) {
    CaliShape c = Linear();
    c.w = 5;
    c.h = 4;
    c.brk.assign(4 * 20, 0);
    c.slope.assign(2 * 20, 16);
    c.icpt.assign(2 * 20, 0);
    c.bad = {{6, 1, 7}};  // (1,1)
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    // Writes a bad-pixel list and returns its path: a 44-byte header with the id at 0, width at
    // 32, height at 36 and the number of points at 40, then x and y as 16-bit pairs. The size of
    // pts is halved because two numbers make a point.
    auto badFile = [&](const char* name, const std::string& id, int w, int h, std::vector<uint16_t> pts) {
        std::string b(44, '\0');
        std::memcpy(&b[0], id.data(), id.size());
        int32_t v = w;
        std::memcpy(&b[32], &v, 4);
        v = h;
        std::memcpy(&b[36], &v, 4);
        v = int32_t(pts.size() / 2);
        std::memcpy(&b[40], &v, 4);
        b.append(reinterpret_cast<const char*>(pts.data()), pts.size() * 2);
        dir.Write(name, b);
        return dir.file(name);
    };
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    ASSERT_NE(p.c, nullptr);
    const std::string com = dir.file("a.com");
    EXPECT_EQ(Com_Process(nullptr, badFile("l", c.id, 5, 4, {3, 2}).c_str(), com.c_str()), -1);
    EXPECT_EQ(Com_Process(p.c, dir.file("missing").c_str(), com.c_str()), -2);
    EXPECT_EQ(Com_Process(p.c, badFile("o", "TXC01CAM0002", 5, 4, {3, 2}).c_str(), com.c_str()), -1);
    EXPECT_EQ(Com_Process(p.c, badFile("s", c.id, 4, 4, {3, 2}).c_str(), com.c_str()), -1);
    // The list holds just (1,1), which the calibration file already marks as bad, so the call
    // succeeds with nothing to write.
    EXPECT_EQ(Com_Process(p.c, badFile("k", c.id, 5, 4, {1, 1}).c_str(), com.c_str()), 0);
    // The five files are a.cali and the lists l, o, s and k. The count would be six if a.com had
    // been created.
    EXPECT_EQ(testutil::FilesIn(dir.path()).size(), 5u) << "nothing new: nothing written";
    ASSERT_EQ(Com_Process(p.c, badFile("n", c.id, 5, 4, {3, 2, 1, 1}).c_str(), com.c_str()), 0);
    ComHeader h;
    ComRecord* records = nullptr;
    int count = 0;
    ASSERT_EQ(Com_ReadComFile(com.c_str(), &h, &records, &count), 0);
    const ComPointStruct merged[3] = {{1, 1}, {3, 2}, {1, 1}};
    ComRecord* expect = nullptr;
    // Three points go in and two records come out, because (1,1) appears both in the file and in
    // the list.
    ASSERT_EQ(Com_BuildTable(merged, 3, 5, 4, &expect), 2);
    ASSERT_EQ(count, 2);
    // Compares whole records, with any neighbour slots beyond the count included, so these have to
    // be filled the same way on both sides.
    EXPECT_EQ(std::memcmp(records, expect, 2 * sizeof(ComRecord)), 0);
    EXPECT_EQ(h.width, 5);
    EXPECT_STREQ(h.cameraId, c.id.c_str());
    // Both arrays were handed over to the caller, who gives them back with Sdk_Free.
    Sdk_Free(records);
    Sdk_Free(expect);
    EXPECT_EQ(Com_Process(p.c, dir.file("n").c_str(), dir.file("no/such/dir.com").c_str()), -7);
    // Every pixel listed: one has no good neighbour, a record no reader takes; nothing is written.
    std::vector<uint16_t> all;
    for (uint16_t y = 0; y < 4; ++y)
        for (uint16_t x = 0; x < 5; ++x) all.insert(all.end(), {x, y});
    ComRecord* kept = nullptr;
    ASSERT_EQ(Com_ReadComFile(com.c_str(), &h, &kept, &count), 0);
    EXPECT_EQ(Com_Process(p.c, badFile("all", c.id, 5, 4, all).c_str(), com.c_str()), -5);
    ASSERT_EQ(Com_ReadComFile(com.c_str(), &h, &records, &count), 0);
    ASSERT_EQ(count, 2) << "the old table stays";
    EXPECT_EQ(std::memcmp(records, kept, 2 * sizeof(ComRecord)), 0);
    Sdk_Free(records);
    Sdk_Free(kept);
    // An object that loaded the ".com" file removes it when the list brings nothing new.
    CaliPtr q;
    q.c = Cali_Create(dir.file("a.cali").c_str(), com.c_str(), nullptr, 30000);
    ASSERT_NE(q.c, nullptr);
    // Two records instead of the file's single one show that the table was really loaded, which is
    // the condition for the removal tested next.
    ASSERT_EQ(q.c->comCount, 2);
    EXPECT_EQ(Com_Process(q.c, dir.file("k").c_str(), com.c_str()), 0);
    EXPECT_NE(access(com.c_str(), F_OK), 0);
}

}  // namespace
