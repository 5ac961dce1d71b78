// PNG snapshots: written by the SDK, read back by stb_image.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"
#include "sdk/ThaloxDirect2D/ViewTestUtil.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

using testutil::TempDir;

// Saves generated BGRA images as PNG files in a temporary folder and judges the result from
// outside. One test decodes the files with stb_image and compares pixels; the others look at the
// return code and at the file on disk. The size helper gives -1 when stat fails, so it serves both
// to measure a good file and to show that a failed save left none behind.
long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

struct PngSize {
    unsigned w, h;
};

TEST(SavePng, DecodesToTheSamePixels) {
    const PngSize sizes[] = {{1, 1}, {3, 2}, {17, 13}, {640, 480}};
    TempDir dir;
    for (const PngSize& s : sizes) {
        std::vector<uint8_t> bgra = viewtest::Pattern(s.w, s.h, 9);
        // A step of 16 bytes changes the alpha of one pixel in four: indexes 3, 19, 35 and so on.
        // Otherwise alpha would be 255 throughout and a dropped channel could pass.
        for (size_t i = 3; i < bgra.size(); i += 16) bgra[i] = uint8_t(i);  // alpha passes through too
        std::vector<uint8_t> work(size_t(s.w) * s.h * 4 + 1024);
        const std::string path = dir.file("shot.png");
        ASSERT_EQ(Direct2D_SavePng(bgra.data(), s.w, s.h, work.data(), unsigned(work.size()), path.c_str()), 0);
        int w = 0, h = 0, channels = 0;
        stbi_uc* rgba = stbi_load(path.c_str(), &w, &h, &channels, 4);
        ASSERT_NE(rgba, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, int(s.w));
        EXPECT_EQ(h, int(s.h));
        int wrong = 0;
        // stb_image returns red first while the source holds blue first, so bytes 0 and 2 are
        // compared crosswise. Counting bad pixels gives one failure per size instead of thousands.
        for (size_t i = 0; i < bgra.size(); i += 4)
            wrong += rgba[i] != bgra[i + 2] || rgba[i + 1] != bgra[i + 1] || rgba[i + 2] != bgra[i] ||
                     rgba[i + 3] != bgra[i + 3];
        EXPECT_EQ(wrong, 0) << s.w << "x" << s.h;
        stbi_image_free(rgba);
    }
}

TEST(SavePng, WorkBufferBoundsTheFile) {
    TempDir dir;
    const unsigned w = 64, h = 48;
    std::vector<uint8_t> bgra = viewtest::Pattern(w, h);
    std::vector<uint8_t> big(w * h * 8);
    const std::string first = dir.file("first.png");
    ASSERT_EQ(Direct2D_SavePng(bgra.data(), w, h, big.data(), unsigned(big.size()), first.c_str()), 0);
    const long size = FileSize(first);
    ASSERT_GT(size, 0);

    struct Case {
        long workSize;
        int result;
    };
    const Case cases[] = {{size, 0}, {size - 1, -1}, {8, -1}, {0, -1}};
    for (const Case& c : cases) {
        const std::string path = dir.file("w" + std::to_string(c.workSize) + ".png");
        // The spare byte keeps the vector non-empty for size 0, so data() is a real pointer and
        // the refusal comes from the size alone.
        std::vector<uint8_t> work(size_t(c.workSize) + 1);
        EXPECT_EQ(Direct2D_SavePng(bgra.data(), w, h, work.data(), unsigned(c.workSize), path.c_str()), c.result)
            << c.workSize;
        EXPECT_EQ(FileSize(path), c.result == 0 ? size : -1) << c.workSize;
    }
}

TEST(SavePng, FailuresGiveMinusOne) {
    TempDir dir;
    std::vector<uint8_t> bgra = viewtest::Pattern(8, 8);
    std::vector<uint8_t> work(4096);
    const std::string ok = dir.file("ok.png");
    EXPECT_EQ(Direct2D_SavePng(bgra.data(), 8, 8, work.data(), 4096, dir.file("missing/shot.png").c_str()), -1);
    EXPECT_EQ(Direct2D_SavePng(nullptr, 8, 8, work.data(), 4096, ok.c_str()), -1);
    EXPECT_EQ(Direct2D_SavePng(bgra.data(), 8, 8, nullptr, 4096, ok.c_str()), -1);
    EXPECT_EQ(Direct2D_SavePng(bgra.data(), 8, 8, work.data(), 4096, nullptr), -1);
    EXPECT_EQ(Direct2D_SavePng(bgra.data(), 0, 8, work.data(), 4096, ok.c_str()), -1);
    EXPECT_EQ(Direct2D_SavePng(bgra.data(), 8, 0, work.data(), 4096, ok.c_str()), -1);
    // The refused calls above that were given this path must not have created the file.
    EXPECT_EQ(FileSize(ok), -1);
    // A folder in place of the file.
    EXPECT_EQ(Direct2D_SavePng(bgra.data(), 8, 8, work.data(), 4096, dir.path().c_str()), -1);
}

}  // namespace
