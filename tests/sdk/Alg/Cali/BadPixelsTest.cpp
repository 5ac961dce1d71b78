// Bad-pixel lists and compensation tables: the table computation against its
// rules, application against a slow reference, and the ".bad" and ".com" files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Common/Alloc.h"
#include "tests/TestUtil.h"

#include <unistd.h>

namespace {

using PixelList = std::vector<ComPointStruct>;

// Builds the file image by offset: id at 0, width at 32, height at 36, count at 40, then four
// bytes per point from 44. count is written as given and need not match pts, which is how the
// broken files below get a count of -1 or 1 << 30.
std::vector<uint8_t> BadBytes(const char* id, int32_t w, int32_t h, int32_t count, const PixelList& pts) {
    std::vector<uint8_t> b(44 + pts.size() * 4, 0);
    std::strncpy(reinterpret_cast<char*>(b.data()), id, 32);
    std::memcpy(&b[32], &w, 4);
    std::memcpy(&b[36], &h, 4);
    std::memcpy(&b[40], &count, 4);
    // With no points the vector ends at 44, so &b[44] would index past its end.
    if (!pts.empty()) std::memcpy(&b[44], pts.data(), pts.size() * 4);
    return b;
}

std::vector<ComRecord> BadTable(int w, int h, const PixelList& pts) {
    std::vector<uint8_t> bytes = BadBytes("CAM", w, h, int32_t(pts.size()), pts);
    // Starts as null so that a run giving 0 records copies an empty range. The table comes from
    // malloc, so it is copied and released with std::free.
    ComRecord* out = nullptr;
    const int n = Com_ProcessX(reinterpret_cast<const BadFileStruct*>(bytes.data()), &out);
    std::vector<ComRecord> t(out, out + n);
    std::free(out);
    return t;
}

// Row by row from the top left: in a frame 8 wide, (3, 2) is 2 * 8 + 3 = 19.
uint32_t Idx(int w, int x, int y) { return uint32_t(y * w + x); }

// Only the first n slots count. The unused ones hold 0, which is also the index of a real pixel,
// so the value alone can't tell them apart.
std::vector<uint32_t> Neighbours(const ComRecord& r) { return {r.neighbours, r.neighbours + r.n}; }

TEST(BadPixels, EdgeCases) {
    const int w = 8, h = 6;
    // One pixel in the middle: all eight neighbours in the fixed order.
    auto t = BadTable(w, h, {{3, 2}});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].pixel, Idx(w, 3, 2));
    // The order is row by row, left to right, with the pixel itself left out: for pixel 19 that is
    // 10, 11, 12, 18, 20, 26, 27, 28.
    EXPECT_EQ(Neighbours(t[0]), (std::vector<uint32_t>{Idx(w, 2, 1), Idx(w, 3, 1), Idx(w, 4, 1), Idx(w, 2, 2),
                                                        Idx(w, 4, 2), Idx(w, 2, 3), Idx(w, 3, 3), Idx(w, 4, 3)}));
    // Corners: three.
    t = BadTable(w, h, {{0, 0}});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(Neighbours(t[0]), (std::vector<uint32_t>{Idx(w, 1, 0), Idx(w, 0, 1), Idx(w, 1, 1)}));
    // Slot 3 is the first one unused by a corner and must be zeroed.
    EXPECT_EQ(t[0].neighbours[3], 0u);
    t = BadTable(w, h, {{7, 5}});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(Neighbours(t[0]), (std::vector<uint32_t>{Idx(w, 6, 4), Idx(w, 7, 4), Idx(w, 6, 5)}));
    // Two adjacent: the first uses only good pixels, the second the first.
    t = BadTable(w, h, {{4, 3}, {3, 3}});
    ASSERT_EQ(t.size(), 2u);
    // The list names (4, 3) first, yet (3, 3) leads the table: both have seven good neighbours,
    // and the lower index goes first.
    EXPECT_EQ(t[0].pixel, Idx(w, 3, 3));
    EXPECT_EQ(t[0].n, 7u);
    EXPECT_EQ(t[1].pixel, Idx(w, 4, 3));
    EXPECT_EQ(t[1].n, 8u);
    // With all eight neighbours present, slot 3 is the left one, here the pixel repaired by the
    // record before. This is why records must be applied in table order.
    EXPECT_EQ(t[1].neighbours[3], Idx(w, 3, 3));
    // A 3x3 block: corners, then edges, the centre last with eight repaired neighbours.
    PixelList block;
    for (int y = 1; y <= 3; ++y)
        for (int x = 2; x <= 4; ++x) block.push_back({uint16_t(x), uint16_t(y)});
    t = BadTable(w, h, block);
    ASSERT_EQ(t.size(), 9u);
    // A corner of the block has three of its eight neighbours inside the block, which leaves five
    // good ones. An edge pixel starts with only three and gains more once the corners beside it
    // are repaired, so it has to come later.
    const std::set<uint32_t> corners = {Idx(w, 2, 1), Idx(w, 4, 1), Idx(w, 2, 3), Idx(w, 4, 3)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners.count(t[i].pixel), 1u) << i;
        EXPECT_EQ(t[i].n, 5u);
    }
    for (int i = 4; i < 8; ++i) EXPECT_EQ(corners.count(t[i].pixel), 0u) << i;
    EXPECT_EQ(t[8].pixel, Idx(w, 3, 2));
    EXPECT_EQ(t[8].n, 8u);
    // Duplicates count once, points outside are ignored, an empty list gives nothing.
    t = BadTable(w, h, {{1, 1}, {1, 1}, {8, 0}, {0, 6}, {1, 1}});
    // (8, 0) and (0, 6) each lie one step outside the 8 x 6 frame, so only (1, 1) is left.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(BadTable(w, h, {}).size(), 0u);
    EXPECT_EQ(BadTable(w, h, {{9, 9}}).size(), 0u);
    // A marker address that is never dereferenced: it shows that a null list returns 0 without
    // writing the output pointer.
    ComRecord* untouched = reinterpret_cast<ComRecord*>(0x1);
    EXPECT_EQ(Com_ProcessX(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<ComRecord*>(0x1));
    // Every pixel bad: the first record has no neighbour, and applying skips it.
    t = BadTable(2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].pixel, 0u);
    // With no good pixel anywhere there is nothing to start from, so one record has to go first
    // with an empty list. The others can then use that pixel.
    EXPECT_EQ(t[0].n, 0u);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i].n, 0u);
    int16_t frame[4] = {1, 2, 3, 4};
    Com_Apply(t.data(), int(t.size()), frame, 4);
    EXPECT_EQ(frame[0], 1);
}

// Applies the table the slow way: each record's listed neighbours averaged in order.
void ReferenceApply(const std::vector<ComRecord>& t, std::vector<int16_t>& f) {
    // Works in place and in table order, since later records read pixels that earlier ones have
    // just written.
    for (const ComRecord& r : t) {
        if (r.n == 0) continue;
        long long sum = 0;
        for (uint32_t k = 0; k < r.n; ++k) sum += f[r.neighbours[k]];
        // Integer division drops the fraction toward zero: a sum of -7 over two neighbours gives
        // -3, not -4. Com_Apply has to match this exactly.
        f[r.pixel] = int16_t(sum / (long long)r.n);
    }
}

TEST(BadPixels, TablesFollowTheirRulesAndApplyLikeTheReference) {
    struct Case {
        int w, h, count;
        bool clustered;
    };
    // The sizes include the extremes: 1 x 1 has no neighbour at all, and 40 x 1 has no row above
    // or below, so at most two. count is the number of draws; repeated points make the number of
    // distinct bad pixels smaller.
    const Case cases[] = {{1, 1, 1, false},  {3, 3, 4, true},     {17, 9, 30, false},
                          {64, 48, 200, false}, {64, 48, 600, true}, {40, 1, 12, false}};
    uint32_t seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.count);
        // Each case gets a seed of its own, 3 to 8, so its points stay the same on every run.
        std::mt19937 rng(seed++);
        PixelList pts;
        for (int i = 0; i < c.count; ++i) {
            int x = int(rng() % c.w), y = int(rng() % c.h);
            // A clustered case walks at most one pixel per axis from the last point and is held
            // inside the frame. This builds connected patches, where records have to lean on
            // pixels repaired before them.
            if (c.clustered && i > 0) {
                x = std::clamp(int(pts.back().x) + int(rng() % 3) - 1, 0, c.w - 1);
                y = std::clamp(int(pts.back().y) + int(rng() % 3) - 1, 0, c.h - 1);
            }
            pts.push_back({uint16_t(x), uint16_t(y)});
        }
        const auto t = BadTable(c.w, c.h, pts);
        // The map folds repeated points into one, so the table must hold one record for each
        // distinct bad pixel.
        std::vector<uint8_t> bad(size_t(c.w) * c.h, 0);
        for (const auto& p : pts) bad[size_t(p.y) * c.w + p.x] = 1;
        ASSERT_EQ(t.size(), size_t(std::count(bad.begin(), bad.end(), 1)));
        // Each record lists exactly the neighbours good at its turn, in the fixed order.
        std::vector<uint8_t> good(bad.size());
        // good replays the repair: it starts with the sound pixels and gains one with each record.
        for (size_t i = 0; i < bad.size(); ++i) good[i] = !bad[i];
        for (const ComRecord& r : t) {
            ASSERT_LT(r.pixel, bad.size());
            ASSERT_TRUE(bad[r.pixel]);
            // A pixel already repaired must not come up again. Together with the size check above,
            // this means each bad pixel has exactly one record.
            ASSERT_FALSE(good[r.pixel]);
            const int x = int(r.pixel % c.w), y = int(r.pixel / c.w);
            // Holds the neighbours usable at this turn. A bad pixel whose own record comes later
            // is not among them, so a record that reads it too early fails below.
            std::vector<uint32_t> want;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < c.w && ny < c.h && good[Idx(c.w, nx, ny)])
                        want.push_back(Idx(c.w, nx, ny));
                }
            // A record may use fewer than all good neighbours only when they became good later.
            for (uint32_t nb : Neighbours(r)) ASSERT_TRUE(std::count(want.begin(), want.end(), nb)) << nb;
            for (int k = int(r.n); k < 8; ++k) ASSERT_EQ(r.neighbours[k], 0u);
            // Set only after the checks, so that a record can't count its own pixel but later ones
            // can.
            good[r.pixel] = 1;
        }
        // Applied, the result does not depend on what the bad pixels held.
        std::vector<int16_t> frame(bad.size());
        for (auto& v : frame) v = int16_t(rng());
        std::vector<int16_t> other = frame;
        // The second frame differs from the first at the bad pixels only, so equal results show
        // that their old values were never read.
        for (size_t i = 0; i < bad.size(); ++i)
            if (bad[i]) other[i] = int16_t(rng());
        std::vector<int16_t> want = frame;
        ReferenceApply(t, want);
        Com_Apply(t.data(), int(t.size()), frame.data(), frame.size());
        Com_Apply(t.data(), int(t.size()), other.data(), other.size());
        EXPECT_EQ(frame, want);
        // When no pixel is good, as in the 1 x 1 case, the first record is skipped and its old
        // value remains. The result then does depend on what the bad pixels held, so the
        // comparison is left out.
        if (std::count(bad.begin(), bad.end(), 0) > 0) {
            EXPECT_EQ(other, want);
        }
    }
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Gives n distinct points, row by row. With w = 64, 500 points end at (51, 7), and even 1025 stay
// within 32 rows, so the large lists below are judged by their count and not by their positions.
PixelList Line(int n, int w) {
    PixelList p;
    for (int i = 0; i < n; ++i) p.push_back({uint16_t(i % w), uint16_t(i / w)});
    return p;
}

TEST(BadPixels, BadFileWrittenThenReadBack) {
    testutil::TempDir dir;
    // (639, 511) is the last pixel of a 640 x 512 frame, so both ends of the valid range are
    // covered.
    const std::vector<uint8_t> bytes = BadBytes("TX640-0001", 640, 512, 3, {{1, 2}, {639, 511}, {0, 0}});
    const auto* list = reinterpret_cast<const BadFileStruct*>(bytes.data());
    const std::string path = dir.file("list.bad");
    ASSERT_EQ(Com_WriteBadFile(path.c_str(), list), THALOX_OK);
    EXPECT_EQ(ReadAll(path), bytes);
    BadFileStruct* back = nullptr;
    ASSERT_EQ(Com_ReadBadFile(path.c_str(), &back), THALOX_OK);
    // Compares the whole image, 44 + 3 * 4 = 56 bytes. The list belongs to the caller and is
    // released with Sdk_Free, unlike the table from Com_ProcessX.
    EXPECT_EQ(std::memcmp(back, bytes.data(), bytes.size()), 0);
    Sdk_Free(back);
    BadFileCheck expect{};
    std::strcpy(expect.cameraId, "TX640-0001");
    expect.width = 640;
    expect.height = 512;
    EXPECT_EQ(Com_CheckFile(path.c_str(), &expect), THALOX_OK);
    // Only the finished file may remain in the folder, with no temporary one beside it.
    EXPECT_EQ(testutil::FilesIn(dir.path()), std::vector<std::string>{"list.bad"});
}

TEST(BadPixels, BrokenBadFiles) {
    testutil::TempDir dir;
    BadFileCheck expect{};
    std::strcpy(expect.cameraId, "TX640-0001");
    expect.width = 64;
    expect.height = 32;
    auto with = [](std::vector<uint8_t> b, size_t extra) {
        b.resize(b.size() + extra, 0);
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t less) {
        b.resize(b.size() - less);
        return b;
    };
    // The two functions judge the same bytes differently. Com_CheckFile compares id and size with
    // expect, takes at most 500 points and tolerates bytes after the last one. Com_ReadBadFile
    // ignores which camera it is, takes up to 1024 points and wants the exact length.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int check;  // Com_CheckFile
        int read;   // Com_ReadBadFile
    };
    // The reader gives this one code for each refusal in the table, while the check tells the
    // reasons apart.
    const int bad = THALOX_ERR_UNSUPPORTED;
    // Several rows sit right at a limit: 500 against 501 for the check, 1024 against 1025 for the
    // reader, and x = 64 or y = 32 as the first positions outside a 64 x 32 frame.
    const Case cases[] = {
        {"good", BadBytes("TX640-0001", 64, 32, 2, {{1, 1}, {63, 31}}), 0, 0},
        {"short header", cut(BadBytes("TX640-0001", 64, 32, 0, {}), 1), THALOX_ERR_SHORT_READ, bad},
        {"45 bytes, no points", with(BadBytes("TX640-0001", 64, 32, 0, {}), 1), 0, bad},
        {"no points", BadBytes("TX640-0001", 64, 32, 0, {}), 0, 0},
        {"other model letters", BadBytes("QQ999-0001", 64, 32, 0, {}), 0, 0},
        {"other camera", BadBytes("TX640-0002", 64, 32, 0, {}), THALOX_ERR_FILE_FORMAT, 0},
        {"other width", BadBytes("TX640-0001", 65, 32, 0, {}), THALOX_ERR_FILE_FORMAT, 0},
        {"other height", BadBytes("TX640-0001", 64, 31, 0, {}), THALOX_ERR_FILE_FORMAT, 0},
        {"500 points", BadBytes("TX640-0001", 64, 32, 500, Line(500, 64)), 0, 0},
        {"501 points", BadBytes("TX640-0001", 64, 32, 501, Line(501, 64)), THALOX_ERR_FILE_FORMAT, 0},
        {"1024 points", BadBytes("TX640-0001", 64, 32, 1024, Line(1024, 64)), THALOX_ERR_FILE_FORMAT, 0},
        {"1025 points", BadBytes("TX640-0001", 64, 32, 1025, Line(1025, 64)), THALOX_ERR_FILE_FORMAT, bad},
        {"negative count", BadBytes("TX640-0001", 64, 32, -1, {}), THALOX_ERR_FILE_FORMAT, bad},
        {"huge count", BadBytes("TX640-0001", 64, 32, 1 << 30, {}), THALOX_ERR_FILE_FORMAT, bad},
        {"missing point", cut(BadBytes("TX640-0001", 64, 32, 2, {{1, 1}, {2, 2}}), 4), THALOX_ERR_SHORT_READ, bad},
        {"extra bytes", with(BadBytes("TX640-0001", 64, 32, 1, {{1, 1}}), 2), 0, bad},
        {"x outside", BadBytes("TX640-0001", 64, 32, 1, {{64, 0}}), THALOX_ERR_DATA, bad},
        {"y outside", BadBytes("TX640-0001", 64, 32, 1, {{0, 32}}), THALOX_ERR_DATA, bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("cam.bad");
        WriteAll(path, c.bytes);
        EXPECT_EQ(Com_CheckFile(path.c_str(), &expect), c.check);
        BadFileStruct* list = nullptr;
        EXPECT_EQ(Com_ReadBadFile(path.c_str(), &list), c.read);
        // A list is handed out on success only; after a refusal the pointer is still null.
        EXPECT_EQ(list != nullptr, c.read == 0);
        Sdk_Free(list);
        EXPECT_EQ(ReadAll(path), c.bytes);
    }
    EXPECT_EQ(Com_CheckFile(dir.file("missing.bad").c_str(), &expect), THALOX_ERR_OPEN_FILE);
    // A folder counts as a file that can't be opened, the same as a missing one.
    EXPECT_EQ(Com_CheckFile(dir.path().c_str(), &expect), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(Com_CheckFile(nullptr, &expect), THALOX_ERR_ARGUMENT);
}

// The count is left at 0 here; Com_WriteComFile fills it in from its own argument, as the check of
// byte 40 below shows.
ComHeader Header(uint16_t w, uint16_t h) {
    ComHeader hd{};
    std::strcpy(hd.cameraId, "TX640-0001");
    hd.width = w;
    hd.height = h;
    return hd;
}

TEST(BadPixels, ComFiles) {
    testutil::TempDir dir;
    const std::string path = dir.file("cam.com");
    const auto table = BadTable(32, 16, {{3, 3}, {4, 3}, {0, 0}, {31, 15}});
    ASSERT_EQ(Com_WriteComFile(path.c_str(), Header(32, 16), table.data(), int(table.size())), THALOX_OK);
    const std::vector<uint8_t> written = ReadAll(path);
    // A record takes 40 bytes: pixel, n and eight neighbour indices of four bytes each. Four
    // records after the 128-byte header make 288.
    ASSERT_EQ(written.size(), 128 + 40 * table.size());
    EXPECT_EQ(written[40], table.size());
    EXPECT_EQ(std::memcmp(written.data() + 128, table.data(), 40 * table.size()), 0);
    ComHeader h{};
    ComRecord* recs = nullptr;
    int count = -1;
    ASSERT_EQ(Com_ReadComFile(path.c_str(), &h, &recs, &count), THALOX_OK);
    EXPECT_EQ(count, int(table.size()));
    EXPECT_EQ(std::memcmp(recs, table.data(), 40 * table.size()), 0);
    EXPECT_STREQ(h.cameraId, "TX640-0001");
    EXPECT_EQ(h.width, 32);
    EXPECT_EQ(h.height, 16);
    Sdk_Free(recs);

    // Writes refused leave the old file as it was and no temporary file behind.
    EXPECT_EQ(Com_WriteComFile(path.c_str(), Header(32, 16), table.data(), 65536), THALOX_ERR_FILE_FORMAT);
    EXPECT_EQ(Com_WriteComFile(path.c_str(), Header(32, 16), table.data(), -1), THALOX_ERR_FILE_FORMAT);
    EXPECT_EQ(Com_WriteComFile(dir.file("no/such.com").c_str(), Header(32, 16), table.data(), 1),
              THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(ReadAll(path), written);
    EXPECT_EQ(testutil::FilesIn(dir.path()), std::vector<std::string>{"cam.com"});

    // Broken files: each refused, nothing changed on disk.
    auto patch = [&](size_t at, uint32_t v) {
        // Changes a copy, so each broken file differs from the good one in a single four-byte
        // value.
        std::vector<uint8_t> b = written;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int rc;
        int count;
    };
    std::vector<uint8_t> extra = written;
    extra.push_back(0);
    // The first record starts at 128, with pixel at +0, n at +4 and its first neighbour at +8. An
    // index of 32 * 16 = 512 is the first one outside the frame, n = 0 and n = 9 lie just outside
    // 1 to 8, and the count must match the file length exactly.
    const Case cases[] = {
        {"short header", std::vector<uint8_t>(written.begin(), written.begin() + 127), THALOX_ERR_SHORT_READ, 0},
        {"count above the records", patch(40, uint32_t(table.size() + 1)), THALOX_ERR_FILE_FORMAT, 0},
        {"count below the records", patch(40, uint32_t(table.size() - 1)), THALOX_ERR_FILE_FORMAT, 0},
        {"extra byte", extra, THALOX_ERR_FILE_FORMAT, 0},
        {"n = 9", patch(128 + 4, 9), THALOX_ERR_FILE_FORMAT, 0},
        {"n = 0", patch(128 + 4, 0), THALOX_ERR_FILE_FORMAT, 0},
        {"pixel outside", patch(128, 32 * 16), THALOX_ERR_FILE_FORMAT, 0},
        {"neighbour outside", patch(128 + 8, 32 * 16), THALOX_ERR_FILE_FORMAT, 0},
        {"no records", std::vector<uint8_t>(written.begin(), written.begin() + 40), THALOX_ERR_SHORT_READ, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.file("broken.com");
        WriteAll(p, c.bytes);
        recs = nullptr;
        count = -1;
        EXPECT_EQ(Com_ReadComFile(p.c_str(), &h, &recs, &count), c.rc);
        if (c.rc == THALOX_OK) {
            EXPECT_EQ(count, c.count);
        }
        Sdk_Free(recs);
        EXPECT_EQ(ReadAll(p), c.bytes);
    }
    std::vector<uint8_t> empty(128, 0);
    WriteAll(dir.file("empty.com"), empty);
    // Preset to a marker so that the null seen below must have been written by the reader. A
    // header of zeros with no records is a valid, empty table.
    recs = reinterpret_cast<ComRecord*>(0x1);
    EXPECT_EQ(Com_ReadComFile(dir.file("empty.com").c_str(), &h, &recs, &count), THALOX_OK);
    EXPECT_EQ(recs, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Com_ReadComFile(dir.file("missing.com").c_str(), &h, &recs, &count), THALOX_ERR_OPEN_FILE);
}

TEST(BadPixels, RemovingTheLoadedTableRemovesNothingElse) {
    testutil::TempDir dir;
    const std::vector<uint8_t> bytes(128, 0);
    WriteAll(dir.file("loaded.com"), bytes);
    WriteAll(dir.file("other.com"), bytes);
    // The link leads to the loaded file itself, so following it would make the two paths look
    // equal.
    ASSERT_EQ(symlink(dir.file("loaded.com").c_str(), dir.file("link.com").c_str()), 0);
    struct Case {
        const char* loaded;
        const char* target;
        bool removed;
    };
    // The row that really removes the file has to stay last, because the rows before it need
    // loaded.com to exist.
    const Case cases[] = {
        {"", "other.com", false},                   // nothing loaded
        {"loaded.com", "other.com", false},         // another file at the configured path
        {"loaded.com", "missing.com", false},
        {"loaded.com", "link.com", false},          // a link is not the file itself
        {"gone.com", "other.com", false},
        {"loaded.com", "loaded.com", true},
    };
    for (const Case& c : cases) {
        // An empty name is passed on as empty instead of being joined to the folder, so it means
        // that nothing is loaded.
        const std::string loaded = *c.loaded ? dir.file(c.loaded) : std::string();
        EXPECT_EQ(Com_RemoveLoaded(loaded.c_str(), dir.file(c.target).c_str()), c.removed) << c.target;
    }
    EXPECT_EQ(ReadAll(dir.file("other.com")), bytes);
    auto names = testutil::FilesIn(dir.path());
    std::sort(names.begin(), names.end());
    // link.com is still listed although its target is gone: the link itself was never removed.
    EXPECT_EQ(names, (std::vector<std::string>{"link.com", "other.com"}));
    EXPECT_FALSE(Com_RemoveLoaded(nullptr, dir.file("other.com").c_str()));
}

}  // namespace
