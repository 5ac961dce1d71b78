// The built-in palettes and the text export.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Alg/Measure/ExportText.h"
#include "sdk/Alg/TestFrames.h"

namespace {

// Checks the twelve built-in palettes entry by entry and the files written by Thalox_ExportText
// byte by byte. A palette entry is stored as blue, green, red and 255; Colour holds the first
// three in that order and Entry compares them and explains a mismatch. The export tests write to a
// temporary path, read the whole file back and delete it. The exporter keeps a table and a buffer
// between calls, so the tests that count rebuilds or release this memory have to allow for what
// ran earlier in the same process.
struct Colour {
    int b, g, r;
};

::testing::AssertionResult Entry(const PaletteData& p, int i, Colour c) {
    const uint8_t* e = p.colors[i];
    if (e[0] == c.b && e[1] == c.g && e[2] == c.r && e[3] == 255) return ::testing::AssertionSuccess();
    // The bytes are cast to int because a stream would print uint8_t values as characters.
    return ::testing::AssertionFailure() << p.name << " entry " << i << " is " << int(e[0]) << "," << int(e[1]) << ","
                                         << int(e[2]) << "," << int(e[3]) << " expected " << c.b << "," << c.g << ","
                                         << c.r << ",255";
}

}  // namespace

TEST(Palette, NamesOrderAndAnchors) {
    int count = -1;
    PaletteData* p = Thalox_AllocPaletteData(&count);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(count, 12);
    const char* names[] = {"Autumn", "BlackHot", "GlowBow", "HighContrast", "HotMetal", "IronBow",
                           "Jet",    "RainBow",  "RedSaturation", "WhiteHot", "Winter",   "IronBow2"};
    for (int k = 0; k < 12; ++k) {
        EXPECT_STREQ(p[k].name, names[k]);
        // The name field has 32 bytes and the whole rest must be zero, not just the terminator:
        // for "Jet" these are bytes 3 to 31.
        for (size_t i = std::strlen(names[k]); i < 32; ++i) EXPECT_EQ(p[k].name[i], 0);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(p[k].colors[i][3], 255) << names[k] << " " << i;
    }
    // palette is a position in names above, so a change of order there gives the anchors another
    // meaning. {6, 255, {0, 0, 131}} is the dark red end of Jet.
    struct Anchor {
        int palette, index;
        Colour c;
    };
    const Anchor anchors[] = {
        {0, 0, {0, 0, 0}},        {0, 64, {36, 22, 203}},   {0, 128, {0, 90, 255}},   {0, 192, {0, 214, 255}},
        {0, 255, {251, 254, 255}}, {2, 0, {0, 0, 50}},      {2, 50, {0, 50, 50}},     {2, 100, {0, 100, 118}},
        {2, 200, {0, 200, 255}},  {2, 255, {0, 255, 255}},  {3, 0, {0, 0, 0}},        {3, 32, {224, 0, 224}},
        {3, 64, {203, 0, 56}},    {3, 96, {231, 168, 0}},   {3, 128, {119, 186, 0}},  {3, 160, {0, 179, 105}},
        {3, 192, {0, 182, 235}},  {3, 224, {35, 35, 198}},  {3, 255, {252, 252, 252}}, {4, 255, {255, 255, 255}},
        {5, 0, {0, 0, 0}},        {5, 32, {122, 0, 26}},    {5, 64, {138, 0, 111}},   {5, 96, {148, 5, 192}},
        {5, 128, {69, 60, 232}},  {5, 160, {15, 115, 255}}, {5, 192, {15, 170, 255}}, {5, 224, {22, 225, 255}},
        {5, 255, {255, 255, 255}}, {6, 0, {127, 0, 0}},     {6, 32, {255, 0, 0}},     {6, 96, {255, 255, 0}},
        {6, 128, {128, 255, 127}}, {6, 160, {0, 255, 255}}, {6, 224, {0, 0, 255}},    {6, 255, {0, 0, 131}},
        {7, 0, {50, 0, 0}},       {7, 32, {152, 63, 0}},    {7, 64, {255, 127, 0}},   {7, 96, {128, 191, 127}},
        {7, 128, {0, 255, 255}},  {7, 160, {63, 128, 255}}, {7, 192, {127, 0, 255}},  {7, 224, {191, 127, 255}},
        {7, 255, {253, 251, 255}}, {8, 100, {127, 127, 127}}, {8, 150, {191, 191, 191}}, {8, 160, {195, 195, 204}},
        {8, 200, {195, 195, 255}}, {8, 230, {89, 89, 255}}, {8, 255, {0, 0, 255}},    {9, 255, {255, 255, 255}},
        {10, 0, {255, 255, 255}}, {10, 50, {205, 205, 128}}, {10, 100, {155, 155, 0}}, {10, 130, {125, 125, 72}},
        {10, 200, {55, 55, 242}}, {10, 255, {0, 0, 255}},
    };
    for (const auto& a : anchors) EXPECT_TRUE(Entry(p[a.palette], a.index, a.c));

    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(Entry(p[1], i, {255 - i, 255 - i, 255 - i}));
        EXPECT_TRUE(Entry(p[9], i, {i, i, i}));
        EXPECT_EQ(p[2].colors[i][1], i) << "GlowBow green";
        if (i < 255) {
            // Red climbs by 2 per entry and is full from entry 128 on; then blue and green follow,
            // so entry 129 is {2, 2, 255}. Entry 255 is left out because the formula gives 254
            // there while the anchor asks for 255.
            const int bg = i <= 128 ? 0 : 2 * (i - 128);
            EXPECT_TRUE(Entry(p[4], i, {bg, bg, std::min(255, 2 * i)}));
        }
        // IronBow2 is IronBow backwards: its entry 0 equals entry 255 of the other, which is
        // white.
        EXPECT_EQ(std::memcmp(p[11].colors[i], p[5].colors[255 - i], 4), 0) << i;
        if (i > 0 && i <= 150) {
            // RedSaturation is a grey ramp up to 150.
            EXPECT_EQ(p[8].colors[i][0], p[8].colors[i][2]);
            // The ramp may pause but not fall; the anchors pin it at 127 for entry 100 and 191 for
            // entry 150.
            EXPECT_GE(p[8].colors[i][0], p[8].colors[i - 1][0]);
        }
    }
    // Smooth courses: neighbouring entries never jump by more than the
    // steepest given slope (Jet: 4 per entry; HighContrast's bands up to 7).
    for (int k = 0; k < 12; ++k) {
        // The limit of 8 leaves one unit above the steepest slope for rounding to whole numbers.
        // The fourth byte is constant and needs no check.
        for (int i = 1; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(p[k].colors[i][c] - p[k].colors[i - 1][c]), 8) << names[k] << " " << i;
    }
    Thalox_FreePaletteData(&p);
    EXPECT_EQ(p, nullptr);
    // The first call cleared p, so this one passes a null palette and the next a null address;
    // neither may do anything.
    Thalox_FreePaletteData(&p);
    Thalox_FreePaletteData(nullptr);
    PaletteData* q = Thalox_AllocPaletteData(nullptr);  // the count is optional
    EXPECT_NE(q, nullptr);
    Thalox_FreePaletteData(&q);
}

namespace {

std::string TempPath(const char* name) {
    // The process id keeps test processes running at the same time apart. Within one process the
    // name has to do that.
    return ::testing::TempDir() + "thalox_export_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadAll(const std::string& path) {
    // Opened as binary so that line ends reach the comparison exactly as written.
    FILE* f = std::fopen(path.c_str(), "rb");
    // Distinct from the empty string, so a file that was never created does not look like an empty
    // export.
    if (f == nullptr) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

TEST(ExportText, ThirteenBytes) {
    const std::string path = TempPath("13.txt");
    const FrameHead head = frames::Head(2, 1, 10, 0);
    const int16_t temps[] = {205, -7};
    ASSERT_EQ(Thalox_ExportText(&head, temps, path.c_str()), THALOX_OK);
    // 205 / 10 is printed with two decimals, and each cell ends in a tab, the last of the row
    // included: 6 + 6 + 1 bytes.
    EXPECT_EQ(ReadAll(path), "20.50\t-0.70\t\n");
    std::remove(path.c_str());
}

TEST(ExportText, RowsAndExtremes) {
    struct Case {
        int w, h, scale, offset;
    };
    // The lowest and highest raw values are put into the first and last cell of each frame. Scale
    // 1 with offset -32768 turns raw -32768 into -65536.00, nine characters before the tab, while
    // scale 65535 squeezes the whole range into -0.50 to 0.50.
    const Case cases[] = {{3, 2, 10, 0}, {5, 4, 1, -32768}, {4, 3, 1, 32767}, {7, 1, 65535, 0}, {1, 6, 100, -273}};
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = TempPath(("rows" + std::to_string(i++)).c_str());
        const FrameHead head = frames::Head(c.w, c.h, c.scale, c.offset);
        auto frame = frames::Make(frames::Kind::WideNoise, c.w, c.h, uint32_t(i));
        frame[0] = -32768;
        frame.back() = 32767;
        ASSERT_EQ(Thalox_ExportText(&head, frame.data(), path.c_str()), THALOX_OK);
        std::string want;
        char cell[64];
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                // Worked out in float and widened only for the print call. Raw 32767 at scale 100
                // and offset -273 gives 327.67 - 273 = 54.67.
                const float v = float(frame[size_t(y * c.w + x)]) / float(c.scale) + float(c.offset);
                // The width 3 never pads, since the shortest text, 0.00, already has four
                // characters.
                std::snprintf(cell, sizeof cell, "%3.2f\t", double(v));
                want += cell;
            }
            want += "\n";
        }
        EXPECT_EQ(ReadAll(path), want) << c.scale << " " << c.offset;
        std::remove(path.c_str());
    }
}

TEST(ExportText, RefusedFramesWriteNoFile) {
    const int16_t temps[4] = {1, 2, 3, 4};
    struct Case {
        FrameHead head;
        int want;
    };
    // The last argument is 2 in the rows that break some other condition, so in the first two rows
    // the 1 and the 0 are what gets refused.
    const Case cases[] = {{frames::Head(2, 2, 10, 0, 1), THALOX_ERR_ARGUMENT},
                          {frames::Head(2, 2, 10, 0, 0), THALOX_ERR_ARGUMENT},
                          {frames::Head(2, 2, 0, 0, 2), THALOX_ERR_ARGUMENT},
                          {frames::Head(0, 2, 10, 0, 2), THALOX_ERR_ARGUMENT},
                          {frames::Head(2, 0, 10, 0, 2), THALOX_ERR_ARGUMENT}};
    for (const auto& c : cases) {
        const std::string path = TempPath("refused.txt");
        EXPECT_EQ(Thalox_ExportText(&c.head, temps, path.c_str()), c.want);
        // The header must be checked before the file is opened, or a refused export would leave an
        // empty file behind.
        EXPECT_FALSE(Exists(path));
    }
    const FrameHead good = frames::Head(2, 2);
    EXPECT_EQ(Thalox_ExportText(nullptr, temps, "x"), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_ExportText(&good, nullptr, "x"), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_ExportText(&good, temps, nullptr), THALOX_ERR_ARGUMENT);
    // A path that cannot be opened has its own code, so callers can tell it from a bad argument.
    EXPECT_EQ(Thalox_ExportText(&good, temps, "/nonexistent-dir/x.txt"), THALOX_ERR_OPEN_FILE);
    EXPECT_FALSE(Exists("/nonexistent-dir/x.txt"));
}

TEST(ExportText, TableRebuiltOnlyWhenScaleOrOffsetChange) {
    const std::string path = TempPath("table.txt");
    const int16_t temps[2] = {100, 200};
    struct Step {
        int scale, offset;
        bool rebuild;
    };
    // The first step may or may not rebuild (earlier tests leave a table).
    const Step steps[] = {{10, 3, true}, {10, 3, false}, {100, 3, true}, {10, 3, true}, {10, 4, true}, {10, 4, false}};
    unsigned before = ExportText_TableBuilds();
    bool first = true;
    for (const auto& s : steps) {
        const FrameHead head = frames::Head(2, 1, s.scale, s.offset);
        ASSERT_EQ(Thalox_ExportText(&head, temps, path.c_str()), THALOX_OK);
        const unsigned now = ExportText_TableBuilds();
        if (!first) {
            EXPECT_EQ(now - before, s.rebuild ? 1u : 0u) << s.scale << " " << s.offset;
        }
        first = false;
        before = now;
    }
    std::remove(path.c_str());
}

TEST(ExportText, ReleaseThenExportAgain) {
    const std::string path = TempPath("again.txt");
    const FrameHead head = frames::Head(64, 48, 10, 0);
    const auto frame = frames::Make(frames::Kind::WideNoise, 64, 48, 3);
    ASSERT_EQ(Thalox_ExportText(&head, frame.data(), path.c_str()), THALOX_OK);
    const std::string first = ReadAll(path);
    // The second release finds nothing held and must do no harm. The next export has to build its
    // table and buffer anew and still give the same text.
    ExportText_Release();
    ExportText_Release();
    ASSERT_EQ(Thalox_ExportText(&head, frame.data(), path.c_str()), THALOX_OK);
    EXPECT_EQ(ReadAll(path), first);
    // A larger frame after a smaller one grows the buffer.
    const FrameHead big = frames::Head(300, 200, 1, -32768);
    // The frame grows from 64 x 48 = 3072 to 60000 values, and with this offset the cells can be
    // nine characters long. Just the result code is checked, as the text format is covered above.
    const auto bigFrame = frames::Make(frames::Kind::WideNoise, 300, 200, 4);
    ASSERT_EQ(Thalox_ExportText(&big, bigFrame.data(), path.c_str()), THALOX_OK);
    std::remove(path.c_str());
}

TEST(ExportText, ShortWriteIsReported) {
    // On Linux this device opens normally but fails each write as if the disk were full, so the
    // error must come from the writing and not from the open.
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const FrameHead head = frames::Head(64, 48, 10, 0);
    const auto frame = frames::Make(frames::Kind::Scene, 64, 48, 3);
    EXPECT_EQ(Thalox_ExportText(&head, frame.data(), "/dev/full"), THALOX_ERR_SHORT_WRITE);
}
