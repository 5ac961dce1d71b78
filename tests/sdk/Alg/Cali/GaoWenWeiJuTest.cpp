// The range objects around a calibration: GaoWen's normal and high range
// composites against references, its file checks, and the WeiJu wiring.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "Alg/Cali/WeiJuTables.h"
#include "tests/TestUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"
#include "tests/sdk/Alg/Cali/CaliRef.h"

namespace {

using califix::CaliShape;
using califix::RangeTable;
using caliref::Table;

using califix::CaliPtr;

// Output = raw: one segment of slope 1 at shift 4, scale 10, zeroRaw 0, no global table.
CaliShape Plain() { return califix::PlainShape(); }

// The points must be sorted because the loader refuses falling ones. n points give n - 1 segments,
// each a pair of slope and intercept.
RangeTable RandomRange(std::mt19937& rng, int n, int32_t fpa) {
    RangeTable t;
    t.fpa = fpa;
    for (int j = 0; j < n; ++j) t.pts.push_back(std::uniform_int_distribution<int32_t>(-30000, 30000)(rng));
    std::sort(t.pts.begin(), t.pts.end());
    for (int j = 0; j + 1 < n; ++j)
        t.segs.push_back({std::uniform_int_distribution<int32_t>(0, 3000)(rng),
                          std::uniform_int_distribution<int32_t>(-20000, 20000)(rng)});
    return t;
}

// Slow model of one range table. It maps v to (v * slope >> shift) + intercept and stores the
// result at v + 32768. With shift 6, slope 640 and intercept 5, v 100 gives 64000 >> 6 = 1000,
// plus 5 = 1005.
Table RefRange(const RangeTable& t, uint32_t shift) {
    Table out(65536);
    const int n = int(t.pts.size());
    for (int v = -32768; v <= 32767; ++v) {
        int j = 0;
        // Only the inner points switch segments. The first and last points bound nothing, so
        // values beyond them continue the end segments.
        for (int k = 1; k <= n - 2; ++k)
            if (v >= t.pts[k]) j = k;
        const int64_t r = ((int64_t(v) * t.segs[j].first) >> shift) + t.segs[j].second;
        // The clamp must run in 64 bits before the cast: slope 3000 at shift 0 puts v 30000 at
        // 90,000,000, which a bare cast would wrap.
        out[v + 32768] = int16_t(std::clamp<int64_t>(r, -32768, 32767));
    }
    return out;
}

// The composite pointer addresses the entry for value 0, so the copy starts 32768 entries earlier
// to line up with RefRange's indexes.
Table CompositeOf(const Cali* c) { return Table(c->composite - 32768, c->composite + 32768); }

TEST(GaoWen, RangesEqualTheReference) {
    std::mt19937 rng(117);
    const CaliShape c = Plain();
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    const uint32_t shift = 6;
    const RangeTable normal = RandomRange(rng, 9, 0);
    // The gaps differ, 20,000 and then 15,000, so a weight computed from a fixed step would fail
    // here.
    const std::vector<RangeTable> high = {RandomRange(rng, 5, 20000), RandomRange(rng, 5, 40000),
                                          RandomRange(rng, 5, 55000)};
    dir.Write("a.gaowen", califix::GaoWenBytes(c.id, shift, normal, high));
    EXPECT_EQ(GaoWen_CheckFile(dir.file("a.gaowen").c_str(), c.id.c_str()), 0);
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    ASSERT_NE(p.c, nullptr);
    GaoWen* g = GaoWen_Create(p.c, dir.file("a.gaowen").c_str());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(CompositeOf(p.c), RefRange(normal, shift)) << "range 1 at creation";
    FrameHead head{};
    // 32767 reads the last table entry, index 65535.
    std::vector<int16_t> f = {100, -200, 3000, 32767};
    EXPECT_EQ(GaoWen_Execute(g, f.data(), &head), 0);
    EXPECT_EQ(head.scale, 10);
    const Table n = RefRange(normal, shift);
    EXPECT_EQ(f, (std::vector<int16_t>{n[100 + 32768], n[-200 + 32768], n[3000 + 32768], n[65535]}));

    // High range: FPA 30,000 lies midway between the first two tables (weight 128 of 256).
    std::vector<Table> h;
    for (const RangeTable& t : high) h.push_back(RefRange(t, shift));
    // 20000 sits on a table (weight 0). 47000 uses the second pair with 7000 * 256 / 15000 = 119.
    // 60000 and 10000 lie outside all tables and give 341 and -128, so the outer pairs
    // extrapolate.
    for (int t : {30000, 20000, 47000, 60000, 10000}) {
        SCOPED_TRACE(t);
        // Each pass goes back to gear 1 first, so every high range table comes from a fresh switch
        // made with the new temperature.
        ASSERT_EQ(GaoWen_ChangeGear(g, 1, t, 0), 0);
        ASSERT_EQ(GaoWen_ChangeGear(g, 2, t, 0), 0);
        const int i = t >= 40000 ? 1 : 0;
        const int64_t w = (int64_t(t) - high[i].fpa) * 256 / (high[i + 1].fpa - high[i].fpa);
        Table expect(65536);
        for (int v = 0; v < 65536; ++v) {
            // The blend is narrowed to 16 bits before the scale step, so an extrapolated value
            // wraps here and is not clamped. Between 0 and 32000 at weight 341 it is 42625, which
            // becomes -22911.
            const int16_t b = int16_t((((int64_t(h[i + 1][v]) - h[i][v]) * w) >> 8) + h[i][v]);
            // Converts from scale 10, offset 0 to scale 5, offset 800; the 4000 is 800 * 5. A
            // blend of 10000 stands for 1000, and (1000 - 800) * 5 = 1000 = 5 * 10000 / 10 - 4000.
            expect[v] = int16_t(std::clamp<int64_t>(5 * int64_t(b) / 10 - 4000, -32768, 32767));
        }
        ASSERT_EQ(CompositeOf(p.c), expect);
    }
    // The return value is the offset of the active range, the same number that goes into the head:
    // 800 in gear 2 and 0 in gear 1.
    EXPECT_EQ(GaoWen_Execute(g, f.data(), &head), 800);
    EXPECT_EQ(head.scale, 5);
    EXPECT_EQ(head.offset, 800);
    EXPECT_EQ(GaoWen_ChangeGear(g, 3, 0, 0), THALOX_ERR_ARGUMENT);
    // The head still holds 5 and 800 from the high range, so the checks below prove that Execute
    // writes both fields again after the switch back.
    GaoWen_ChangeGear(g, 1, 30000, 0);
    EXPECT_EQ(GaoWen_Execute(g, f.data(), &head), 0);
    EXPECT_EQ(head.scale, 10);
    EXPECT_EQ(head.offset, 0);

    // Following the temperature: the steps of the wrapped calibration, the range's composite.
    EXPECT_EQ(GaoWen_InitEnv(g, 10000, 0), 1);  // a jump: rebuilt at once
    EXPECT_EQ(CompositeOf(p.c), RefRange(normal, shift));
    EXPECT_EQ(GaoWen_InitEnv(g, 10100, 0), 1) << "the rebuild request of the gear change starts a blend";
    // 10100 is only 100 from the last temperature, so no jump cuts the blend short. The calls
    // return 1 at its start, 2 while it runs and 0 once nothing is left to do.
    EXPECT_EQ(GaoWen_InitEnv(g, 10100, 0), 2);
    EXPECT_EQ(GaoWen_InitEnv(g, 10100, 0), 2);
    EXPECT_EQ(GaoWen_InitEnv(g, 10100, 0), 0);
    GaoWen_Free(&g);
    EXPECT_EQ(g, nullptr);
}

TEST(GaoWen, CustomPointsOnTheHighScale) {
    std::mt19937 rng(7);
    const CaliShape c = Plain();
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    dir.Write("a.gaowen", califix::GaoWenBytes(c.id, 0, RandomRange(rng, 3, 0),
                                               {RandomRange(rng, 3, 20000), RandomRange(rng, 3, 40000)}));
    dir.Write("one", califix::CustRecord({{900.0f, 890.0f}}, 1));
    // Both points share the second value 890, which makes this record invalid although its count
    // of 2 is right.
    dir.Write("equal", califix::CustRecord({{900.0f, 890.0f}, {950.0f, 890.0f}}, 2));
    dir.Write("none", califix::CustRecord({}, 0));
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    GaoWen* g = GaoWen_Create(p.c, dir.file("a.gaowen").c_str());
    ASSERT_NE(g, nullptr);
    Table expect(65536);
    CustFileStruct rec;
    // The temporary string lives until the end of this statement, so its data stays valid for the
    // copy.
    std::memcpy(&rec, califix::CustRecord({{900.0f, 890.0f}}, 1).data(), sizeof rec);
    int points;
    // Builds the expected custom table with scale 5 and offset 800, the values of the high range,
    // because the points apply to the output of that range. The pointer is moved to the entry for
    // value 0.
    ASSERT_EQ(CustTable_Build(&rec, 5, 800, 25, expect.data() + 32768, &points), 0);
    // Switches to gear 1 and back to gear 2 so that the composite is rebuilt with whatever record
    // is loaded at that moment.
    auto custom = [&] {
        GaoWen_ChangeGear(g, 1, 30000, 0);
        GaoWen_ChangeGear(g, 2, 30000, 0);
        return CompositeOf(p.c);
    };
    // Taken before any record is loaded: the high range without a custom step. It is the baseline
    // for the checks below, not a table that maps v to v.
    const Table identity = custom();
    ASSERT_EQ(Cust_LoadGaoWen(g, dir.file("one").c_str()), 0);
    const Table one = custom();
    EXPECT_NE(one, identity);
    // The custom table comes last in the chain, so its input is the high range's output. Adding
    // 32768 turns that signed value into an index.
    for (int v = 0; v < 65536; ++v) ASSERT_EQ(one[v], expect[identity[v] + 32768]) << v;
    // The load returns 0 even for this record, so the return code alone does not tell whether a
    // new table took effect.
    ASSERT_EQ(Cust_LoadGaoWen(g, dir.file("equal").c_str()), 0);
    EXPECT_EQ(custom(), one) << "an invalid record keeps the last valid table";
    ASSERT_EQ(Cust_LoadGaoWen(g, dir.file("none").c_str()), 0);
    EXPECT_EQ(custom(), identity) << "no points: the identity";
    EXPECT_EQ(Cust_LoadGaoWen(nullptr, nullptr), THALOX_ERR_ARGUMENT);
    GaoWen_Free(&g);
}

TEST(GaoWen, BrokenFiles) {
    std::mt19937 rng(8);
    const CaliShape c = Plain();
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    const RangeTable n = RandomRange(rng, 4, 0);
    const std::vector<RangeTable> hi = {RandomRange(rng, 4, 20000), RandomRange(rng, 4, 40000)};
    const std::string good = califix::GaoWenBytes(c.id, 3, n, hi);
    RangeTable down = n;
    // Swapping the first and last of the sorted points breaks the rising order but leaves the
    // count and the file size as they were.
    std::swap(down.pts[0], down.pts[3]);
    const std::vector<RangeTable> sameFpa = {hi[0], RandomRange(rng, 4, 20000)};
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    // Patches one 32-bit header field in a copy, so each case differs from the valid file in that
    // field alone.
    auto with = [&](size_t at, int32_t v) {
        std::string b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    // The codes tell the failing stage: -2 a header cut short, -4 a wrong total size, -3 a header
    // field out of range or another camera id, -7 points or FPA values out of order. The valid
    // file is exactly 3,728 bytes.
    const Case cases[] = {
        {"3,727 bytes", good.substr(0, 3727), -4},
        {"3,729 bytes", good + "x", -4},
        {"short header", good.substr(0, 100), -2},
        {"another camera", califix::GaoWenBytes("TXC01CAM0002", 3, n, hi), -3},
        {"points 1", with(52, 1), -3},
        {"points 33", with(52, 33), -3},
        {"one high table", with(56, 1), -3},
        {"nine high tables", with(56, 9), -3},
        {"high points 1", with(60, 1), -3},
        {"40 not above 44", with(40, 5), -3},
        {"48 not positive", with(48, 0), -3},
        {"shift 32", with(36, 32), -3},
        {"normal points falling", califix::GaoWenBytes(c.id, 3, down, hi), -7},
        {"high FPA not rising", califix::GaoWenBytes(c.id, 3, n, sameFpa), -7},
        {"high points falling", califix::GaoWenBytes(c.id, 3, n, {hi[0], down}), -7},
    };
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    ASSERT_NE(p.c, nullptr);
    for (const Case& k : cases) {
        dir.Write("x.gaowen", k.bytes);
        EXPECT_EQ(GaoWen_CheckFile(dir.file("x.gaowen").c_str(), c.id.c_str()), k.code) << k.what;
        // Create has to refuse whatever the check refuses. It gives only a null pointer, so the
        // reason is available from GaoWen_CheckFile alone.
        GaoWen* g = GaoWen_Create(p.c, dir.file("x.gaowen").c_str());
        EXPECT_EQ(g, nullptr) << k.what;
        GaoWen_Free(&g);
    }
    EXPECT_EQ(GaoWen_CheckFile(dir.file("none").c_str(), c.id.c_str()), -1);
    EXPECT_EQ(GaoWen_Create(nullptr, dir.file("x.gaowen").c_str()), nullptr);
}

// ---- WeiJu --------------------------------------------------------------------------

TEST(WeiJu, CompositeIsTheLensTables) {
    const CaliShape c = Plain();
    testutil::TempDir dir;
    dir.Write("a.cali", califix::CaliBytes(c));
    const califix::Points t20{{20, 19}, {60, 57}, {120, 114}}, t40{{20, 18}, {60, 55}, {120, 111}};
    dir.Write("w", califix::WeiJuRecord(2, {20.0f, 40.0f}, {t20, t40}, {{20, 21}, {100, 99}}));
    dir.Write("cust", califix::CustRecord({{50.0f, 49.0f}}, 1));
    CaliPtr p;
    p.c = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 30000);
    ASSERT_NE(p.c, nullptr);
    WeiJu* w = WeiJu_Create(p.c);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(WeiJu_Create(nullptr), nullptr);
    ASSERT_EQ(WeiJu_LoadFile(w, dir.file("w").c_str()), 0);
    ASSERT_EQ(Cust_LoadWeiJu(w, dir.file("cust").c_str(), nullptr), 0);
    // The same tables built on their own.
    WeiJuTables* ref = new WeiJuTables;
    WeiJuTables_Reset(ref);
    ASSERT_EQ(WeiJuTables_Load(ref, dir.file("w").c_str(), 10, 0), 0);
    CustFileStruct rec;
    std::memcpy(&rec, califix::CustRecord({{50.0f, 49.0f}}, 1).data(), sizeof rec);
    int points;
    // The first file given to Cust_LoadWeiJu corresponds to the custom1 table, so the reference
    // fills that one, again from its zero entry.
    ASSERT_EQ(CustTable_Build(&rec, 10, 0, 50, ref->custom1 + kCaliTableZero, &points), 0);
    Table expect(65536);
    WeiJuTables_Composite(ref, 30000, expect.data() + 32768);
    EXPECT_EQ(WeiJu_InitEnv(w, 30000, 30000), 1) << "the load requested a rebuild";
    EXPECT_EQ(CompositeOf(p.c), expect);
    // The samples include a negative one, which reads below the composite's zero entry.
    std::vector<int16_t> f = {500, 490, -7, 1200};
    WeiJu_Execute(w, f.data());
    EXPECT_EQ(f, (std::vector<int16_t>{expect[500 + 32768], expect[490 + 32768], expect[-7 + 32768],
                                       expect[1200 + 32768]}));
    EXPECT_EQ(WeiJu_InitEnv(w, 30000, 30000), 2);
    // A missing record: mode 1, identity composite.
    EXPECT_EQ(WeiJu_LoadFile(w, dir.file("none").c_str()), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(WeiJu_InitEnv(w, 35000, 30000), 1) << "a jump of 3,000 or more";
    // A failed load is not without effect: the lens tables loaded before are gone, and the custom
    // point at 50 no longer shows in the composite either.
    EXPECT_EQ(CompositeOf(p.c), caliref::Identity());
    EXPECT_EQ(WeiJu_LoadFile(nullptr, nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Cust_LoadWeiJu(nullptr, nullptr, nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(WeiJu_InitEnv(nullptr, 0, 0), THALOX_ERR_ARGUMENT);
    delete ref;
    WeiJu_Free(&w);
    EXPECT_EQ(w, nullptr);
}

}  // namespace
