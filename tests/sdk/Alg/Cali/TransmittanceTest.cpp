// The transmittance object's tables and window correction, the transmittance of a
// blackbody seen through a window, and the atmospheric transmittance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Alg/Cali/Transmittance.h"

namespace {

// A few anchors of the radiance table, (k, R[k]).
const int kAnchors[][2] = {{0, 1000}, {1, 1235}, {24, 18576}, {25, 19876}, {100, 192175}, {136, 298789},
                           {200, 500180}, {273, 738236}, {274, 741532}};

// Table point k in milli-degrees: the points start at -50 degrees and lie 8.192 degrees apart, so
// k = 1 is -41808 and the last point, k = 274, is 2194608.
int AnchorTemp(int k) { return -50000 + 8192 * k; }

// All tests of the suite share one object, so the scale and offset set by FixTrans_Init in one
// test stay in force for the next. A test that depends on them has to call FixTrans_Init itself.
class Trans : public testing::Test {
protected:
    static void SetUpTestSuite() { obj_ = FixTrans_Create(); }
    static void TearDownTestSuite() { FixTrans_Free(&obj_); }
    static FixTrans* obj_;
};
FixTrans* Trans::obj_ = nullptr;

TEST_F(Trans, RadianceTablesAtTheAnchors) {
    ASSERT_NE(obj_, nullptr);
    for (const auto& a : kAnchors) {
        EXPECT_EQ(FixTrans_TableRadiance(obj_, AnchorTemp(a[0])), a[1]) << a[0];
        EXPECT_EQ(FixTrans_TableTemp(obj_, a[1]), AnchorTemp(a[0])) << a[0];
        // The table lookups take milli-degrees and the object; this function takes degrees and
        // needs no object, hence the division by 1000.
        EXPECT_EQ(FixTrans_Radiance(AnchorTemp(a[0]) / 1000.0), a[1]) << a[0];
    }
    EXPECT_EQ(FixTrans_Radiance(-41.808), 1235);
    // Between points and beyond the ends.
    EXPECT_EQ(FixTrans_TableRadiance(obj_, -45904), 1000 + 235 * 4096 / 8192);
    // 1117 lies 117 into the first interval, which is 235 wide. 8192 * 117 / 235 truncates to
    // 4078, giving -45922. The way back from -45904 is therefore not exact: one radiance unit
    // covers about 35 milli-degrees here.
    EXPECT_EQ(FixTrans_TableTemp(obj_, 1117), -50000 + 8192 * 117 / 235);
    // Outside -50000 to 2194608 the lookups hold the end values, unlike FixTrans_Radiance further
    // down.
    EXPECT_EQ(FixTrans_TableRadiance(obj_, -50001), 1000);
    EXPECT_EQ(FixTrans_TableRadiance(obj_, -4194304), 1000);
    EXPECT_EQ(FixTrans_TableRadiance(obj_, 2194608), 741532);
    EXPECT_EQ(FixTrans_TableRadiance(obj_, 4194303), 741532);
    EXPECT_EQ(FixTrans_TableTemp(obj_, 999), -50000);
    EXPECT_EQ(FixTrans_TableTemp(obj_, 800000), 2194608);
    // Extrapolated beyond the ends by the first and last intervals.
    EXPECT_EQ(FixTrans_Radiance(-58.192), 1000 - 235);
    // 2202.8 is one whole interval above the last point, so the radiance grows by the last step
    // once more: 741532 + 3296 = 744828.
    EXPECT_EQ(FixTrans_Radiance(2202.8), 741532 + (741532 - 738236));
    int32_t last = 0;
    // The sweep starts below the first point and ends above the last. Integer interpolation must
    // not make the radiance fall anywhere, neither inside an interval nor where two meet.
    for (int m = -60000; m < 2200000; m += 7) {
        const int32_t l = FixTrans_TableRadiance(obj_, m);
        ASSERT_GE(l, last) << m;
        last = l;
    }
}

TEST_F(Trans, CalcTransEdgeCases) {
    // The arguments are true, measured and ambient temperature. Measuring the true temperature
    // means nothing was lost; measuring the ambient one means nothing came through.
    EXPECT_EQ(FixTrans_CalcTrans(40, 40, 20), 1.0);
    EXPECT_EQ(FixTrans_CalcTrans(40, 20, 20), 0.0);
    const double half = (FixTrans_Radiance(40) + FixTrans_Radiance(20)) / 2;
    double measured = 20;
    // Keeps the last milli-degree whose radiance does not exceed the midpoint. This relies on the
    // radiance never falling as the temperature rises.
    for (int m = 20000; m <= 40000; ++m)
        if (FixTrans_Radiance(m / 1000.0) <= half) measured = m / 1000.0;
    EXPECT_NEAR(FixTrans_CalcTrans(40, measured, 20), 0.5, 1e-3);
    // With target and ambient equal, any transmittance would give the same reading. The result is
    // then not finite instead of a plausible number, so a caller has to test for it.
    EXPECT_FALSE(std::isfinite(FixTrans_CalcTrans(20, 30, 20)));
    EXPECT_FALSE(std::isfinite(FixTrans_CalcTrans(NAN, 30, 20)));
}

// The temperature (degrees) whose radiance is closest below l, by bisection over milli-degrees.
double TempOfRadiance(double l) {
    // The search covers exactly the table's range. A radiance below it gives -50 degrees, one
    // above it 2194.607.
    int lo = -50000, hi = 2194608;
    // For l inside the range, lo keeps a radiance of at most l and hi one above l; the loop ends
    // when they are neighbours.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (FixTrans_Radiance(mid / 1000.0) <= l ? lo : hi) = mid;
    }
    return lo / 1000.0;
}

TEST_F(Trans, CalcTransGivesBackTheTransmittanceOfABlackbodyTriple) {
    struct Case {
        double trueTemp, ambient, trans;
    };
    // The -20 degree target is colder than its surroundings, so the window raises its reading
    // instead of lowering it.
    const Case cases[] = {{100, 20, 0.9}, {100, 20, 0.5}, {300, 25, 0.7}, {60, 0, 0.3},
                          {1000, 30, 0.95}, {-20, 25, 0.8}, {40, 20, 0.6}};
    for (const Case& c : cases) {
        // What arrives is a mix of radiances, not of temperatures: the target's share passes the
        // window and the rest comes from the ambient. CalcTrans has to solve this for the share.
        const double l = c.trans * FixTrans_Radiance(c.trueTemp) + (1 - c.trans) * FixTrans_Radiance(c.ambient);
        const double got = FixTrans_CalcTrans(c.trueTemp, TempOfRadiance(l), c.ambient);
        EXPECT_NEAR(got, c.trans, c.trans * 0.005) << c.trueTemp << " " << c.ambient << " " << c.trans;
    }
}

TEST_F(Trans, RawTables) {
    ASSERT_EQ(FixTrans_Init(obj_, 10, 0), THALOX_OK);
    EXPECT_EQ(FixTrans_RawToTemp(obj_, 250), 25000);
    // Scale 10 means a tenth of a degree per raw step, so -7 is -0.7 degrees.
    EXPECT_EQ(FixTrans_RawToTemp(obj_, -7), -700);
    EXPECT_EQ(FixTrans_TempToRaw(obj_, 25000), 250);
    // -709 is -7.09 raw steps and becomes -7; rounding down would give -8.
    EXPECT_EQ(FixTrans_TempToRaw(obj_, -709), -7);
    // Scale 0 changes nothing.
    EXPECT_EQ(FixTrans_Init(obj_, 0, 5), THALOX_OK);
    // Had the offset of 5 degrees been taken over, this would read 30000.
    EXPECT_EQ(FixTrans_RawToTemp(obj_, 250), 25000);
    // Extreme products stay in 64 bits and clamp.
    ASSERT_EQ(FixTrans_Init(obj_, 65535, -32768), THALOX_OK);
    EXPECT_EQ(FixTrans_TempToRaw(obj_, 1000), 32767);
    // The offset is in degrees and is subtracted before scaling: (-4194.304 + 32768) * 65535 is
    // far above the 16-bit range, so even the lowest temperature clamps to the upper end.
    EXPECT_EQ(FixTrans_TempToRaw(obj_, -4194304), 32767);
    ASSERT_EQ(FixTrans_Init(obj_, 65535, 0), THALOX_OK);
    EXPECT_EQ(FixTrans_TempToRaw(obj_, -1000), -32768);
    EXPECT_EQ(FixTrans_TempToRaw(obj_, 4194303), 32767);
    ASSERT_EQ(FixTrans_Init(obj_, 1, -32768), THALOX_OK);
    // -32768 degrees plus an offset of -32768 clamps to -2^22 milli-degrees; the upper end is 2^22
    // - 1.
    EXPECT_EQ(FixTrans_RawToTemp(obj_, -32768), -4194304);
    ASSERT_EQ(FixTrans_Init(obj_, 1, 32767), THALOX_OK);
    EXPECT_EQ(FixTrans_RawToTemp(obj_, 32767), 4194303);
    EXPECT_EQ(FixTrans_Init(nullptr, 1, 0), THALOX_ERR_ARGUMENT);
}

TEST_F(Trans, UpdateLut) {
    std::vector<int16_t> table(65536, 123);
    // Points at the middle of the table so that negative raw values index it directly, from -32768
    // to 32767.
    int16_t* lut = table.data() + 32768;
    // The shared object may already be initialised by another test, so the state error needs a new
    // one.
    FixTrans* fresh = FixTrans_Create();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(FixTrans_UpdateLut(fresh, 25000, 0.5, lut), THALOX_ERR_STATE);
    FixTrans_Free(&fresh);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(table, std::vector<int16_t>(65536, 123));

    ASSERT_EQ(FixTrans_Init(obj_, 10, 0), THALOX_OK);
    for (const double bad : {0.0, -0.5, double(NAN), double(INFINITY), -double(INFINITY)}) {
        EXPECT_EQ(FixTrans_UpdateLut(obj_, 25000, bad, lut), THALOX_ERR_ARGUMENT) << bad;
        EXPECT_EQ(table, std::vector<int16_t>(65536, 123));
    }
    EXPECT_EQ(FixTrans_UpdateLut(obj_, 25000, 0.5, nullptr), THALOX_ERR_ARGUMENT);

    // Transmission 1: the identity between 0 degrees and the table's top.
    ASSERT_EQ(FixTrans_UpdateLut(obj_, 25000, 1.0, lut), THALOX_OK);
    // At scale 10 the table's top, 2194.608 degrees, is raw 21946.
    for (int v = 0; v <= 21946; ++v) ASSERT_NEAR(lut[v], v, 1) << v;

    for (const double trans : {0.3, 0.6, 0.9}) {
        ASSERT_EQ(FixTrans_UpdateLut(obj_, 25000, trans, lut), THALOX_OK);
        for (int v = -32768; v < 32767; ++v) ASSERT_LE(lut[v], lut[v + 1]) << trans << " " << v;
        // A target seen through the window reads back at its own temperature.
        for (const double t : {5.0, 40.0, 150.0, 600.0}) {
            const double l = trans * FixTrans_Radiance(t) + (1 - trans) * FixTrans_Radiance(25);
            const int measuredRaw = int(std::lround(TempOfRadiance(l) * 10));
            // The tolerance is in raw steps of 0.1 degree and grows with the temperature: about 2
            // at 5 degrees, 8 at 600.
            EXPECT_NEAR(lut[measuredRaw], t * 10, 2 + t / 100) << trans << " " << t;
        }
    }
    // Offsets whose low-end indices lie outside the table.
    for (const int offset : {-1000, 1000}) {
        // At scale 1000 the raw range spans only about 33 degrees either side of the offset, so
        // with -1000 it lies wholly below the radiance table. Just the order of the entries is
        // checked.
        ASSERT_EQ(FixTrans_Init(obj_, 1000, int16_t(offset)), THALOX_OK);
        ASSERT_EQ(FixTrans_UpdateLut(obj_, 25000, 0.8, lut), THALOX_OK);
        for (int v = -32768; v < 32767; ++v) ASSERT_LE(lut[v], lut[v + 1]) << offset << " " << v;
    }
}

FixInfoStruct Weather(float distance, float visibility, float humidity, float temperature, float rain = 0,
                      float snow = 0) {
    FixInfoStruct f{};
    f.targetDistance = distance;
    f.visibility = visibility;
    f.relativeHumidity = humidity;
    f.atmosphericTemperature = temperature;
    f.rainfallIntensity = rain;
    f.snowfallIntensity = snow;
    return f;
}

TEST(AtmTrans, SampleConditionsAndClampedExtremes) {
    FixInfoStruct f = Weather(0, 10, 50, 20);
    EXPECT_EQ(FixInfo_AtmTrans(&f), 1.0f);
    f = Weather(100, 0, 50, 20);
    EXPECT_EQ(FixInfo_AtmTrans(&f), 1.0f);
    f = Weather(100, 10, 50, 20);
    // 0.8645 lies 72.9 % of the way from 0.5 to 1, so the factor is 0.981 - 0.016 * 0.729 =
    // 0.9693.
    const double tw = 0.981 + (0.965 - 0.981) * (0.8645 - 0.5) / 0.5;
    EXPECT_FLOAT_EQ(FixInfo_AtmTrans(&f), float(1.0 * tw * std::exp(-0.003)));
    struct Case {
        FixInfoStruct fix;
        float want;
    };
    const Case extremes[] = {
        {Weather(40000, 10, 0, 20), kAtmTransMin},     // path beyond 30 km
        {Weather(30000, 50, 0, 20), kAtmTransMin},     // path at 0
        {Weather(20000, 10, 100, 50), kAtmTransMin},   // 1000 mm of water and more
        {Weather(5000, 10, 0, 20, 100, 50), kAtmTransMin},  // downpour
        {Weather(10, 1e9f, 0, 20), 1.0f},              // the short-path table above 1
    };
    for (const Case& c : extremes) EXPECT_EQ(FixInfo_AtmTrans(&c.fix), c.want) << c.fix.targetDistance;
    // Values between stay between the bounds.
    for (float d = 50; d < 60000; d *= 1.7f) {
        f = Weather(d, 8, 70, 25, 1);
        const float t = FixInfo_AtmTrans(&f);
        EXPECT_GE(t, kAtmTransMin);
        EXPECT_LE(t, 1.0f);
    }
}

}  // namespace
