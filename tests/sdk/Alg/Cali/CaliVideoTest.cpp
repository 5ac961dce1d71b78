// Video calibration against a slow reference written here, its files as
// tables of broken inputs, and the ".com" table computed against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"
#include "tests/TestUtil.h"
#include "tests/sdk/Alg/Cali/CaliVideoFixtures.h"

namespace {

using califix::VideoBad;
using califix::VideoCali;

// CaliVideo_Free takes the address of a pointer, so the deleter hands it the address of its own
// by-value copy. unique_ptr skips the deleter when it holds null, which is the case after a failed
// load.
struct VideoDeleter {
    void operator()(CaliVideo* c) const { CaliVideo_Free(&c); }
};
using VideoPtr = std::unique_ptr<CaliVideo, VideoDeleter>;

// A failed CaliVideo_Create becomes an empty VideoPtr, so callers must compare the result with
// nullptr before using it.
VideoPtr Load(const std::string& path, const char* com = nullptr) { return VideoPtr(CaliVideo_Create(path.c_str(), com)); }

// Repairs the frame in place, record by record, so a record that lists an already repaired pixel
// reads its new value and table order can matter. The average truncates toward zero: neighbours -1
// and -2 give -3 / 2 = -1. Each record needs at least one neighbour, or the division is by zero.
void RefCompensate(const std::vector<VideoBad>& table, int16_t* frame) {
    for (const VideoBad& r : table) {
        int32_t sum = 0;
        for (uint32_t k : r.neighbours) sum += frame[k];
        frame[r.pixel] = int16_t(sum / int32_t(r.neighbours.size()));
    }
}

// Copies the first n neighbours of each record into vectors, so the result stays usable after the
// caller changes or frees recs.
std::vector<VideoBad> FromRecords(const ComRecord* recs, int count) {
    std::vector<VideoBad> t;
    for (int i = 0; i < count; ++i) t.push_back({recs[i].pixel, {recs[i].neighbours, recs[i].neighbours + recs[i].n}});
    return t;
}

// The whole video calibration, computed the slow way.
class RefVideo {
public:
    // Each offset frame is taken by value because it is repaired here, while c_ keeps the frames
    // as stored. The repair must come before the mean, since the mean includes the repaired
    // pixels. Means truncate toward zero, and an empty frame would divide by zero.
    explicit RefVideo(const VideoCali& c, const std::vector<VideoBad>& table) : c_(c), table_(table) {
        for (auto f : c.offsets) {
            RefCompensate(table, f.data());
            int64_t sum = 0;
            for (int16_t v : f) sum += v;
            means_.push_back(int32_t(sum / int64_t(f.size())));
            frames_.push_back(std::move(f));
        }
    }

    // Stateful: a test must call this once for each CaliVideo_Nst call, in the same order, or the
    // two call counters drift apart and refreshes fall on different calls.
    std::vector<int16_t> Nst(int a, const std::vector<int16_t>& src) {
        ++calls_;
        // After the first call, a refresh needs both more than 30 calls since the last one and a
        // temperature more than 100 from the one used then, so slow drifts add up. The cast back
        // to 16 bits keeps the distance right when the counter wraps: calls_ 5 and lastCalls_
        // 65530 give 11.
        const bool due = pending_ || (uint16_t(calls_ - lastCalls_) > 30 && std::llabs(int64_t(a) - lastFpa_) > 100);
        if (due) {
            Refresh(a);
            pending_ = false;
            lastFpa_ = a;
            lastCalls_ = calls_;
        }
        std::vector<int16_t> dst(src.size());
        // The difference is narrowed to 16 bits and wraps instead of saturating: 32767 - (-1)
        // becomes -32768.
        for (size_t p = 0; p < src.size(); ++p) dst[p] = int16_t(src[p] - current_[p]);
        return dst;
    }

    // Works on its own copy, so the caller's frame stays intact for comparison. The right shift
    // rounds down, not toward zero: a product of -3 shifted by 1 gives -2. The sum with the
    // intercept is then narrowed to 16 bits without clamping.
    std::vector<int16_t> Fix(std::vector<int16_t> f) const {
        if (!c_.fixEnable) return f;
        for (size_t p = 0; p < f.size(); ++p)
            f[p] = int16_t(((int64_t(f[p]) * c_.slope[p]) >> c_.pixelShift) + c_.intercept[p]);
        return f;
    }

    // Maps an FPA reading to an environment temperature, both in milli-degrees, along the straight
    // line of one segment. It needs at least two points with rising FPA values, and a result that
    // fits an int, since the final cast does not clamp.
    int GetEnv(int t) const {
        const int g = int(c_.env.size());
        // A single step below one degree disables the whole mapping, even when t lies in another
        // segment.
        for (int i = 0; i + 1 < g; ++i)
            if (c_.env[i + 1] - c_.env[i] < 1) return 0;
        int i = 0;
        // Picks the last segment that starts at or below t. Readings under the first point stay in
        // segment 0 and those above the last point use segment g - 2, so both ends are
        // extrapolated.
        for (int k = 0; k <= g - 2; ++k)
            if (c_.fpa[k] <= t) i = k;
        // Widened to 64 bits because the intercept multiplies two temperatures: 30,000,000 x
        // 2,000,000,000 is 6e16.
        const int64_t e0 = c_.env[i] * 1000LL, e1 = c_.env[i + 1] * 1000LL, f0 = c_.fpa[i], f1 = c_.fpa[i + 1];
        // The slope is in 1/1024 units and is truncated before use, so the result differs slightly
        // from exact interpolation. The order of these integer steps is part of the expected
        // result.
        const int64_t slope = (e1 - e0) * 1024 / (f1 - f0);
        const int64_t intercept = (e0 * f1 - e1 * f0) / (f1 - f0);
        return int(((int64_t(t) * slope) >> 10) + intercept);
    }

private:
    // Rebuilds current_ for temperature a by Lagrange interpolation over the nearest calibration
    // points. At a stored point that point's weight is 1024 and the others are 0, so current_
    // becomes exactly its compensated frame.
    void Refresh(int a) {
        const int g = int(c_.env.size());
        std::vector<int> order(size_t(g), 0);
        std::iota(order.begin(), order.end(), 0);
        // Sorts by distance from a. The stable sort keeps the lower index first on a tie: with
        // points 10000 and 20000, a = 15000 puts point 0 first. Order matters below, as the first
        // two entries also set the base level.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            return std::llabs(int64_t(a) - c_.fpa[x]) < std::llabs(int64_t(a) - c_.fpa[y]);
        });
        // Uses at most the four nearest points. With exactly two points the file order is
        // restored, so the base is computed from point 0 even when point 1 is nearer.
        const int n = g >= 4 ? 4 : g == 3 ? 3 : 2;
        if (g == 2) order = {0, 1};
        std::vector<int64_t> coef;
        for (int k = 0; k < n; ++k) {
            // Starting from 1024 gives weights in 1/1024 units. For points 20000 and 40000 at a =
            // 30000, both weights are 1024 x 10000 / 20000 = 512. With four points, three
            // differences are multiplied, which fits 64 bits while each stays below about 200,000.
            int64_t num = 1024, den = 1;
            for (int j = 0; j < n; ++j)
                if (j != k) {
                    num *= int64_t(a) - c_.fpa[order[j]];
                    den *= int64_t(c_.fpa[order[k]]) - c_.fpa[order[j]];
                }
            // Divides once, after both products are complete. Each weight truncates separately, so
            // they need not add up to 1024: at 30500 in the same example they are 486 and 537.
            coef.push_back(num / den);
        }
        // The frame's mean level is interpolated linearly from the first two points in order, even
        // when more points shape the per-pixel part. If both lie on the same side of a, this
        // extrapolates.
        const int64_t m0 = means_[order[0]], m1 = means_[order[1]], t0 = c_.fpa[order[0]], t1 = c_.fpa[order[1]];
        const int64_t base = m0 + (m1 - m0) * (int64_t(a) - t0) / (t1 - t0);
        current_.assign(frames_[0].size(), 0);
        for (size_t p = 0; p < current_.size(); ++p) {
            int64_t s = 0;
            // Sums mean minus pixel, so subtracting the result from base adds the pixel's weighted
            // deviation back. Only the low 32 bits of the sum survive the cast before the shift,
            // so a larger sum wraps as a 32-bit accumulator would.
            for (int k = 0; k < n; ++k) s += coef[k] * (means_[order[k]] - frames_[order[k]][p]);
            current_[p] = int16_t(base - (int32_t(uint32_t(s)) >> 10));
        }
    }

    // A copy, so a test may go on editing its own VideoCali without changing this reference. Its
    // offsets are the uncompensated ones; Refresh reads frames_ instead.
    VideoCali c_;
    std::vector<VideoBad> table_;
    std::vector<std::vector<int16_t>> frames_;
    std::vector<int32_t> means_;
    // The offset frame subtracted by Nst. It is empty until the first call, and pending_
    // guarantees that the first call fills it.
    std::vector<int16_t> current_;
    bool pending_ = true;
    uint16_t calls_ = 0, lastCalls_ = 0;
    // Temperature of the last refresh, not of the last call. The refresh rule measures its
    // distance from this value.
    int lastFpa_ = 0;
};

// Covers the full 16-bit range, so subtraction and gain often overflow and both implementations
// must wrap alike.
std::vector<int16_t> RandomFrame(std::mt19937& rng, size_t p) {
    std::vector<int16_t> f(p);
    for (auto& v : f) v = int16_t(std::uniform_int_distribution<int>(-32768, 32767)(rng));
    return f;
}

// FPA temperatures at, between and outside the points, each held for a while
// with small drifts so that the refresh rule is exercised.
std::vector<int> Temperatures(std::mt19937& rng, const VideoCali& c) {
    // Collects 2g + 1 base temperatures: the g points, the g - 1 near-middles between them and one
    // beyond each end. The fpa list must not be empty.
    std::vector<int> points;
    for (size_t i = 0; i < c.fpa.size(); ++i) {
        points.push_back(c.fpa[i]);
        if (i + 1 < c.fpa.size()) points.push_back((c.fpa[i] + c.fpa[i + 1]) / 2 + 37);
    }
    points.push_back(c.fpa.front() - 15000);
    points.push_back(c.fpa.back() + 12345);
    // Shuffled so that the temperature jumps both up and down between holds.
    std::shuffle(points.begin(), points.end(), rng);
    std::vector<int> seq;
    for (int a : points) {
        // Holds of 1 to 40 calls fall on both sides of the 30-call limit, and drifts of up to 150
        // fall on both sides of the distance limit of 100.
        const int hold = std::uniform_int_distribution<int>(1, 40)(rng);
        for (int k = 0; k < hold; ++k) seq.push_back(a + std::uniform_int_distribution<int>(-150, 150)(rng));
    }
    return seq;
}

TEST(CaliVideo, MatchesSlowReference) {
    struct Size {
        uint16_t w, h;
        int g, bad;
    };
    // Point counts 2, 3, 4, 5 and 7 reach the two-, three- and four-point interpolation, the last
    // two also choosing among more points than are used. The 1x1 frame asks for no bad pixel
    // because its only pixel has no neighbour.
    const Size sizes[] = {{1, 1, 2, 0}, {3, 2, 3, 1}, {7, 5, 4, 3}, {33, 17, 5, 12}, {64, 48, 2, 20}, {160, 120, 7, 40}};
    std::mt19937 rng(1234);
    testutil::TempDir dir;
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " G=" + std::to_string(s.g));
        VideoCali c = califix::RandomVideoCali(rng, s.w, s.h, s.g, s.bad);
        // At shift 10 a gain of 5200 multiplies by about 5, so full-range pixels overflow 16 bits
        // and the wrapping in Fix is compared too.
        c.pixelShift = uint8_t(std::uniform_int_distribution<int>(10, 14)(rng));
        dir.Write("v.cal", califix::VideoCaliFile(c));
        VideoPtr v = Load(dir.file("v.cal"));
        ASSERT_NE(v, nullptr);
        // Loaded without a ".com" file, so the calibration's own bad pixels are the table that
        // applies.
        RefVideo ref(c, c.bad);
        const size_t p = size_t(s.w) * s.h;
        for (int a : Temperatures(rng, c)) {
            const std::vector<int16_t> src = RandomFrame(rng, p);
            std::vector<int16_t> dst(p);
            ASSERT_EQ(CaliVideo_Nst(v.get(), a, src.data(), dst.data()), 0);
            ASSERT_EQ(dst, ref.Nst(a, src)) << "fpa " << a;
            // CaliVideo_Fix overwrites its frame, and dst is still needed as the reference's
            // input.
            std::vector<int16_t> fixed = dst;
            ASSERT_EQ(CaliVideo_Fix(v.get(), fixed.data()), 0);
            ASSERT_EQ(fixed, ref.Fix(dst));
            ASSERT_EQ(CaliVideo_GetEnv(v.get(), a), ref.GetEnv(a)) << "fpa " << a;
        }
        // In place, as hosts call it.
        std::vector<int16_t> frame = RandomFrame(rng, p);
        // Must be computed first, because the next call overwrites frame with its own output.
        const std::vector<int16_t> expect = ref.Nst(c.fpa[0], frame);
        ASSERT_EQ(CaliVideo_Nst(v.get(), c.fpa[0], frame.data(), frame.data()), 0);
        EXPECT_EQ(frame, expect);
    }
}

TEST(CaliVideo, RefreshRule) {
    std::mt19937 rng(7);
    VideoCali c = califix::RandomVideoCali(rng, 8, 4, 2, 0);
    // Round points replace the random ones so the weights are easy to follow: 512 and 512 at
    // 30000, 486 and 537 at 30500.
    c.fpa = {20000, 40000};
    testutil::TempDir dir;
    dir.Write("v.cal", califix::VideoCaliFile(c));
    VideoPtr v = Load(dir.file("v.cal"));
    ASSERT_NE(v, nullptr);
    // A zero source makes the output the negated offset frame, so equal outputs mean that the
    // offsets did not change.
    const std::vector<int16_t> zero(32, 0);
    std::vector<int16_t> out(32), first(32);
    auto offsetAt = [&](int a) {
        CaliVideo_Nst(v.get(), a, zero.data(), out.data());
        return out;
    };
    // The first call refreshes whatever the temperature, which sets the reference point for both
    // limits at 30000 and call 1.
    first = offsetAt(30000);
    // 500 away: no refresh during the next 30 calls, one at the 31st.
    for (int k = 1; k <= 30; ++k) ASSERT_EQ(offsetAt(30500), first) << k;
    EXPECT_NE(offsetAt(30500), first);
    // 100 away never refreshes.
    const std::vector<int16_t> second = out;
    // The last refresh was at 30500. The count condition is met many times here, but a distance of
    // exactly 100 is not more than 100.
    for (int k = 0; k < 100; ++k) ASSERT_EQ(offsetAt(30600), second);
}

TEST(CaliVideo, EnvironmentMapping) {
    std::mt19937 rng(99);
    VideoCali c = califix::RandomVideoCali(rng, 4, 4, 3, 0);
    c.env = {10, 20, 45};
    c.fpa = {15000, 30000, 60000};
    testutil::TempDir dir;
    dir.Write("v.cal", califix::VideoCaliFile(c));
    VideoPtr v = Load(dir.file("v.cal"));
    ASSERT_NE(v, nullptr);
    RefVideo ref(c, c.bad);
    // 29999 and 30000 lie on either side of the segment change and read 19979 and 19990. The
    // readings 0, -40000 and 90000 are extrapolated.
    for (int t : {15000, 22500, 29999, 30000, 45000, 60000, 90000, 0, -40000})
        EXPECT_EQ(CaliVideo_GetEnv(v.get(), t), ref.GetEnv(t)) << t;
    // The slope is truncated to 1/1024: 10,000 x 1024 / 15,000 = 682, so a point reads 10 below its value.
    EXPECT_EQ(CaliVideo_GetEnv(v.get(), 15000), 9990);
    // The middle point belongs to the second segment: slope 25,000 x 1024 / 30,000 = 853,
    // intercept -5000, and (30000 x 853 >> 10) - 5000 = 19990.
    EXPECT_EQ(CaliVideo_GetEnv(v.get(), 30000), 19990);
    // Extreme readings stay defined (clamped to the int range).
    const int lo = CaliVideo_GetEnv(v.get(), INT_MIN), hi = CaliVideo_GetEnv(v.get(), INT_MAX);
    EXPECT_LT(lo, 0);
    EXPECT_GT(hi, 0);
    EXPECT_EQ(CaliVideo_GetEnv(nullptr, 1000), 0);

    // Environment temperatures that do not rise by a degree per point: no mapping.
    for (const std::vector<int16_t>& env : {std::vector<int16_t>{10, 10, 20}, std::vector<int16_t>{10, 20, 15}}) {
        // In the second list the falling step is in the last segment while 20000 lies in the
        // first, so this shows that every step is checked. The file itself must still load.
        c.env = env;
        dir.Write("flat.cal", califix::VideoCaliFile(c));
        VideoPtr flat = Load(dir.file("flat.cal"));
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(CaliVideo_GetEnv(flat.get(), 20000), 0);
    }
    // Large FPA temperatures and environment steps: intercepts need 64 bits.
    c.env = {-30000, 30000, 32000};
    c.fpa = {-2000000000, 2000000000, 2100000000};
    dir.Write("wide.cal", califix::VideoCaliFile(c));
    VideoPtr wide = Load(dir.file("wide.cal"));
    ASSERT_NE(wide, nullptr);
    const RefVideo wideRef(c, c.bad);
    for (int t : {0, -2000000000, 2000000000, 2100000000, INT_MIN, INT_MAX})
        EXPECT_EQ(CaliVideo_GetEnv(wide.get(), t), wideRef.GetEnv(t)) << t;
    // Slope 15 (60,000,000 x 1024 / 4e9, truncated), intercept 0.
    EXPECT_EQ(CaliVideo_GetEnv(wide.get(), -2000000000), -29296875);
}

TEST(CaliVideo, FixDisabledAndShifts) {
    std::mt19937 rng(5);
    testutil::TempDir dir;
    // Shifts 0 and 31 are the ends of the accepted range; 32 is refused when loading, as the
    // broken-file table shows.
    for (int shift : {0, 1, 15, 31}) {
        for (int enable : {0, 1}) {
            VideoCali c = califix::RandomVideoCali(rng, 5, 3, 2, 0);
            c.pixelShift = uint8_t(shift);
            c.fixEnable = uint8_t(enable);
            // With f[0] = -32768 this gives the most negative product, -2,147,450,880, which just
            // fits 32 bits. A slope read as signed would be -1 and give 32768 instead.
            c.slope[0] = 65535;
            dir.Write("v.cal", califix::VideoCaliFile(c));
            VideoPtr v = Load(dir.file("v.cal"));
            ASSERT_NE(v, nullptr);
            std::vector<int16_t> f = RandomFrame(rng, 15);
            f[0] = -32768;
            const std::vector<int16_t> before = f;
            ASSERT_EQ(CaliVideo_Fix(v.get(), f.data()), 0);
            EXPECT_EQ(f, RefVideo(c, c.bad).Fix(before)) << shift << " " << enable;
            if (!enable) {
                EXPECT_EQ(f, before);
            }
        }
    }
}

TEST(CaliVideo, BrokenFiles) {
    std::mt19937 rng(11);
    const VideoCali good = califix::RandomVideoCali(rng, 6, 4, 3, 2);
    const std::string bytes = califix::VideoCaliFile(good);
    // The two outcomes are separate. CaliVideo_CheckFile reports 0 for files with faulty points,
    // shifts or bad-pixel records that CaliVideo_Create refuses, while a file of another camera
    // loads but fails the check.
    struct Case {
        const char* name;
        std::string file;
        bool creates;
        int check;
    };
    // Rebuilds the whole file from a changed copy, so its length still agrees with its header and
    // only the changed value can be the reason for refusal.
    auto with = [&](auto change) {
        VideoCali c = good;
        change(c);
        return califix::VideoCaliFile(c);
    };
    // Changes one byte and keeps the length, so the header promises a different size than the file
    // has. At offset 36, for example, width 6 becomes 255.
    auto patched = [&](size_t at, uint8_t v) {
        std::string b = bytes;
        b[at] = char(v);
        return b;
    };
    const Case cases[] = {
        {"good", bytes, true, 0},
        {"one byte longer", bytes + '\0', false, THALOX_ERR_DATA},
        {"one byte shorter", bytes.substr(0, bytes.size() - 1), false, THALOX_ERR_DATA},
        {"short header", bytes.substr(0, 100), false, THALOX_ERR_SHORT_READ},
        {"empty", "", false, THALOX_ERR_SHORT_READ},
        {"zero width", with([](VideoCali& c) { c.width = 0; }), false, THALOX_ERR_DATA},
        {"zero height", with([](VideoCali& c) { c.height = 0; }), false, THALOX_ERR_DATA},
        {"one point", with([](VideoCali& c) {
             // The shell list may stay longer, because the writer takes its point count from env
             // alone.
             c.env.resize(1);
             c.fpa.resize(1);
             c.offsets.resize(1);
         }),
         false, THALOX_ERR_DATA},
        {"no point", with([](VideoCali& c) {
             c.env.clear();
             c.fpa.clear();
             c.offsets.clear();
         }),
         false, THALOX_ERR_DATA},
        {"huge sizes", patched(36, 0xFF), false, THALOX_ERR_DATA},
        {"huge count", patched(40, 0xFF), false, THALOX_ERR_DATA},
        {"huge bad count", patched(47, 0xFF), false, THALOX_ERR_DATA},
        {"equal FPA", with([](VideoCali& c) { c.fpa[1] = c.fpa[0]; }), false, 0},
        {"falling FPA", with([](VideoCali& c) { std::swap(c.fpa[1], c.fpa[2]); }), false, 0},
        {"shift 32", with([](VideoCali& c) { c.pixelShift = 32; }), false, 0},
        {"shift 255", with([](VideoCali& c) { c.pixelShift = 255; }), false, 0},
        {"bad pixel outside", with([](VideoCali& c) { c.bad[0].pixel = 24; }), false, 0},
        {"no neighbour", with([](VideoCali& c) { c.bad[0].n = 0; }), false, 0},
        {"nine neighbours", with([](VideoCali& c) { c.bad[0].n = 9; }), false, 0},
        {"neighbour outside", with([](VideoCali& c) { c.bad[1].neighbours.back() = 1000; }), false, 0},
        {"other camera", with([](VideoCali& c) { c.cameraId = "VCAM1-0043"; }), true, THALOX_ERR_DATA},
    };
    testutil::TempDir dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dir.Write("v.cal", k.file);
        VideoPtr v = Load(dir.file("v.cal"));
        EXPECT_EQ(v != nullptr, k.creates);
        EXPECT_EQ(CaliVideo_CheckFile(dir.file("v.cal").c_str(), "VCAM1-0042"), k.check);
    }
    EXPECT_EQ(Load(dir.file("missing.cal")), nullptr);
    EXPECT_EQ(CaliVideo_CheckFile(dir.file("missing.cal").c_str(), "VCAM1-0042"), THALOX_ERR_OPEN_FILE);
    // A directory as the path must fail like a missing file.
    EXPECT_EQ(Load(dir.path()), nullptr);
    dir.Write("v.cal", bytes);
    // A short identity is compared as text and never read past its end.
    EXPECT_EQ(CaliVideo_CheckFile(dir.file("v.cal").c_str(), "V"), THALOX_ERR_DATA);
    EXPECT_EQ(CaliVideo_CheckFile(dir.file("v.cal").c_str(), ""), THALOX_ERR_DATA);
    EXPECT_EQ(CaliVideo_CheckFile(nullptr, "V"), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(CaliVideo_CheckFile(dir.file("v.cal").c_str(), nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(CaliVideo_Create(nullptr, nullptr), nullptr);
    EXPECT_EQ(CaliVideo_Nst(nullptr, 0, nullptr, nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(CaliVideo_Fix(nullptr, nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(CaliVideo_Com(nullptr, nullptr), THALOX_ERR_ARGUMENT);
    CaliVideo_Free(nullptr);
    // Both a null argument and a pointer to null must be accepted by CaliVideo_Free.
    CaliVideo* none = nullptr;
    CaliVideo_Free(&none);
}

TEST(CaliVideo, AllocationFailures) {
    std::mt19937 rng(3);
    testutil::TempDir dir;
    dir.Write("v.cal", califix::VideoCaliFile(califix::RandomVideoCali(rng, 16, 8, 3, 3)));
    // Raises the budget until creation succeeds. Every smaller budget must end in a null result,
    // not a crash.
    for (long budget = 0;; ++budget) {
        Sdk_SetAllocBudget(budget);
        CaliVideo* v = CaliVideo_Create(dir.file("v.cal").c_str(), nullptr);
        // Lifted straight after the call, so the limit cannot affect the cleanup or later tests.
        Sdk_SetAllocBudget(-1);
        if (v) {
            // Success below a budget of 5 would mean that fewer allocations were limited than
            // expected. The bound of 20 further down stops the loop if creation keeps failing.
            EXPECT_GE(budget, 5);
            CaliVideo_Free(&v);
            EXPECT_EQ(v, nullptr);
            break;
        }
        ASSERT_LT(budget, 20);
    }
}

// Zero-initialised, so a short identity is padded with zeros; the copy is cut at the field size,
// and an identity that fills it has no terminator.
ComHeader HeaderOf(const VideoCali& c) {
    ComHeader h{};
    std::memcpy(h.cameraId, c.cameraId.data(), std::min(c.cameraId.size(), sizeof h.cameraId));
    h.width = c.width;
    h.height = c.height;
    return h;
}

TEST(CaliVideo, CompensationTables) {
    std::mt19937 rng(21);
    VideoCali c = califix::RandomVideoCali(rng, 20, 10, 3, 6);
    testutil::TempDir dir;
    dir.Write("v.cal", califix::VideoCaliFile(c));
    // A table of other pixels, from a point list.
    const std::vector<ComPointStruct> pts = {{3, 3}, {4, 3}, {10, 7}, {19, 9}};
    ComRecord* recs = nullptr;
    const int n = Com_BuildTable(pts.data(), int64_t(pts.size()), 20, 10, &recs);
    ASSERT_EQ(n, 4);
    // Copied now because recs is altered and freed further down.
    const std::vector<VideoBad> comTable = FromRecords(recs, n);
    ASSERT_EQ(Com_WriteComFile(dir.file("own.com").c_str(), HeaderOf(c), recs, n), THALOX_OK);
    VideoCali other = c;
    other.cameraId = "VCAM1-0099";
    ASSERT_EQ(Com_WriteComFile(dir.file("other.com").c_str(), HeaderOf(other), recs, n), THALOX_OK);
    other = c;
    // 10x20 has the same 200 pixels as 20x10, so only comparing width and height separately can
    // reject this table.
    other.width = 10;
    other.height = 20;
    ASSERT_EQ(Com_WriteComFile(dir.file("size.com").c_str(), HeaderOf(other), recs, n), THALOX_OK);
    // A record with no neighbours makes the file invalid, as for the calibration object.
    recs[n - 1].n = 0;
    ASSERT_EQ(Com_WriteComFile(dir.file("zero.com").c_str(), HeaderOf(c), recs, n), THALOX_OK);
    ASSERT_EQ(Com_WriteComFile(dir.file("empty.com").c_str(), HeaderOf(c), nullptr, 0), THALOX_OK);
    Sdk_Free(recs);
    dir.Write("short.com", std::string(100, '\0'));

    // The table expected to apply. A ".com" file that cannot be used falls back to the
    // calibration's own bad pixels, whereas a valid empty one replaces them with nothing.
    enum Uses { Own, Com, None };
    struct Case {
        const char* com;
        Uses uses;
    };
    for (const Case& k : {Case{nullptr, Own}, Case{"own.com", Com}, Case{"other.com", Own}, Case{"size.com", Own},
                          Case{"short.com", Own}, Case{"missing.com", Own}, Case{"zero.com", Own},
                          Case{"empty.com", None}}) {
        SCOPED_TRACE(k.com ? k.com : "none");
        // A named string keeps the path alive while Load uses its c_str().
        const std::string com = k.com ? dir.file(k.com) : std::string();
        VideoPtr v = Load(dir.file("v.cal"), k.com ? com.c_str() : nullptr);
        ASSERT_NE(v, nullptr);
        const std::vector<VideoBad> table = k.uses == Com ? comTable : k.uses == Own ? c.bad : std::vector<VideoBad>{};
        std::vector<int16_t> f = RandomFrame(rng, 200), expect = f;
        RefCompensate(table, expect.data());
        ASSERT_EQ(CaliVideo_Com(v.get(), f.data()), 0);
        EXPECT_EQ(f, expect);
        // The offset frames were compensated with the same table.
        RefVideo ref(c, table);
        const std::vector<int16_t> src = RandomFrame(rng, 200);
        std::vector<int16_t> dst(200);
        CaliVideo_Nst(v.get(), c.fpa[1] + 500, src.data(), dst.data());
        EXPECT_EQ(dst, ref.Nst(c.fpa[1] + 500, src));
    }
}

std::string BadList(const std::string& id, int32_t w, int32_t h, const std::vector<ComPointStruct>& pts,
                    int32_t count = INT32_MIN) {
    // The length follows pts, not count, so passing count yields a list whose header disagrees
    // with its points. INT32_MIN stands for the real number.
    std::string b(44 + 4 * pts.size(), '\0');
    califix::Put(b, 0, id.data(), std::min<size_t>(id.size(), 32));
    califix::PutI32(b, 32, w);
    califix::PutI32(b, 36, h);
    califix::PutI32(b, 40, count == INT32_MIN ? int32_t(pts.size()) : count);
    if (!pts.empty()) califix::Put(b, 44, pts.data(), 4 * pts.size());
    return b;
}

std::vector<ComRecord> ReadCom(const std::string& path) {
    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. With
    // count starting at -1, a read that leaves it untouched gives an empty vector.
    ComHeader h;
    ComRecord* recs = nullptr;
    int count = -1;
    EXPECT_EQ(Com_ReadComFile(path.c_str(), &h, &recs, &count), THALOX_OK);
    std::vector<ComRecord> out(recs, recs + std::max(count, 0));
    Sdk_Free(recs);
    return out;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameRecords(const std::vector<ComRecord>& a, const ComRecord* b, int n) {
    // Compares whole records byte for byte, unused neighbour slots included. The n == 0 test keeps
    // possibly null pointers away from memcmp.
    return int(a.size()) == n && (n == 0 || std::memcmp(a.data(), b, a.size() * sizeof(ComRecord)) == 0);
}

std::vector<ComPointStruct> AllPixels(uint16_t w, uint16_t h) {
    std::vector<ComPointStruct> all;
    for (uint16_t y = 0; y < h; ++y)
        for (uint16_t x = 0; x < w; ++x) all.push_back({x, y});
    return all;
}

TEST(CaliVideo, ProcessBadList) {
    std::mt19937 rng(31);
    VideoCali c = califix::RandomVideoCali(rng, 24, 12, 2, 5);
    testutil::TempDir dir;
    dir.Write("v.cal", califix::VideoCaliFile(c));
    std::vector<ComPointStruct> own;
    // Turns a pixel index back into column and row: in a 24-wide frame, pixel 50 is (2, 2).
    for (const VideoBad& r : c.bad) own.push_back({uint16_t(r.pixel % 24), uint16_t(r.pixel / 24)});
    const std::vector<ComPointStruct> fresh = {{1, 1}, {2, 1}, {23, 11}};
    const std::string comPath = dir.file("v.com");

    // New points: the table of the file's bad pixels followed by the list's.
    dir.Write("new.bad", BadList(c.cameraId, 24, 12, fresh));
    VideoPtr v = Load(dir.file("v.cal"));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(Com_ProcessVideo(v.get(), dir.file("new.bad").c_str(), comPath.c_str()), 0);
    // The file's own pixels must come first, since the records are compared in order.
    std::vector<ComPointStruct> merged = own;
    merged.insert(merged.end(), fresh.begin(), fresh.end());
    ComRecord* expect = nullptr;
    const int n = Com_BuildTable(merged.data(), int64_t(merged.size()), 24, 12, &expect);
    ASSERT_EQ(n, 8);
    EXPECT_TRUE(SameRecords(ReadCom(comPath), expect, n));
    // A calibration loaded with it compensates every pixel of the merged list.
    VideoPtr withCom = Load(dir.file("v.cal"), comPath.c_str());
    std::vector<int16_t> f = RandomFrame(rng, 288), ref = f;
    RefCompensate(FromRecords(expect, n), ref.data());
    CaliVideo_Com(withCom.get(), f.data());
    EXPECT_EQ(f, ref);
    Sdk_Free(expect);

    // An empty list rebuilds the table from the file's own bad pixels alone.
    dir.Write("empty.bad", BadList(c.cameraId, 24, 12, {}));
    ASSERT_EQ(Com_ProcessVideo(v.get(), dir.file("empty.bad").c_str(), comPath.c_str()), 0);
    ASSERT_EQ(Com_BuildTable(own.data(), int64_t(own.size()), 24, 12, &expect), 5);
    EXPECT_TRUE(SameRecords(ReadCom(comPath), expect, 5));
    Sdk_Free(expect);

    // Nothing new: the loaded ".com" file goes, and nothing is written.
    dir.Write("known.bad", BadList(c.cameraId, 24, 12, {own[1], own[3]}));
    // Uses withCom, the object that loaded this file; v, loaded without one, must leave the path
    // alone below.
    ASSERT_EQ(Com_ProcessVideo(withCom.get(), dir.file("known.bad").c_str(), comPath.c_str()), 0);
    struct stat st;
    EXPECT_NE(stat(comPath.c_str(), &st), 0);
    // Without a loaded table an unrelated file at that path stays.
    dir.Write("v.com", "unrelated");
    ASSERT_EQ(Com_ProcessVideo(v.get(), dir.file("known.bad").c_str(), comPath.c_str()), 0);
    EXPECT_EQ(stat(comPath.c_str(), &st), 0);

    struct Case {
        const char* name;
        std::string list;
        int code;
    };
    // In these cases -1 means another camera or size, -2 a list that is malformed or has a point
    // outside the frame, and -5 that no good pixel is left to repair from. The huge count times 4
    // bytes is 2^32, which would wrap to 0 in 32-bit arithmetic.
    const Case cases[] = {
        {"other camera", BadList("VCAM1-0043", 24, 12, fresh), -1},
        {"other width", BadList(c.cameraId, 23, 12, {{1, 1}}), -1},
        {"other height", BadList(c.cameraId, 24, 13, {{1, 1}}), -1},
        {"point outside", BadList(c.cameraId, 24, 12, {{24, 0}}), -2},
        {"count beyond the points", BadList(c.cameraId, 24, 12, fresh, 4), -2},
        {"huge count", BadList(c.cameraId, 24, 12, fresh, 0x40000000), -2},
        {"truncated", BadList(c.cameraId, 24, 12, fresh).substr(0, 30), -2},
        {"every pixel listed", BadList(c.cameraId, 24, 12, AllPixels(24, 12)), -5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dir.Write("x.bad", k.list);
        // Written anew for each case, so the comparison below detects both an overwritten and a
        // deleted file.
        dir.Write("v.com", "unrelated");
        EXPECT_EQ(Com_ProcessVideo(v.get(), dir.file("x.bad").c_str(), comPath.c_str()), k.code);
        EXPECT_EQ(FileText(comPath), "unrelated");
    }
    EXPECT_EQ(Com_ProcessVideo(nullptr, dir.file("new.bad").c_str(), comPath.c_str()), -1);
    EXPECT_EQ(Com_ProcessVideo(v.get(), dir.file("missing.bad").c_str(), comPath.c_str()), -2);
    // The list is valid, so the failure comes from the output path, whose directory does not
    // exist.
    EXPECT_EQ(Com_ProcessVideo(v.get(), dir.file("new.bad").c_str(), dir.file("no/such/v.com").c_str()), -7);
    EXPECT_EQ(Com_ProcessVideo(v.get(), dir.file("new.bad").c_str(), nullptr), -7);
}

}  // namespace
