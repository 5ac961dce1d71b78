// Custom-point and distance correction tables against slow references, and the
// calibration records against the byte-level fixture writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Alg/Cali/CaliTables.h"
#include "Alg/Cali/WeiJuTables.h"
#include "CaliFixtures.h"
#include "TestUtil.h"
#include "ThaloxSDK.h"
#include "shared/SysFile.h"

namespace {

using califix::Points;
using Table = std::vector<int16_t>;  // index v + 32768

Table Identity() {
    Table t(65536);
    for (int v = -32768; v <= 32767; ++v) t[v + 32768] = static_cast<int16_t>(v);
    return t;
}

// Works in float and truncates toward zero: 98 at scale 10 and offset 20 gives 980 - 200 = 780.
// The caller must rule out NaN and values beyond int, for which the cast is undefined.
int RefRaw(float t, int scale, int offset) {
    const float s = static_cast<float>(scale);
    return static_cast<int>(s * t - static_cast<float>(offset) * s);
}

// Custom table by brute force: per value, find the segment by a full scan and
// evaluate its fixed-point line. Empty when the point set is refused.
std::optional<Table> RefCust(const Points& pts, int scale, int offset, int ext) {
    const int n = static_cast<int>(pts.size());
    if (n < 1 || n > 16) return std::nullopt;
    // x holds the blackbody values and y the measured ones. The table maps y to x, and both lists
    // start at the lowest raw value.
    std::vector<long long> x{-32768}, y{-32768};
    for (const auto& p : pts) {
        if (!std::isfinite(p.first) || !std::isfinite(p.second)) return std::nullopt;
        x.push_back(RefRaw(p.first, scale, offset));
        y.push_back(RefRaw(p.second, scale, offset));
    }
    // A point is added ext below the first and ext above the last on both axes, so the correction
    // stays constant there before it runs out to the raw ends. One point (100, 98) at scale 10
    // with ext 50 gives x = -32768, 950, 1000, 1050, 32767 and y = -32768, 930, 980, 1030, 32767.
    x.insert(x.begin() + 1, x[1] - ext);
    y.insert(y.begin() + 1, y[1] - ext);
    x.push_back(x.back() + ext);
    y.push_back(y.back() + ext);
    x.push_back(32767);
    y.push_back(32767);
    for (size_t k = 1; k < x.size(); ++k) {
        // Checked first because dy divides in the next test. It also refuses a point so near a raw
        // end that its extension passes that end.
        if (y[k] <= y[k - 1]) return std::nullopt;
        // Refuses falling blackbody values, and also a rise so small that the slope truncates to
        // zero: dx = 1 over dy = 5000 gives 4096 / 5000 = 0.
        if ((x[k] - x[k - 1]) * 4096 / (y[k] - y[k - 1]) <= 0) return std::nullopt;
    }
    Table t(65536);
    for (long long v = -32768; v <= 32767; ++v) {
        // Segments include their lower end and not their upper one, so 32767 matches none and
        // takes this default, the last segment.
        size_t k = x.size() - 1;
        for (size_t s = 1; s < x.size(); ++s)
            if (y[s - 1] <= v && v < y[s]) {
                k = s;
                break;
            }
        const long long dx = x[k] - x[k - 1], dy = y[k] - y[k - 1];
        const long long slope = dx * 4096 / dy;
        // The intercept comes from the exact ratio and not from the truncated slope. Both round on
        // their own, so a line may miss its end points by a few units.
        const long long icpt = x[k - 1] - dx * y[k - 1] / dy;
        const long long prod = v * slope;
        // Floor stands for an arithmetic right shift by 12, which rounds negative products down.
        // The product is far below 2^53, so the double holds it exactly.
        const long long shifted = static_cast<long long>(std::floor(static_cast<double>(prod) / 4096.0));
        t[v + 32768] = static_cast<int16_t>(shifted + icpt);
    }
    return t;
}

// Distance/lens table by brute force (y -> x, ends extended and clamped).
Table RefPoints(const std::vector<long long>& x, const std::vector<long long>& y) {
    const size_t n = x.size();
    Table t(65536);
    for (long long v = -32768; v <= 32767; ++v) {
        // Values below the first point extend segment 0 and values from the last point on extend
        // the last segment. In between, the search passes over segments whose ends are equal, so
        // they are not divided by; the two end segments need a width of their own.
        size_t j = 0;
        if (v >= y[n - 1]) {
            j = n - 2;
        } else if (v >= y[0]) {
            while (!(y[j] <= v && v < y[j + 1])) ++j;
        }
        long double q = static_cast<long double>((v - y[j]) * (x[j + 1] - x[j])) / (y[j + 1] - y[j]);
        // Rounds toward zero, unlike RefCust: with y from 0 to 3 and x from 0 to 10, v = -1 gives
        // -3 where floor would give -4.
        long long r = x[j] + static_cast<long long>(std::trunc(q));
        // Each extension is limited only at the raw end it runs toward when x rises.
        if (v < y[0]) r = std::max(r, -32768LL);
        if (v >= y[n - 1]) r = std::min(r, 32767LL);
        t[v + 32768] = static_cast<int16_t>(r);
    }
    return t;
}

// The measured value is the table's input and the blackbody value its output, as in RefCust.
Table RefDistTable(const Points& pts, int scale, int offset) {
    std::vector<long long> x, y;
    for (const auto& p : pts) {
        x.push_back(RefRaw(p.first, scale, offset));
        y.push_back(RefRaw(p.second, scale, offset));
    }
    return RefPoints(x, y);
}

// count is passed apart from the points, so a record can claim more or fewer items than it was
// given.
CustFileStruct CustOf(const Points& pts, int count) {
    CustFileStruct rec;
    const std::string bytes = califix::CustRecord(pts, count);
    std::memcpy(&rec, bytes.data(), sizeof(rec));
    return rec;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Records ----------------------------------------------------------------

template <typename T>
void RoundTrip(const std::string& bytes) {
    testutil::TempDir dir;
    // The sizes must agree before the struct is read, or the comparison at the end could not cover
    // every byte of the record.
    ASSERT_EQ(bytes.size(), sizeof(T));
    dir.Write("in", bytes);
    T rec;
    ASSERT_EQ(Sys_ReadFile(dir.file("in").c_str(), &rec, sizeof(rec)), THALOX_OK);
    ASSERT_EQ(Sys_WriteFile(dir.file("out").c_str(), &rec, sizeof(rec)), 1);
    void* data = nullptr;
    int size = 0;
    ASSERT_EQ(Sys_ReadFileAll(dir.file("out").c_str(), &data, &size), THALOX_OK);
    // Compares the whole record, so reserved bytes must survive the trip as well as the named
    // fields.
    EXPECT_EQ(std::string(static_cast<char*>(data), size), bytes);
    // The buffer from Sys_ReadFileAll belongs to the caller and is released with free.
    free(data);
}

TEST(CaliRecords, FieldsAtTheirOffsets) {
    const Points p{{20.0f, 19.5f}, {100.0f, 98.0f}};
    CustFileStruct c;
    // The temporary string lives until the end of the full expression, so its data is still valid
    // while memcpy runs.
    std::memcpy(&c, califix::CustRecord(p, 2, "hello").data(), sizeof(c));
    EXPECT_EQ(c.timestamp, 0x01DC0123456789ABull);
    EXPECT_STREQ(c.note, "hello");
    EXPECT_EQ(c.reserved264, 0x5A5A5A5A);
    EXPECT_EQ(c.itemCount, 2);
    EXPECT_EQ(c.items[1].blackbody, 100.0f);
    EXPECT_EQ(c.items[1].temp, 98.0f);
    // The last slot lies past itemCount. Its last reserved byte is right only if the item size and
    // the start of the array both are.
    EXPECT_EQ(c.items[15].reserved8[15], 0xAF);

    FixDistFileStruct f;
    std::memcpy(&f, califix::FixDistRecord({10, 20}, {p, {{1.0f, 2.0f}, {3.0f, 4.0f}}}, 2).data(), sizeof(f));
    EXPECT_EQ(f.distCount, 2);
    EXPECT_EQ(f.bbCount, 2);
    EXPECT_EQ(f.dist[1], 20);
    EXPECT_EQ(f.table[0][1].temp, 98.0f);
    EXPECT_EQ(f.table[1][1].blackbody, 3.0f);

    WeiJuFileStruct w;
    std::memcpy(&w, califix::WeiJuRecord(3, {20.0f, 40.0f}, {p, p}, {{5.0f, 6.0f}}).data(), sizeof(w));
    EXPECT_EQ(w.magic, WEIJU_FILE_MAGIC);
    EXPECT_EQ(w.cali_mode, 3);
    EXPECT_EQ(w.len1_env_count, 2);
    EXPECT_EQ(w.len1_bb_count, 2);
    EXPECT_EQ(w.len2_bb_count, 1);
    EXPECT_EQ(w.len1_shell[1], 40.0f);
    EXPECT_EQ(w.len1_table[1][1].temp, 98.0f);
    EXPECT_EQ(w.len2_table[0].blackbody, 5.0f);
}

TEST(CaliRecords, ReadAndWrittenByteForByte) {
    const Points p{{20.0f, 19.5f}, {100.0f, 98.0f}};
    RoundTrip<CustFileStruct>(califix::CustRecord(p, 2));
    RoundTrip<FixDistFileStruct>(califix::FixDistRecord({10, 20, 30}, {p, p, p}, 2));
    RoundTrip<WeiJuFileStruct>(califix::WeiJuRecord(2, {20.0f, 40.0f}, {p, p}, p));
}

TEST(CaliRecords, CustReadKeepsTheOldCopyOnShortRead) {
    testutil::TempDir dir;
    // A note of 300 characters leaves no terminator inside the field, so the string ends only
    // where the reader puts a zero.
    const std::string good = califix::CustRecord({{100.0f, 98.0f}}, 1, std::string(300, 'n'));
    dir.Write("good", good);
    dir.Write("short", good.substr(0, 655));
    CustFileStruct copy{};
    ASSERT_EQ(CustRecord_Read(dir.file("good").c_str(), &copy), THALOX_OK);
    EXPECT_EQ(std::strlen(copy.note), 255u);  // byte 255 forced to zero
    // Taken after a good read, so both failed reads below are compared with a filled record and
    // not with zeros.
    const CustFileStruct before = copy;
    EXPECT_EQ(CustRecord_Read(dir.file("short").c_str(), &copy), THALOX_ERR_SHORT_READ);
    EXPECT_EQ(std::memcmp(&copy, &before, sizeof(copy)), 0);
    EXPECT_EQ(CustRecord_Read(dir.file("missing").c_str(), &copy), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(std::memcmp(&copy, &before, sizeof(copy)), 0);
}

// ---- Custom-point tables ------------------------------------------------------

TEST(CaliRaw, RefusesWhatHasNoRawValue) {
    // The value 7 must survive all four refusals: on an error the output is left alone.
    int raw = 7;
    EXPECT_EQ(CaliRaw(kNaN, 10, 0, &raw), THALOX_ERR_DATA);
    EXPECT_EQ(CaliRaw(std::numeric_limits<float>::infinity(), 10, 0, &raw), THALOX_ERR_DATA);
    // 3e9 is finite but beyond the range of int, so a finiteness check alone would let it through
    // to the cast.
    EXPECT_EQ(CaliRaw(3e9f, 1, 0, &raw), THALOX_ERR_DATA);
    EXPECT_EQ(CaliRaw(-3e9f, 1, 0, &raw), THALOX_ERR_DATA);
    EXPECT_EQ(raw, 7);
    EXPECT_EQ(CaliRaw(98.0f, 10, 0, &raw), THALOX_OK);
    EXPECT_EQ(raw, 980);
    EXPECT_EQ(CaliRaw(25.0f, 5, 800, &raw), THALOX_OK);  // 5 x 25 - 4000
    EXPECT_EQ(raw, -3875);
    // -1.05 at scale 10 is -10.5, which becomes -10; rounding down would give -11.
    EXPECT_EQ(CaliRaw(-1.05f, 10, 0, &raw), THALOX_OK);  // truncated toward zero
    EXPECT_EQ(raw, -10);
}

struct CustCase {
    const char* name;
    Points pts;
    int count;  // itemCount; -1: pts.size()
    int scale, offset;
    // Expected return: -1 for a count outside 1 to 16, -2 where the measured values do not rise,
    // -3 where the blackbody values do not.
    int rc;
};

TEST(CustTable, MatchesTheSlowReference) {
    Points sixteen;
    // The square term widens the measured steps from 9.71 at the start to 9.99 at the end, so the
    // segments do not share one slope.
    for (int i = 0; i < 16; ++i) sixteen.push_back({10.0f * i - 20.0f, 9.7f * i - 19.0f + 0.01f * i * i});
    // The two cases at the raw ends sit on either side of a limit. With scale 1 the extension is
    // 5: from -32768 it reaches -32773, below the first node, and is refused, while -32762 reaches
    // -32767 and 32761 reaches 32766, which still leave one unit to each end.
    const CustCase cases[] = {
        {"one point", {{100.0f, 98.0f}}, -1, 10, 0, 0},
        {"two points", {{20.0f, 19.0f}, {100.0f, 98.0f}}, -1, 10, 0, 0},
        {"sixteen points", sixteen, -1, 10, -20, 0},
        {"gaowen scale", {{300.0f, 310.0f}, {900.0f, 880.0f}}, -1, 5, 800, 0},
        {"unsorted", {{100.0f, 98.0f}, {20.0f, 19.0f}}, -1, 10, 0, -2},
        {"equal after conversion", {{20.0f, 30.01f}, {25.0f, 30.02f}}, -1, 10, 0, -2},
        {"blackbody falling", {{50.0f, 20.0f}, {40.0f, 30.0f}}, -1, 10, 0, -3},
        {"points at the raw ends", {{-32768.0f, -32768.0f}, {32767.0f, 32767.0f}}, -1, 1, 0, -2},
        {"points near the raw ends", {{-32760.0f, -32762.0f}, {32760.0f, 32761.0f}}, -1, 1, 0, 0},
        {"nan", {{kNaN, 19.0f}, {100.0f, 98.0f}}, -1, 10, 0, THALOX_ERR_DATA},
        {"count zero", {{20.0f, 19.0f}}, 0, 10, 0, -1},
        {"count seventeen", {{20.0f, 19.0f}}, 17, 10, 0, -1},
    };
    Table table(65536);
    for (const CustCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = c.count < 0 ? static_cast<int>(c.pts.size()) : c.count;
        const CustFileStruct rec = CustOf(c.pts, count);
        // Refilled for every case, so that a refused build which had already written some entries
        // would be seen.
        for (auto& e : table) e = 0x1234;
        int points = -5;
        // The extension is 5 degrees in raw units, and the pointer goes to the middle of the array
        // so that the table can be indexed by signed raw values.
        const int rc = CustTable_Build(&rec, c.scale, c.offset, 5 * c.scale, table.data() + 32768, &points);
        EXPECT_EQ(rc, c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(points, -5);
            EXPECT_EQ(table, Table(65536, 0x1234));  // left as it was
            // RefCust sees only the points. In the cases with a bad count the points themselves
            // are valid, so it has nothing to refuse there.
            if (c.count < 0) {
                EXPECT_FALSE(RefCust(c.pts, c.scale, c.offset, 5 * c.scale).has_value());
            }
            continue;
        }
        // The four extra points are the two extensions and the two raw ends.
        EXPECT_EQ(points, count + 4);
        const std::optional<Table> ref = RefCust(c.pts, c.scale, c.offset, 5 * c.scale);
        ASSERT_TRUE(ref.has_value());
        EXPECT_EQ(table, *ref);
    }
}

TEST(CustTable, OnePointShiftsTheRange) {
    const CustFileStruct rec = CustOf({{100.0f, 98.0f}}, 1);
    Table table(65536);
    int points = 0;
    ASSERT_EQ(CustTable_Build(&rec, 10, 0, 50, table.data() + 32768, &points), 0);
    EXPECT_EQ(table[980 + 32768], 1000);
    // From 930 up to 1029 the segments have slope 4096 and intercept 20, hence v + 20. 1030
    // already belongs to the segment running to the raw end: slope 4093 and intercept 21 give 1029
    // + 21 = 1050, the same shift.
    for (int v = 930; v <= 1030; ++v) EXPECT_EQ(table[v + 32768], v + 20) << v;
    EXPECT_NEAR(table[0], -32768, 4);  // identity-like ends, within the fixed-point slope's error
    // The truncated slope loses a little per unit, and most at the far end: 32767 * 4093 >> 12 is
    // 32743, and with the intercept 21 the entry is 32764, three short.
    EXPECT_NEAR(table[65535], 32767, 4);
}

// ---- Distance tables --------------------------------------------------------

class FixDistTest : public ::testing::Test {
protected:
    void TearDown() override { FixDist_Free(&fd_); }
    // Reuses one file name and one object, so a second call within a test shows what a reload does
    // to the tables already there.
    int Init(const std::string& bytes, int scale = 10, int offset = 0) {
        dir_.Write("fixdist", bytes);
        return FixDist_Init(fd_, dir_.file("fixdist").c_str(), static_cast<uint16_t>(scale),
                            static_cast<int16_t>(offset));
    }
    // The fill value makes entries that the update left unwritten differ from the expected table.
    Table Lut(int distance) {
        Table t(65536, 0x0F0F);
        FixDist_UpdateLut(fd_, distance, t.data() + 32768);
        return t;
    }
    testutil::TempDir dir_;
    FixDist* fd_ = FixDist_Create();
};

// Distance interpolation by its own arithmetic (floor of the weighted step).
Table RefBlend(const Table& a, const Table& b, long long d, long long d0, long long d1) {
    // The weight is in 1/1024, truncated toward zero, and is not limited to 0..1024. Between 10
    // and 20, a distance of 4 gives -614; between 40 and 50, a distance of 65 gives 2560.
    const long long w = (d - d0) * 1024 / (d1 - d0);
    Table t(65536);
    for (size_t k = 0; k < t.size(); ++k)
        t[k] = static_cast<int16_t>(
            static_cast<long long>(std::floor((b[k] - a[k]) * static_cast<double>(w) / 1024.0)) + a[k]);
    return t;
}

Points DistPoints(float loss) {
    Points p;
    // The blackbody values are -20, 43, 112, 187, 268 and 355. With a loss of 1 the measured ones
    // are -21, 41.9, 110.8, 185.7, 266.6 and 353.5, so both rise with uneven steps and no two
    // segments are alike.
    for (int j = 0; j < 6; ++j) {
        const float bb = -20.0f + 60.0f * j + 3.0f * j * j;
        p.push_back({bb, bb - loss * (1.0f + 0.1f * j)});
    }
    return p;
}

TEST_F(FixDistTest, NoDistancesIsTheIdentity) {
    ASSERT_NE(fd_, nullptr);
    EXPECT_EQ(Lut(10), Identity());
}

TEST_F(FixDistTest, OneDistanceWhateverTheTarget) {
    ASSERT_EQ(Init(califix::FixDistRecord({50}, {DistPoints(2.0f)}, 6)), 0);
    const Table ref = RefDistTable(DistPoints(2.0f), 10, 0);
    // With a single distance there is no second one to form a weight from, so its table must come
    // back unchanged for each target, even a negative one.
    for (int d : {-100, 0, 50, 1000}) EXPECT_EQ(Lut(d), ref) << d;
}

TEST_F(FixDistTest, AtBetweenAndOutsideTheDistances) {
    const std::vector<int32_t> dist{10, 20, 30, 40, 50};
    std::vector<Points> pts;
    std::vector<Table> refs;
    for (int d = 0; d < 5; ++d) {
        pts.push_back(DistPoints(1.0f + 1.5f * d));
        refs.push_back(RefDistTable(pts.back(), 10, 20));
    }
    ASSERT_EQ(Init(califix::FixDistRecord(dist, pts, 6), 10, 20), 0);
    // At a calibrated distance the weight is 0 or 1024, and the blend must return that table
    // exactly, with no rounding left over.
    for (int d = 0; d < 5; ++d) EXPECT_EQ(Lut(dist[d]), refs[d]) << dist[d];
    EXPECT_EQ(Lut(15), RefBlend(refs[0], refs[1], 15, 10, 20));
    EXPECT_EQ(Lut(37), RefBlend(refs[2], refs[3], 37, 30, 40));
    // Outside the range the nearest pair of distances is extended, not held at its end table.
    EXPECT_EQ(Lut(4), RefBlend(refs[0], refs[1], 4, 10, 20));
    EXPECT_EQ(Lut(65), RefBlend(refs[3], refs[4], 65, 40, 50));
}

TEST_F(FixDistTest, MeanAndHalfStepBeyond) {
    ASSERT_EQ(Init(califix::FixDistRecord({10, 20}, {DistPoints(1.0f), DistPoints(3.0f)}, 6)), 0);
    const Table a = RefDistTable(DistPoints(1.0f), 10, 0), b = RefDistTable(DistPoints(3.0f), 10, 0);
    const Table mid = Lut(15), beyond = Lut(25);
    for (size_t k = 0; k < a.size(); k += 97) {
        // Halfway from 10 to 20 the weight is 512. The distance 25 used below is one and a half
        // steps from 10, so its weight is 1536.
        EXPECT_EQ(mid[k], static_cast<int16_t>(((b[k] - a[k]) * 512 >> 10) + a[k]));
        EXPECT_EQ(beyond[k], static_cast<int16_t>(((b[k] - a[k]) * 1536 >> 10) + a[k]));
    }
}

// A record refused by its checks leaves the tables as they were; one that passes
// them but cannot be built leaves no distances (the identity), never the old tables.
TEST_F(FixDistTest, RefusedRecordsKeepTheTablesFailedBuildsGiveTheIdentity) {
    const std::vector<Points> good{DistPoints(1.0f), DistPoints(3.0f)};
    ASSERT_EQ(Init(califix::FixDistRecord({10, 20}, good, 6)), 0);
    const Table before = Lut(15);
    Points falling = DistPoints(1.0f);
    // Only the measured value drops here; the blackbody values still rise, so the refusal must
    // come from the measured side.
    falling[3].second = falling[2].second - 1.0f;
    Points equalEnd = DistPoints(1.0f);
    equalEnd[4].second = 353.5f;
    equalEnd[5].second = 353.55f;  // rises as floats, equal as raw: the last segment has no width
    Points below = DistPoints(1.0f);
    below[0].second = -3300.0f;  // raw below -32768 (a build failure)
    Points nan = DistPoints(1.0f);
    nan[4].first = kNaN;
    struct {
        const char* name;
        std::string bytes;
        int rc;
        // Tells the two kinds of failure apart, since both return THALOX_ERR_DATA: only the tables
        // left behind differ.
        bool identity = false;  // passed the checks, failed to build
    } cases[] = {
        {"all zero", std::string(696, '\0'), THALOX_ERR_DATA},
        {"six distances", califix::FixDistRecord({10, 20}, good, 6, 6), THALOX_ERR_DATA},
        {"negative count", califix::FixDistRecord({10, 20}, good, 6, -1), THALOX_ERR_DATA},
        {"one point", califix::FixDistRecord({10, 20}, good, 1), THALOX_ERR_DATA},
        {"eleven points", califix::FixDistRecord({10, 20}, good, 11), THALOX_ERR_DATA},
        {"distances falling", califix::FixDistRecord({20, 10}, good, 6), THALOX_ERR_DATA},
        {"measured falling", califix::FixDistRecord({10, 20}, {good[0], falling}, 6), THALOX_ERR_DATA},
        {"last two equal after conversion", califix::FixDistRecord({10, 20}, {good[0], equalEnd}, 6), THALOX_ERR_DATA,
         true},
        {"below the raw range", califix::FixDistRecord({10, 20}, {good[0], below}, 6), THALOX_ERR_DATA, true},
        {"nan", califix::FixDistRecord({10, 20}, {nan, good[1]}, 6), THALOX_ERR_DATA},
        {"short file", califix::FixDistRecord({10, 20}, good, 6).substr(0, 695), THALOX_ERR_SHORT_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good record is loaded again before each case, because a failed build in the case
        // before has left the identity.
        ASSERT_EQ(Init(califix::FixDistRecord({10, 20}, good, 6)), 0);
        EXPECT_EQ(Init(c.bytes), c.rc);
        EXPECT_EQ(Lut(15), c.identity ? Identity() : before);
    }
    ASSERT_EQ(Init(califix::FixDistRecord({10, 20}, good, 6)), 0);
    EXPECT_EQ(FixDist_Init(fd_, dir_.file("missing").c_str(), 10, 0), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(Lut(15), before);
    // A missing object and a scale of zero are reported as argument errors, although the file
    // named here exists.
    EXPECT_EQ(FixDist_Init(nullptr, dir_.file("fixdist").c_str(), 10, 0), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(FixDist_Init(fd_, dir_.file("fixdist").c_str(), 0, 0), THALOX_ERR_ARGUMENT);
}

// Measured values that rise as floats but are equal as raw values leave an
// empty inner segment; an end segment that extends the table needs a width.
Points EqualAsRaw(size_t first) {
    Points p = DistPoints(1.0f);
    // At scale 10 the two values fall within one raw unit: for first = 1 they become 41.01 and
    // 41.05, and both truncate to 410. The later points stay above them, so the list still rises
    // as floats.
    p[first].second = std::floor(p[first].second) + 0.01f;
    p[first + 1].second = p[first].second + 0.04f;
    return p;
}

TEST_F(FixDistTest, EqualAfterConversionLeaveAnEmptySegment) {
    const Points good = DistPoints(3.0f);
    struct {
        // Pairs 1 to 3 are inner segments and may be empty. Pairs 0 and 4 are the end segments,
        // whose slope continues the table outward and cannot come from a zero width.
        size_t first;  // the pair made equal
        int rc;
    } cases[] = {{1, 0}, {2, 0}, {3, 0}, {0, THALOX_ERR_DATA}, {4, THALOX_ERR_DATA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Points equal = EqualAsRaw(c.first);
        ASSERT_EQ(RefRaw(equal[c.first].second, 10, 0), RefRaw(equal[c.first + 1].second, 10, 0));
        // Loading a good record first makes the failing cases meaningful: the identity must
        // replace real tables.
        ASSERT_EQ(Init(califix::FixDistRecord({10, 20}, {good, good}, 6)), 0);
        EXPECT_EQ(Init(califix::FixDistRecord({10, 20}, {equal, good}, 6)), c.rc);
        // Distance 10 is the first one, so the weight is 0 and only the table with the equal pair
        // shows.
        EXPECT_EQ(Lut(10), c.rc == 0 ? RefDistTable(equal, 10, 0) : Identity());
    }
}

// ---- Two-lens tables ----------------------------------------------------------

class WeiJuTest : public ::testing::Test {
protected:
    void SetUp() override { WeiJuTables_Reset(w_.get()); }
    int Load(const std::string& bytes) {
        dir_.Write("weiju", bytes);
        return WeiJuTables_Load(w_.get(), dir_.file("weiju").c_str(), 10, 0);
    }
    // h is in thousandths of a degree while the record holds degrees: the housing value 20.0 is
    // met at h = 20000.
    Table Composite(int h) {
        Table t(65536, 0x0F0F);
        WeiJuTables_Composite(w_.get(), h, t.data() + 32768);
        return t;
    }
    testutil::TempDir dir_;
    std::unique_ptr<WeiJuTables> w_ = std::make_unique<WeiJuTables>();
};

Table RefBlend256(const Table& a, const Table& b, long long h, long long h0, long long h1) {
    // The weight is in 1/256, coarser than for the distances: 43000 between 40000 and 45000 gives
    // 153.6, cut to 153, and 5000 below the pair 10000 and 20000 gives -128.
    const long long w = (h - h0) * 256 / (h1 - h0);
    Table t(65536);
    for (size_t k = 0; k < t.size(); ++k)
        t[k] = static_cast<int16_t>(
            static_cast<long long>(std::floor((b[k] - a[k]) * static_cast<double>(w) / 256.0)) + a[k]);
    return t;
}

TEST_F(WeiJuTest, LensOneAtAndBetweenHousingTemperatures) {
    const std::vector<float> shell{10.0f, 20.0f, 40.0f, 45.0f};
    std::vector<Points> pts;
    std::vector<Table> refs;
    for (int j = 0; j < 4; ++j) {
        pts.push_back(DistPoints(0.5f + j));
        refs.push_back(RefDistTable(pts.back(), 10, 0));
    }
    ASSERT_EQ(Load(califix::WeiJuRecord(2, shell, pts, {})), 0);
    EXPECT_EQ(w_->mode, 2);
    EXPECT_EQ(w_->record.cali_mode, 2);
    EXPECT_EQ(Composite(10000), refs[0]);
    EXPECT_EQ(Composite(20000), refs[1]);
    EXPECT_EQ(Composite(40000), refs[2]);
    EXPECT_EQ(Composite(45000), refs[3]);
    EXPECT_EQ(Composite(30000), RefBlend256(refs[1], refs[2], 30000, 20000, 40000));
    EXPECT_EQ(Composite(43000), RefBlend256(refs[2], refs[3], 43000, 40000, 45000));
    // Below the first housing temperature the first pair is extended, as with the distances.
    EXPECT_EQ(Composite(5000), RefBlend256(refs[0], refs[1], 5000, 10000, 20000));
}

TEST_F(WeiJuTest, EqualAfterConversionLeaveAnEmptySegment) {
    const Points equal = EqualAsRaw(2);
    ASSERT_EQ(Load(califix::WeiJuRecord(2, {20.0f}, {equal}, {})), 0);
    EXPECT_EQ(w_->mode, 2);
    EXPECT_EQ(Composite(20000), RefDistTable(equal, 10, 0));
    // Mode 3 needs no lens-1 curves or housing temperatures; the lens-2 table alone is the
    // composite.
    ASSERT_EQ(Load(califix::WeiJuRecord(3, {}, {}, equal)), 0);
    EXPECT_EQ(w_->mode, 3);
    EXPECT_EQ(Composite(20000), RefDistTable(equal, 10, 0));
}

TEST_F(WeiJuTest, TwoTablesGiveTheMeanAtTheMiddle) {
    ASSERT_EQ(Load(califix::WeiJuRecord(2, {20.0f, 40.0f}, {DistPoints(1.0f), DistPoints(3.0f)}, {})), 0);
    const Table a = RefDistTable(DistPoints(1.0f), 10, 0), b = RefDistTable(DistPoints(3.0f), 10, 0);
    const Table mid = Composite(30000);
    // The middle of 20 and 40 degrees gives a weight of 128 out of 256. The shift rounds negative
    // halves down, so the expected value uses it too and does not divide by two.
    for (size_t k = 0; k < a.size(); k += 61) EXPECT_EQ(mid[k], static_cast<int16_t>(((b[k] - a[k]) * 128 >> 8) + a[k]));
}

TEST_F(WeiJuTest, ModesAndRefusals) {
    const Points good = DistPoints(1.0f);
    Points high = DistPoints(1.0f);
    // 3300 at scale 10 is 33000. The point still rises above its neighbour, so only the raw range
    // can refuse it.
    high.back() = {4000.0f, 3300.0f};  // measured above 32767 raw units
    Points nan = good;
    nan[1].second = kNaN;
    struct {
        const char* name;
        std::string bytes;
        // A return of 0 does not mean the requested mode is in use: mode 2 without lens-1 tables
        // and the unknown mode 7 both load without error yet end in mode 1. A data error clears
        // both flags, even when the other lens is good.
        int rc, mode, len1Ok, len2Ok;
    } cases[] = {
        {"mode 2 without lens-1 tables", califix::WeiJuRecord(2, {}, {}, good), 0, 1, 0, 1},
        {"lens 2 alone", califix::WeiJuRecord(3, {}, {}, good), 0, 3, 0, 1},
        {"lens 1 above the raw range", califix::WeiJuRecord(3, {20.0f}, {high}, good), THALOX_ERR_DATA, 1, 0, 0},
        {"one point per curve", califix::WeiJuRecord(2, {20.0f}, {{good[0]}}, {}), THALOX_ERR_DATA, 1, 0, 0},
        {"one lens-2 point", califix::WeiJuRecord(3, {}, {}, {good[0]}), THALOX_ERR_DATA, 1, 0, 0},
        {"nan", califix::WeiJuRecord(2, {20.0f}, {nan}, {}), THALOX_ERR_DATA, 1, 0, 0},
        {"housing falling", califix::WeiJuRecord(2, {40.0f, 20.0f}, {good, good}, {}), THALOX_ERR_DATA, 1, 0, 0},
        {"housing equal in milli-degrees", califix::WeiJuRecord(2, {20.0001f, 20.0002f}, {good, good}, {}),
         THALOX_ERR_DATA, 1, 0, 0},
        {"unknown mode", califix::WeiJuRecord(7, {20.0f}, {good}, good), 0, 1, 1, 1},
        {"short file", califix::WeiJuRecord(2, {20.0f}, {good}, {}).substr(0, 1000), THALOX_ERR_SHORT_READ, 1, 0, 0},
    };
    // There is no reset between cases, so each load must clear what the last one left. The short
    // file follows a case with both flags set and must still end with both at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.bytes), c.rc);
        EXPECT_EQ(w_->mode, c.mode);
        EXPECT_EQ(w_->len1Ok, c.len1Ok);
        EXPECT_EQ(w_->len2Ok, c.len2Ok);
        // Mode 1 applies no correction even where tables are present, as in the unknown-mode case.
        if (c.mode == 1) {
            EXPECT_EQ(Composite(20000), Identity());
        }
        if (c.mode == 3) {
            EXPECT_EQ(Composite(20000), RefDistTable(good, 10, 0));
        }
    }
    EXPECT_EQ(WeiJuTables_Load(w_.get(), dir_.file("missing").c_str(), 10, 0), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(w_->mode, 1);
}

}  // namespace
