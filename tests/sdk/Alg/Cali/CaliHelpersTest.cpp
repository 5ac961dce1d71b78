// The hardware table, the BMP writers (read back by stb_image and by hand), the
// raw histogram against a slow reference, the raw-frame block writer and the
// shared release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "ThaloxSDK.h"
#include "tests/TestUtil.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

// Binary mode keeps carriage returns and line feeds as stored, so offsets match the file exactly.
// A file that cannot be opened yields an empty string, which the callers' size assertions then
// catch.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Copying with memcpy allows unaligned offsets such as 2 in a BMP header. There is no bounds
// check, so callers assert the file size first, and the value is read in the host's byte order,
// which must be little-endian to match the files.
uint32_t U32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16(const std::string& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

TEST(CaliHelpers, HardwareTable) {
    int count = -1;
    HWStaticConfig* table = HW_GetStaticConfigArray(&count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 25);
    // Pins the byte size of the whole table, so a field added to the row struct or a changed row
    // count shows up here.
    EXPECT_EQ(sizeof(HWStaticConfig) * THALOX_HW_ROWS, 12800u);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const HWStaticConfig& r = table[i];
        // The id packs two 16-bit numbers, the upper in 500..509 and the lower in 100..1301. The
        // smallest id that passes is 500 * 65536 + 100 = 32768100.
        EXPECT_GE(r.hardwareId >> 16, 500u);
        EXPECT_LE(r.hardwareId >> 16, 509u);
        EXPECT_GE(r.hardwareId & 0xFFFF, 100u);
        EXPECT_LE(r.hardwareId & 0xFFFF, 1301u);
        EXPECT_GT(r.frameRate, 0);
        EXPECT_EQ(r.one, 1);
        EXPECT_NE(r.sensorSize & 0xFFFF, 0u);
        for (uint8_t b : r.reserved96) ASSERT_EQ(b, 0);
        // Comparing each row with the ones before it covers every pair once, so no hardware id may
        // occur twice.
        for (int j = 0; j < i; ++j) EXPECT_NE(table[j].hardwareId, r.hardwareId);
    }
    HW_Free(&table);
    EXPECT_EQ(table, nullptr);
    // The count output is optional: a null pointer must still give a table, which the caller has
    // to release as usual.
    table = HW_GetStaticConfigArray(nullptr);
    EXPECT_NE(table, nullptr);
    HW_Free(&table);
}

TEST(CaliHelpers, SharedRelease) {
    // Each family has a release of its own, beside its creator.
    const void* fn = reinterpret_cast<const void*>(&HW_Free);
    // The releases take different pointer types, so their addresses are compared as plain void
    // pointers. A build that folds functions with identical bodies into one address would fail
    // here.
    for (const void* other : {reinterpret_cast<const void*>(&FixDist_Free), reinterpret_cast<const void*>(&FixTrans_Free),
                              reinterpret_cast<const void*>(&GaoWen_Free), reinterpret_cast<const void*>(&WeiJu_Free),
                              reinterpret_cast<const void*>(&Thalox_FreePaletteData)})
        EXPECT_NE(other, fn);
    // Every release frees one block and clears the pointer; null is ignored.
    auto check = [](auto release, auto* typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        // The block comes straight from malloc and is never initialised, so a release passes only
        // if it frees with the matching allocator and does not follow pointers stored inside the
        // block.
        T* block = static_cast<T*>(std::malloc(64));
        release(&block);
        EXPECT_EQ(block, nullptr);
        // The first call left block null, so this second one covers a repeated release, and the
        // next line passes no pointer variable at all.
        release(&block);
        release(nullptr);
    };
    // The null argument only carries the type from which the lambda deduces T; its value is never
    // used.
    check(HW_Free, static_cast<HWStaticConfig*>(nullptr));
    check(Fpa_Free, static_cast<Fpa*>(nullptr));
    check(Nst_Free, static_cast<Nst*>(nullptr));
    check(rtFree, static_cast<rt*>(nullptr));
    check(GaoWen_Free, static_cast<GaoWen*>(nullptr));
    check(WeiJu_Free, static_cast<WeiJu*>(nullptr));
    // This release and the palette one are tried on blocks from their own creators instead of on
    // raw malloc memory.
    FixDist* dist = FixDist_Create();
    ASSERT_NE(dist, nullptr);
    FixDist_Free(&dist);
    EXPECT_EQ(dist, nullptr);
    int count = 0;
    PaletteData* palettes = Thalox_AllocPaletteData(&count);
    ASSERT_NE(palettes, nullptr);
    Thalox_FreePaletteData(&palettes);
    EXPECT_EQ(palettes, nullptr);
}

TEST(CaliHelpers, SaveBgra) {
    testutil::TempDir dir;
    std::mt19937 rng(4);
    // The sign of the height selects the row order, so both signs are covered. At 4 bytes per
    // pixel every row is already a multiple of 4, so even widths 1 and 3 need no padding.
    for (const auto& [w, h] : {std::pair{640, -480}, std::pair{640, 480}, std::pair{3, 5}, std::pair{1, -1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const size_t rows = size_t(std::abs(h));
        std::vector<uint8_t> px(size_t(w) * rows * 4);
        for (auto& b : px) b = uint8_t(rng());
        // Every fourth byte is alpha. It is made opaque here and checked only by the byte
        // comparison of the file, not by the decoded pixel loop.
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
        const std::string path = dir.file("a.bmp");
        ASSERT_EQ(Util_SaveBGRA(px.data(), w, h, path.c_str()), 0);
        const std::string b = FileBytes(path);
        // 54 is the 14-byte BMP file header plus the 40-byte info header, so a 3 x 5 image takes
        // 60 + 54 = 114 bytes.
        ASSERT_EQ(b.size(), px.size() + 54);
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(U32(b, 2), px.size() + 54);
        EXPECT_EQ(U32(b, 6), 0u);
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(int32_t(U32(b, 18)), w);
        // The height is stored with its sign, which is how a BMP reader learns that the rows run
        // from the top down.
        EXPECT_EQ(int32_t(U32(b, 22)), h);
        EXPECT_EQ(U16(b, 26), 1);
        EXPECT_EQ(U16(b, 28), 32);
        // Bytes 30 to 53 hold the compression, image size, resolution and colour counts. Zero is
        // valid in all of them for an uncompressed image.
        EXPECT_EQ(b.substr(30, 24), std::string(24, '\0'));
        // The pixels go out exactly as given, neither flipped nor swapped; only the header's
        // height tells a reader how to order them.
        EXPECT_EQ(std::memcmp(b.data() + 54, px.data(), px.size()), 0);
        int rw = 0, rh = 0, n = 0;
        stbi_uc* rgba = stbi_load(path.c_str(), &rw, &rh, &n, 4);
        ASSERT_NE(rgba, nullptr) << stbi_failure_reason();
        ASSERT_EQ(rw, w);
        ASSERT_EQ(size_t(rh), rows);
        for (size_t y = 0; y < rows; ++y) {
            // Bottom-up rows for a positive height.
            const size_t fileRow = h < 0 ? y : rows - 1 - y;
            for (int x = 0; x < w; ++x) {
                const uint8_t* s = &px[(fileRow * size_t(w) + size_t(x)) * 4];
                const stbi_uc* d = &rgba[(y * size_t(w) + size_t(x)) * 4];
                // The file holds blue, green, red while stb_image returns red, green, blue, hence
                // the crossed indices.
                ASSERT_EQ(d[0], s[2]);
                ASSERT_EQ(d[1], s[1]);
                ASSERT_EQ(d[2], s[0]);
            }
        }
        stbi_image_free(rgba);
    }
}

TEST(CaliHelpers, SaveGray) {
    testutil::TempDir dir;
    std::mt19937 rng(8);
    uint8_t colours[1024];
    // Each entry is blue, green, red, zero, with a different formula per channel so that swapped
    // channels are noticed. Entry 40 is (40, 215, 24), since 280 wraps to 24 in a byte.
    for (int i = 0; i < 256; ++i) {
        colours[4 * i] = uint8_t(i);
        colours[4 * i + 1] = uint8_t(255 - i);
        colours[4 * i + 2] = uint8_t(i * 7);
        colours[4 * i + 3] = 0;
    }
    for (const bool ramp : {true, false}) {
        // The widths leave every remainder modulo 4, so row padding of 0, 1, 2 and 3 bytes is
        // exercised, with both height signs.
        for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1, 1}, std::pair{3, -4}, std::pair{5, 2}, std::pair{7, 3},
                                  std::pair{6, -1}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (ramp ? " ramp" : " colours"));
            const size_t rows = size_t(std::abs(h));
            std::vector<uint8_t> px(size_t(w) * rows);
            for (auto& b : px) b = uint8_t(rng());
            const std::string path = dir.file("g.bmp");
            ASSERT_EQ(Util_SaveGRAY(px.data(), w, h, path.c_str(), ramp ? nullptr : colours), 0);
            const std::string b = FileBytes(path);
            // BMP rows are padded to a multiple of 4 bytes: width 5 gives a stride of 8. The 1078
            // bytes before the pixels are the 54 header bytes plus 256 palette entries of 4, so a
            // 5 x 2 image takes 16 + 1078 = 1094 bytes.
            const size_t stride = (size_t(w) + 3) / 4 * 4;
            ASSERT_EQ(b.size(), stride * rows + 1078);
            EXPECT_EQ(U32(b, 2), b.size());
            EXPECT_EQ(U32(b, 10), 1078u);
            EXPECT_EQ(int32_t(U32(b, 22)), h);
            EXPECT_EQ(U16(b, 28), 8);
            for (int i = 0; i < 256; ++i) {
                const uint8_t* c = reinterpret_cast<const uint8_t*>(b.data()) + 54 + 4 * i;
                if (ramp) {
                    ASSERT_EQ(c[0], i);
                    ASSERT_EQ(c[1], i);
                    ASSERT_EQ(c[2], i);
                } else {
                    ASSERT_EQ(std::memcmp(c, colours + 4 * i, 3), 0);
                }
                ASSERT_EQ(c[3], 0);
            }
            int rw = 0, rh = 0, n = 0;
            stbi_uc* rgb = stbi_load(path.c_str(), &rw, &rh, &n, 3);
            ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
            ASSERT_EQ(rw, w);
            ASSERT_EQ(size_t(rh), rows);
            for (size_t y = 0; y < rows; ++y) {
                // The source buffer is tightly packed, so it is indexed by width and not by the
                // padded stride. With a positive height of 3, decoded row 0 is source row 2.
                const size_t fileRow = h < 0 ? y : rows - 1 - y;
                for (int x = 0; x < w; ++x) {
                    const uint8_t v = px[fileRow * size_t(w) + size_t(x)];
                    const stbi_uc* d = &rgb[(y * size_t(w) + size_t(x)) * 3];
                    // A pixel is an index into the palette. With the ramp, entry v is the grey v
                    // itself, so the decoded channels must equal the index.
                    const uint8_t* c = ramp ? nullptr : colours + 4 * v;
                    ASSERT_EQ(d[0], ramp ? v : c[2]);
                    ASSERT_EQ(d[1], ramp ? v : c[1]);
                    ASSERT_EQ(d[2], ramp ? v : c[0]);
                }
            }
            stbi_image_free(rgb);
        }
    }
}

TEST(CaliHelpers, WritersReportFailures) {
    testutil::TempDir dir;
    std::vector<uint8_t> px(64 * 64 * 4, 7);
    std::vector<uint8_t> frame(128 + 64 * 64 * 2, 0);
    FrameHead head{};
    head.width = 64;
    head.height = 64;
    std::memcpy(frame.data(), &head, sizeof head);
    const auto* h = reinterpret_cast<const FrameHead*>(frame.data());
    // The parent folders do not exist, so opening fails, and the writers are expected not to
    // create them.
    const std::string missing = dir.file("no/such/file");
    struct Case {
        const char* name;
        int code;
        int expect;
    };
    // All the calls run while this array is initialised; the loop below only compares codes.
    // /dev/full is a Linux device that opens normally but refuses every write. 65536 x 16384 x 4
    // is exactly 2^32 bytes, one more than a 32-bit size can hold, and as px has only 16384 bytes,
    // such sizes must be refused before any pixel is read.
    const Case cases[] = {
        {"bgra, folder missing", Util_SaveBGRA(px.data(), 64, 64, missing.c_str()), THALOX_ERR_OPEN_FILE},
        {"gray, folder missing", Util_SaveGRAY(px.data(), 64, 64, missing.c_str(), nullptr), THALOX_ERR_OPEN_FILE},
        {"block, folder missing", Cali_SaveJpg(missing.c_str(), h), -3},
        {"bgra, device full", Util_SaveBGRA(px.data(), 64, 64, "/dev/full"), THALOX_ERR_SHORT_WRITE},
        {"gray, device full", Util_SaveGRAY(px.data(), 63, 64, "/dev/full", nullptr), THALOX_ERR_SHORT_WRITE},
        {"block, device full", Cali_SaveJpg("/dev/full", h), THALOX_ERR_SHORT_WRITE},
        {"bgra, width 0", Util_SaveBGRA(px.data(), 0, 64, dir.file("a").c_str()), THALOX_ERR_ARGUMENT},
        {"bgra, width negative", Util_SaveBGRA(px.data(), -4, 64, dir.file("a").c_str()), THALOX_ERR_ARGUMENT},
        {"bgra, height 0", Util_SaveBGRA(px.data(), 4, 0, dir.file("a").c_str()), THALOX_ERR_ARGUMENT},
        {"bgra, beyond 4 GiB", Util_SaveBGRA(px.data(), 65536, 16384, dir.file("a").c_str()), THALOX_ERR_ARGUMENT},
        {"gray, beyond 4 GiB", Util_SaveGRAY(px.data(), 0x7FFFFFFF, 3, dir.file("a").c_str(), nullptr),
         THALOX_ERR_ARGUMENT},
        {"bgra, no pixels", Util_SaveBGRA(nullptr, 4, 4, dir.file("a").c_str()), THALOX_ERR_ARGUMENT},
        {"gray, no path", Util_SaveGRAY(px.data(), 4, 4, nullptr, nullptr), THALOX_ERR_ARGUMENT},
        {"block, no head", Cali_SaveJpg(dir.file("a").c_str(), nullptr), THALOX_ERR_ARGUMENT},
    };
    for (const Case& k : cases) EXPECT_EQ(k.code, k.expect) << k.name;
    // A refused call must leave nothing behind, so arguments have to be checked before the output
    // file is created. This is tested before the zero-height call below, which makes no claim
    // about files.
    EXPECT_TRUE(testutil::FilesIn(dir.path()).empty());
    FrameHead empty{};
    empty.width = 64;
    EXPECT_EQ(Cali_SaveJpg(dir.file("a").c_str(), &empty), -1);
}

TEST(CaliHelpers, RawBlockFile) {
    testutil::TempDir dir;
    std::mt19937 rng(2);
    for (const auto& [w, h] : {std::pair{640, 512}, std::pair{3, 1}, std::pair{1, 1}}) {
        const size_t p = size_t(w) * size_t(h);
        std::vector<uint8_t> frame(128 + 2 * p);
        // The head is random too, apart from the size set below, so the later comparison shows
        // that all its bytes are carried over unchanged.
        for (auto& b : frame) b = uint8_t(rng());
        FrameHead head;
        std::memcpy(&head, frame.data(), sizeof head);
        head.width = uint16_t(w);
        head.height = uint16_t(h);
        std::memcpy(frame.data(), &head, sizeof head);
        const std::string path = dir.file("raw.jpg");
        ASSERT_EQ(Cali_SaveJpg(path.c_str(), reinterpret_cast<const FrameHead*>(frame.data())), 0);
        const std::string b = FileBytes(path);
        // The layout is a 4-byte length, a 4-byte tag, 16512 bytes holding the frame size, the
        // frame of 128 + 2p bytes at 16520, and a 36-byte tail. For 3 x 1 that makes 6 + 16684 =
        // 16690 bytes, and the stored length is 12 less, 16678.
        ASSERT_EQ(b.size(), 2 * p + 16684);
        EXPECT_EQ(U32(b, 0), 2 * p + 16672);
        EXPECT_EQ(b.substr(4, 4), "teMp");
        EXPECT_EQ(U16(b, 8 + 40), w);
        EXPECT_EQ(U16(b, 8 + 42), h);
        EXPECT_EQ(std::memcmp(b.data() + 16520, frame.data(), frame.size()), 0);
        const size_t tail = 16648 + 2 * p;
        EXPECT_EQ(U16(b, tail), w);
        EXPECT_EQ(U16(b, tail + 2), h);
        EXPECT_EQ(U32(b, tail + 4), 20160901u);
        EXPECT_EQ(b.substr(tail + 8), std::string(28, '\0'));
        // Everything else is zero.
        std::string rest = b.substr(8, 40) + b.substr(52, 16520 - 52);
        EXPECT_EQ(rest, std::string(rest.size(), '\0'));
    }
}

// Histogram and levels, the slow way.
std::vector<float> RefHistVol(int w, int h, const std::vector<int16_t>& s, int type, int tail) {
    // Negative samples are left out of the histogram but still count in p, so the bins may add up
    // to less than the whole frame.
    const int64_t p = int64_t(w) * h;
    std::vector<int64_t> hist(32768, 0);
    for (int16_t v : s)
        if (v >= 0) ++hist[size_t(v)];
    std::vector<float> out(1027);
    for (int j = 0; j < 1024; ++j) {
        int64_t c = 0;
        for (int v = 0; v < 32; ++v) c += hist[size_t(32 * j + v)];
        // From 100 pixels on, the divisor is a truncated integer: 128 pixels divide by 1, so a bin
        // holding all of them reads 128 and not 100. Smaller frames use the exact fraction, 0.49
        // for 7 x 7, which avoids a division by zero.
        out[size_t(3 + j)] = float(c) / (p >= 100 ? float(p / 100) : float(p) / 100.0f);
    }
    // This default stays when the count never exceeds tail, as with only negative samples and tail
    // 0, or a tail of at least the pixel count. A negative tail is exceeded at once, giving low =
    // 0.
    int low = 32767;
    int64_t cum = 0;
    for (int v = 0; v < 32768; ++v) {
        cum += hist[size_t(v)];
        if (cum > tail) {
            low = v;
            break;
        }
    }
    int high = 32768;
    // The search goes on from low with the same running count, so high is always above low. It
    // stays at 32768 when p - tail is never reached, for instance with a negative tail or with
    // negative samples beyond what tail allows.
    for (int v = low + 1; v < 32768; ++v) {
        cum += hist[size_t(v)];
        if (cum >= p - tail) {
            high = v;
            break;
        }
    }
    int64_t sum = 0, n = 0;
    // The mean leaves out the low level itself and includes the high one. The limit of 32767 keeps
    // the index inside the histogram when high is 32768, and an empty range gives 0.
    for (int v = low + 1; v <= std::min(high, 32767); ++v) {
        sum += int64_t(v) * hist[size_t(v)];
        n += hist[size_t(v)];
    }
    const int mean = n ? int(sum / n) : 0;
    // The operations and their precision matter because results are compared bit for bit; type 500
    // is computed in double and rounded once at the end. Unlisted types fall through to the
    // division by 10000.
    auto volts = [type](int v) -> float {
        const float f = float(v);
        if (type == 100) return f / 3276.8f;
        if (type == 101 || type == 103 || type == 200 || type == 203 || type == 204 || (type >= 206 && type <= 211) ||
            type == 401 || type == 402)
            return f / 5308.4f;
        if (type == 102 || type == 201) return (16384.0f - f) / 3276.8f;
        if (type == 202 || type == 301) return (20480.0f - f) / 4554.8f;
        if (type == 205 || type == 212 || type == 300 || type == 302 || type == 303) return (f + 4096.0f) / 7005.7f;
        if (type == 304) return (f + 262.0f) / 5636.1f;
        if (type == 400) return f * 5.0f / 16384.0f;
        if (type == 500) return float(double(v) * 2.5 / 32768.0 + 0.3);
        return f / 10000.0f;
    };
    // For these types the result drops as the raw value rises, so the levels swap places to keep
    // the larger result in out[0]. For type 102, low 1000 gives about 4.69 and high 2000 about
    // 4.39.
    const bool falling = type == 102 || type == 201 || type == 202 || type == 301;
    out[0] = falling ? volts(low) : volts(high);
    out[1] = falling ? volts(high) : volts(low);
    out[2] = volts(mean);
    return out;
}

TEST(CaliHelpers, HistVolMatchesReference) {
    std::mt19937 rng(17);
    // Every branch of the conversion is represented, and 0, 999 and -5 take the fallback.
    const int types[] = {100, 101, 102, 103, 200, 201, 202, 203, 204, 205, 206, 211, 212, 300, 301, 302, 303,
                         304, 400, 401, 402, 500, 0, 999, -5};
    // 1 x 1 and 7 x 7 fall below the 100-pixel switch of the bin divisor, and 10 x 10 sits exactly
    // on it.
    for (const auto& [w, h] : {std::pair{64, 48}, std::pair{7, 7}, std::pair{1, 1}, std::pair{10, 10}, std::pair{384, 288}}) {
        for (int type : types) {
            // The range includes negative tails and, for the smallest frames, tails larger than
            // the pixel count, so the defaults for low and high are reached as well.
            const int tail = std::uniform_int_distribution<int>(-3, 40)(rng);
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " type " + std::to_string(type) + " tail " +
                         std::to_string(tail));
            const int centre = std::uniform_int_distribution<int>(-2000, 30000)(rng);
            std::vector<int16_t> s(size_t(w) * size_t(h));
            // Centres near the ends of the range produce negative samples as well as values
            // clamped to 32767.
            for (auto& v : s) v = int16_t(std::clamp(centre + std::uniform_int_distribution<int>(-3000, 3000)(rng), -32768, 32767));
            FrameHead head{};
            head.width = uint16_t(w);
            head.height = uint16_t(h);
            const int16_t params[2] = {int16_t(type), int16_t(tail)};
            std::vector<float> out(1027, -1.0f);
            ASSERT_EQ(Cali_HistVol(&head, s.data(), params, out.data()), 0);
            const std::vector<float> ref = RefHistVol(w, h, s, type, tail);
            for (size_t i = 0; i < out.size(); ++i) {
                // Comparing bytes demands the exact same float, so changing the order of
                // operations on either side can fail here even when the values print alike.
                ASSERT_EQ(std::memcmp(&out[i], &ref[i], 4), 0) << i << ": " << out[i] << " vs " << ref[i];
                ASSERT_TRUE(std::isfinite(out[i])) << i;
            }
        }
    }
}

TEST(CaliHelpers, HistVolEdgeCases) {
    FrameHead head{};
    head.width = 16;
    head.height = 8;
    std::vector<int16_t> s(128, 3277);
    const int16_t params[2] = {100, 0};
    std::vector<float> out(1027, -1.0f);
    ASSERT_EQ(Cali_HistVol(&head, s.data(), params, out.data()), 0);
    EXPECT_EQ(out[1], 3277 / 3276.8f);
    // The low level takes all 128 samples at 3277, and the search for the high one starts one
    // above it, where the count is already complete. No sample lies in that range, so the mean
    // below is 0.
    EXPECT_EQ(out[0], 3278 / 3276.8f);
    EXPECT_EQ(out[2], 0.0f);
    // 3277 / 32 is bin 102, and 128 pixels give the divisor 128 / 100 = 1.
    EXPECT_EQ(out[3 + 3277 / 32], 128.0f / 1.0f);

    // All at the top: the high level is past the histogram, which is never read there.
    std::fill(s.begin(), s.end(), int16_t(32767));
    ASSERT_EQ(Cali_HistVol(&head, s.data(), params, out.data()), 0);
    EXPECT_EQ(out[1], 32767 / 3276.8f);
    EXPECT_EQ(out[0], 32768 / 3276.8f);
    // Only negative samples: nothing counted.
    std::fill(s.begin(), s.end(), int16_t(-5));
    ASSERT_EQ(Cali_HistVol(&head, s.data(), params, out.data()), 0);
    for (int j = 0; j < 1024; ++j) ASSERT_EQ(out[size_t(3 + j)], 0.0f);

    // Another frame type: -1 and nothing written.
    head.type = 2;
    // The buffer is refilled because earlier calls wrote to it; otherwise an untouched output
    // could not be recognised.
    std::fill(out.begin(), out.end(), -1.0f);
    EXPECT_EQ(Cali_HistVol(&head, s.data(), params, out.data()), -1);
    for (float v : out) ASSERT_EQ(v, -1.0f);
    // The accepted type is restored so that the zero width is what the next call is refused for.
    head.type = 0;
    head.width = 0;
    EXPECT_EQ(Cali_HistVol(&head, s.data(), params, out.data()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Cali_HistVol(nullptr, s.data(), params, out.data()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Cali_HistVol(&head, s.data(), nullptr, out.data()), THALOX_ERR_ARGUMENT);
}

}  // namespace
