// TF_* over files written here by hand from the documented layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "HandFiles.h"
#include "TestUtil.h"
#include "ThaloxSDK.h"
#include "shared/ResultCodes.h"
#include "shared/meas/Mea.h"

using namespace handfile;

namespace {

// Owns one TF object for a scope, so it is also freed when a failed ASSERT leaves the test early.
// BrokenFilesTable frees its object before that, and the destructor then calls TF_Free again on
// the same pointer variable.
struct TFHolder {
    TFObject* tf = TF_Create();
    ~TFHolder() { TF_Free(&tf); }
};

// BGRA the way the file functions must render: a stretch with the open's settings and a palette.
std::vector<uint8_t> Render(const FrameHead* head, const int16_t* temps, int palette, uint8_t plateauSmooth) {
    // 2025 is the same flags value that StreamRendersWithItsOwnSettings puts in its stretch
    // settings. Callers pass 0 for plateauSmooth with single frames and 1 with streams.
    return RenderFrame(2025, head, temps, palette, plateauSmooth);
}

// The index is both the timestamp and the seed of the samples, so a frame read from the wrong
// place fails on either. An ASSERT in here leaves this helper only; the calling test goes on.
void ExpectFrame(const TFFrame& f, uint16_t w, uint16_t h, uint32_t index) {
    ASSERT_NE(f.head, nullptr);
    EXPECT_EQ(f.head->width, w);
    EXPECT_EQ(f.head->height, h);
    EXPECT_EQ(static_cast<uint32_t>(f.head->timestamp), index);
    const auto want = Samples(w, h, index);
    EXPECT_EQ(std::memcmp(f.temps, want.data(), want.size() * 2), 0) << "frame " << index;
}

// 64 x 32 gives 2048 pixels, above the minimum of 1024. A stream frame is then 4096 + 128 = 4224
// bytes and a TEMP payload 4096 + 16640 = 20736.
constexpr uint16_t W = 64;
constexpr uint16_t H = 32;

}  // namespace

TEST(TempFileFunctions, SingleFrameFileOpensAsWritten) {
    testutil::TempDir dir;
    for (bool teMp : {false, true}) {
        Bytes file = Jpegish(5000);
        Append(file, TempBlock(W, H, 7, teMp));
        WriteFile(dir.file("a.jpg"), file);
        TFHolder t;
        // The last argument is the kind of file: 1 for a single frame, 2 for a stream.
        // BrokenFilesTable expects 3 to be refused.
        ASSERT_EQ(TF_Open(t.tf, dir.file("a.jpg").c_str(), 1), THALOX_OK);
        TFFrame f{};
        // A single-frame file accepts any frame number here: 99 gives its one frame. Streams do
        // check the number.
        ASSERT_EQ(TF_ReadFrame(t.tf, 99, &f), THALOX_OK);
        ExpectFrame(f, W, H, 7);
        // Without a CONF block or other settings, the picture uses palette 5. It is compared byte
        // for byte, at 4 bytes per pixel.
        EXPECT_EQ(Render(f.head, f.temps, 5, 0), std::vector<uint8_t>(f.bgra, f.bgra + W * H * 4));
        TFRawData raw{};
        ASSERT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_OK);
        ASSERT_EQ(raw.imageSize, 5000);
        EXPECT_EQ(std::memcmp(raw.image, file.data(), 5000), 0);
        EXPECT_EQ(raw.tempSize, W * H * 2 + 16640);
        // confSize is the length of the block less 44 for head and tail, so a file without the
        // block gives 0 - 44. Callers can't take it as a byte count before checking the sign, even
        // though raw.conf is filled.
        EXPECT_EQ(raw.confSize, -44);
        // Without a CONF block a default one is built from the TEMP payload.
        EXPECT_EQ(Get32(Bytes(raw.conf, raw.conf + 8), 0), 20240101u);
        // The identity text at offset 16 of the payload comes from the TEMP block, as the file
        // holds no other source for it.
        EXPECT_EQ(std::memcmp(raw.conf + 16, "SIMCAM-0001", 11), 0);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 132), 5);
        EXPECT_EQ(TF_Close(t.tf), THALOX_OK);
        // Closing twice is allowed and succeeds again. Reading after that is a state error, not a
        // crash or an old frame.
        EXPECT_EQ(TF_Close(t.tf), THALOX_OK);
        EXPECT_EQ(TF_ReadFrame(t.tf, 0, &f), THALOX_ERR_STATE);
    }
}

TEST(TempFileFunctions, SettingsBlockAndConfBlockChooseThePalette) {
    testutil::TempDir dir;
    Bytes a = Jpegish(100);
    // The last argument puts palette 3 into the settings inside the TEMP block. Both files carry
    // it, but in the second one the CONF block says 9.
    Append(a, TempBlock(W, H, 1, false, 3));
    WriteFile(dir.file("a"), a);
    Bytes b = Jpegish(100);
    Append(b, ConfBlock(ConfPayload(7200, 9, 2)));
    Append(b, TempBlock(W, H, 1, false, 3));
    WriteFile(dir.file("b"), b);
    TFHolder t;
    TFRawData raw{};
    ASSERT_EQ(TF_Open(t.tf, dir.file("a").c_str(), 1), THALOX_OK);
    ASSERT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_OK);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 132), 3);
    EXPECT_EQ(raw.conf[140], 2);
    // Opens the second file on the same object without closing the first, so nothing of file "a"
    // may remain in the answers below.
    ASSERT_EQ(TF_Open(t.tf, dir.file("b").c_str(), 1), THALOX_OK);
    ASSERT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_OK);
    EXPECT_EQ(raw.imageSize, 100);
    // The payload is longer than the 7120 bytes of the record, and its full size is reported, not
    // cut to the record.
    EXPECT_EQ(raw.confSize, 7200);
    // When both are present, the CONF block wins over the settings in the TEMP block.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 132), 9);
    TFFrame f{};
    ASSERT_EQ(TF_ReadFrame(t.tf, 0, &f), THALOX_OK);
    EXPECT_EQ(Render(f.head, f.temps, 9, 0), std::vector<uint8_t>(f.bgra, f.bgra + W * H * 4));
}

TEST(TempFileFunctions, StreamFramesWithAndWithoutConf) {
    testutil::TempDir dir;
    Bytes withConf = Stream(W, H, 10);
    // The block is 7164 bytes long, more than the 4224 of a frame. If it were not recognised and
    // taken off first, the file would seem to have eleven frames.
    Append(withConf, ConfBlock(ConfPayload(7120, 2)));
    WriteFile(dir.file("conf.tmp"), withConf);
    Bytes halfEleventh = Stream(W, H, 10);
    Bytes eleventh = Frame(W, H, 10);
    // 2112 bytes are left over after the tenth frame. A part of a frame must not be counted, nor
    // make the open fail.
    halfEleventh.insert(halfEleventh.end(), eleventh.begin(), eleventh.begin() + eleventh.size() / 2);
    WriteFile(dir.file("half.tmp"), halfEleventh);
    for (const char* name : {"conf.tmp", "half.tmp"}) {
        SCOPED_TRACE(name);
        TFHolder t;
        ASSERT_EQ(TF_Open(t.tf, dir.file(name).c_str(), 2), THALOX_OK);
        TFRawData raw{};
        ASSERT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_OK);
        EXPECT_EQ(raw.imageSize, 0);
        EXPECT_EQ(raw.tempSize, 0);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 56), 10);  // frameCount
        TFFrame frames[5]{};
        for (int n = 0; n < 10; ++n) {
            TFFrame f{};
            ASSERT_EQ(TF_ReadFrame(t.tf, n, &f), THALOX_OK);
            ExpectFrame(f, W, H, static_cast<uint32_t>(n));
            // Only the size of the picture is looked at here. The pixels of a stream depend on the
            // frames rendered before, and StreamRendersWithItsOwnSettings compares them.
            EXPECT_EQ(Render(f.head, f.temps, std::string(name) == "conf.tmp" ? 2 : 5, 1).size(), W * H * 4u);
            // This copies pointers, not samples. The kept frames still point into the reader's
            // buffers, which is what the comparison of addresses below needs.
            if (n < 5) frames[n] = f;
        }
        TFFrame f{};
        EXPECT_EQ(TF_ReadFrame(t.tf, 10, &f), THALOX_ERR_ARGUMENT);
        EXPECT_EQ(TF_ReadFrame(t.tf, -1, &f), THALOX_ERR_ARGUMENT);
        // Four buffers in turn: the fifth read reuses the first one's.
        EXPECT_EQ(frames[4].head, frames[0].head);
        // A frame's pointers therefore stay good for three more reads; the fourth one after it
        // overwrites the data.
        EXPECT_NE(frames[1].head, frames[0].head);
        ASSERT_EQ(TF_ReadFrameHead(t.tf, 3, &f), THALOX_OK);
        EXPECT_EQ(static_cast<uint32_t>(f.head->timestamp), 3u);
        // Saving the TEMP block needs a single-frame file. A stream has no such block, so the call
        // is a state error.
        EXPECT_EQ(TF_SaveTemp(t.tf, dir.file("x").c_str()), THALOX_ERR_STATE);
    }
}

TEST(TempFileFunctions, StreamRendersWithItsOwnSettings) {
    testutil::TempDir dir;
    WriteFile(dir.file("s"), Stream(W, H, 3));
    TFHolder t;
    ASSERT_EQ(TF_Open(t.tf, dir.file("s").c_str(), 2), THALOX_OK);
    // A fresh stretch with the same settings over the same frame sequence gives the same pictures.
    StrObject* s = strCreate();
    StrCtl ctl{};
    ctl.strechType = 1;
    ctl.gain = 2.0f;
    ctl.flags = 2025;
    ctl.plateauSmooth = 1;
    strSetCtlX(s, &ctl);
    int count = 0;
    PaletteData* pal = Thalox_AllocPaletteData(&count);
    // The frames have to be read in order and through one stretch object. Its result can depend on
    // earlier frames, so starting at another frame could give different pixels.
    for (int n = 0; n < 3; ++n) {
        TFFrame f{};
        ASSERT_EQ(TF_ReadFrame(t.tf, n, &f), THALOX_OK);
        std::vector<uint8_t> want(W * H * 4);
        // Palette 5 is the one used when a stream has no CONF block, as in this file.
        strTemp2Bgra(s, f.temps, f.head, reinterpret_cast<uint32_t*>(want.data()),
                     reinterpret_cast<const uint32_t*>(pal[5].colors));
        EXPECT_EQ(want, std::vector<uint8_t>(f.bgra, f.bgra + want.size())) << n;
    }
    Thalox_FreePaletteData(&pal);
    strFree(s);
}

// Breaks one thing at a time, then checks the code of the open, the state after it and that the
// file is unchanged. The open reports a wrong frame size in the tail, or an empty file, as a
// format error, although the locator itself has other codes for them.
TEST(TempFileFunctions, BrokenFilesTable) {
    testutil::TempDir dir;
    const size_t pixels = W * H;
    // 4096 + 16640 + 44 = 20780 bytes. The "one byte too large" row fills up with zeros in front
    // of such a block until the file has 6832473 bytes, one over the limit.
    const size_t temp = pixels * 2 + 16640 + 44;
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        int type;
        int openCode;
        int readCode;  // of TF_ReadFrame(n) after a successful open
        int n;
    };
    // Two stream rows open well on purpose. A different size in frame 1 shows only when that frame
    // is read. A CONF block with 200 payload bytes is 244 long, less than a frame, so the count
    // stays at three.
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, 1, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"tail cut", [&] { Bytes b = Jpegish(10); Append(b, TempBlock(W, H, 0)); b.resize(b.size() - 5); return b; },
         1, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"tail points before the file", [&] { Bytes b = TempBlock(W, H, 0); b.erase(b.begin(), b.begin() + 100); return b; },
         1, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"tail size huge", [&] { Bytes b = TempBlock(W, H, 0); Put16(b, b.size() - 36, 0xFFFF); Put16(b, b.size() - 34, 0xFFFF); return b; },
         1, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"inner frame size differs", [&] { Bytes b = TempBlock(W, H, 0); Put16(b, 8 + 16512, W / 2); return b; },
         1, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"last block is CONF", [&] { Bytes b = TempBlock(W, H, 0); Append(b, ConfBlock(ConfPayload(7120, 1))); return b; },
         1, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"one byte too large", [&] { Bytes b(6832473 - temp, 0); Append(b, TempBlock(W, H, 0)); return b; },
         1, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"CONF too short is no CONF", [&] { Bytes b = Jpegish(10); Append(b, ConfBlock(ConfPayload(7000, 1))); Append(b, TempBlock(W, H, 0)); return b; },
         1, THALOX_OK, THALOX_OK, 0},  // the short block is part of the image
        {"missing file", nullptr, 1, THALOX_ERR_OPEN_FILE, 0, 0},
        {"stream header only", [&] { return StreamHead(W, H); }, 2, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"stream cut in the header", [&] { Bytes b = StreamHead(W, H); b.resize(40); return b; }, 2, THALOX_ERR_SHORT_READ, 0, 0},
        {"stream bottom-up BMP", [&] { Bytes b = Stream(W, H, 2); Put32(b, 22, H); return b; }, 2, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"stream info size differs", [&] { Bytes b = Stream(W, H, 2); Put16(b, 64 + pixels * 4 + 1024 + 40, W + 1); return b; },
         2, THALOX_ERR_FILE_FORMAT, 0, 0},
        {"stream frame head differs", [&] { Bytes b = Stream(W, H, 3); Put16(b, 64 + pixels * 4 + 1152 + (pixels * 2 + 128), W * 2); return b; },
         2, THALOX_OK, THALOX_ERR_FILE_FORMAT, 1},
        {"stream short CONF counts as frames", [&] { Bytes b = Stream(W, H, 3); Append(b, ConfBlock(ConfPayload(200, 1))); return b; },
         2, THALOX_OK, THALOX_OK, 2},
        {"single frame type 3", [&] { return Stream(W, H, 1); }, 3, THALOX_ERR_ARGUMENT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("broken");
        // The "missing file" row has no make function. It shares its path with the rows before it,
        // yet the open must find nothing there.
        const Bytes before = PlaceFile(path, c.make);
        TFHolder t;
        const int rc = TF_Open(t.tf, path.c_str(), c.type);
        EXPECT_EQ(rc, c.openCode) << ResultCodeName(rc);
        TFFrame f{};
        if (rc == THALOX_OK) {
            EXPECT_EQ(TF_ReadFrame(t.tf, c.n, &f), c.readCode);
        } else {
            // A failed open leaves the object closed, so reads give a state error and not frames
            // of a half-opened file.
            EXPECT_EQ(TF_ReadFrame(t.tf, 0, &f), THALOX_ERR_STATE);
            TFRawData raw{};
            EXPECT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_ERR_STATE);
        }
        // Freed before the file is compared, so that a write made while closing would be noticed
        // too.
        TF_Free(&t.tf);
        EXPECT_EQ(ReadFile(path), before) << "the file changed";
    }
}

TEST(TempFileFunctions, StreamConfRewrites) {
    testutil::TempDir dir;
    const std::string path = dir.file("s");
    // The frames end at 9408 + 4 * 4224 = 26304. Everything before this offset must survive the
    // rewrites, and the CONF block starts at it.
    const int64_t endOfFrames = static_cast<int64_t>(Stream(W, H, 4).size());
    Bytes file = Stream(W, H, 4);
    Append(file, ConfBlock(ConfPayload(8000, 1)));
    WriteFile(path, file);
    struct Step {
        int size;
        int palette;
        int code;
    };
    // Same length in place, longer, shorter: the file always ends right after the block.
    const Step steps[] = {{8000, 2, 0}, {9000, 3, 0}, {7120, 4, 0}, {7119, 6, THALOX_ERR_ARGUMENT},
                          {2097153, 6, THALOX_ERR_ARGUMENT}};
    // These two follow what the file holds and change only after a successful step. After the
    // refused sizes, the file must still have palette 4 and 7120 bytes.
    int palette = 1;
    int size = 8000;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.size);
        TFHolder t;
        ASSERT_EQ(TF_Open(t.tf, path.c_str(), 2), THALOX_OK);
        TFRawData raw{};
        ASSERT_EQ(TF_WriteRawBegin(t.tf, &raw), THALOX_OK);
        // TF_WriteRawBegin reports how much room each buffer has, not what was loaded. 2638080 is
        // the payload of the largest frame: 1310720 * 2 + 16640.
        EXPECT_EQ(raw.confSize, 2097152);
        EXPECT_EQ(raw.imageSize, 2097152);
        EXPECT_EQ(raw.tempSize, 2638080);
        Bytes payload = ConfPayload(7120, st.palette);
        std::memcpy(raw.conf, payload.data(), payload.size());
        Put32(payload, 0, 0);  // the first 132 bytes are never taken from the caller
        std::memcpy(raw.conf, payload.data(), 132);
        // Replaces the capacity with the real length. If it were left alone, the largest possible
        // block would be written.
        raw.confSize = st.size;
        // 1 means that the settings differ from those loaded. Each step brings a new palette, so a
        // change is expected even where the size is then refused.
        EXPECT_EQ(TF_WriteRawCheckConf(t.tf, &raw), st.palette == palette ? 0 : 1);
        // A stream is rewritten in its own file, so no target path is given.
        EXPECT_EQ(TF_WriteRawEnd(t.tf, &raw, nullptr), st.code);
        ASSERT_EQ(TF_Close(t.tf), THALOX_OK);
        if (st.code == 0) {
            palette = st.palette;
            size = st.size;
        }
        const Bytes now = ReadFile(path);
        // This also catches old bytes left at the end: going from 9000 to 7120 must shorten the
        // file by 1880 bytes, or the tail would no longer be last.
        ASSERT_EQ(static_cast<int64_t>(now.size()), endOfFrames + size + 44);
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + endOfFrames, file.begin())) << "frames touched";
        ASSERT_EQ(TF_Open(t.tf, path.c_str(), 2), THALOX_OK);
        ASSERT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_OK);
        EXPECT_EQ(raw.confSize, size);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 132), palette);
        // The caller's first four bytes were zero. This number and the frame count below come from
        // the reader, not from the buffer that was handed in.
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(raw.conf), 20240101u);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 56), 4);
    }
}

TEST(TempFileFunctions, ReadOnlyStreamIsReadButNotRewritten) {
    testutil::TempDir dir;
    const std::string path = dir.file("ro");
    WriteFile(path, Stream(W, H, 2));
    // The open must manage without write access. The need for it shows later, when the CONF block
    // is written.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    TFHolder t;
    ASSERT_EQ(TF_Open(t.tf, path.c_str(), 2), THALOX_OK);
    TFFrame f{};
    EXPECT_EQ(TF_ReadFrame(t.tf, 1, &f), THALOX_OK);
    TFRawData raw{};
    ASSERT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_OK);
    // The file has no CONF block, so TF_ReadRaw left a negative size. A valid one is set so that
    // the call gets past the size check and reaches the file.
    raw.confSize = 7120;
    const int rc = TF_WriteRawEnd(t.tf, &raw, nullptr);
    TF_Close(t.tf);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The rewrite may not help itself by making the file writable.
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the mode was changed";
    if (geteuid() == 0) {
        EXPECT_EQ(rc, THALOX_OK);  // root writes through a read-only mode
    } else {
        EXPECT_EQ(rc, THALOX_ERR_OPEN_FILE);
        EXPECT_EQ(ReadFile(path), Stream(W, H, 2));
    }
}

TEST(TempFileFunctions, CheckConfLooksAtSettingsAndObjectsInUse) {
    testutil::TempDir dir;
    Bytes file = Stream(W, H, 1);
    Bytes loaded = ConfPayload(7120, 4, 2);
    Append(file, ConfBlock(loaded));
    WriteFile(dir.file("s"), file);
    TFHolder t;
    TFRawData raw{};
    // There is nothing to compare with before a file is open, and that is reported as a state
    // error, apart from 0 and 1.
    EXPECT_EQ(TF_WriteRawCheckConf(t.tf, &raw), THALOX_ERR_STATE);
    ASSERT_EQ(TF_Open(t.tf, dir.file("s").c_str(), 2), THALOX_OK);
    ASSERT_EQ(TF_WriteRawBegin(t.tf, &raw), THALOX_OK);
    raw.confSize = 7120;
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        int want;
    };
    // The loaded block has two objects. Bytes below 132 are not compared, the settings from there
    // and the count at 200 are, and objects of 216 bytes follow from 204. The third begins at 204
    // + 432 and lies beyond the count, so a change in it is ignored, as is one in the end of the
    // record.
    const Case cases[] = {
        {"same", 0, 0, 0},
        {"identity differs", 20, 0x55, 0},
        {"magic differs", 1, 0x55, 0},
        {"palette differs", 132, 7, 1},
        {"gain differs", 136 + 9, 0x55, 1},
        {"second object differs", 204 + 216 + 10, 'x', 1},
        {"third object (not in use) differs", 204 + 432 + 10, 'x', 0},
        {"count differs", 200, 3, 1},
        {"count 33 means none", 200, 33, 1},
        {"tail differs", 7116, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the loaded bytes back first, so that each row differs in one byte at most.
        std::memcpy(raw.conf, loaded.data(), loaded.size());
        // Offset 0 with value 0 marks the row that changes nothing; without the test it would
        // clear the first byte.
        if (c.at != 0 || c.value != 0) raw.conf[c.at] = c.value;
        EXPECT_EQ(TF_WriteRawCheckConf(t.tf, &raw), c.want);
    }
}

TEST(TempFileFunctions, SingleFrameRewrite) {
    testutil::TempDir dir;
    Bytes file = Jpegish(3000);
    // The source uses the teMp variant, so the rewrite has to convert head and tail and can't
    // simply copy the block.
    Bytes temp = TempBlock(W, H, 4, true);
    Append(file, temp);
    WriteFile(dir.file("a"), file);
    TFHolder t;
    ASSERT_EQ(TF_Open(t.tf, dir.file("a").c_str(), 1), THALOX_OK);
    TFRawData raw{};
    // The structure is still all zero, with no buffers from TF_WriteRawBegin, and is refused as a
    // bad argument.
    EXPECT_EQ(TF_WriteRawEnd(t.tf, &raw, nullptr), THALOX_ERR_ARGUMENT);
    ASSERT_EQ(TF_WriteRawBegin(t.tf, &raw), THALOX_OK);
    const Bytes image = Jpegish(1234, 9);
    std::memcpy(raw.image, image.data(), image.size());
    raw.imageSize = 1234;
    const Bytes conf = ConfPayload(7300, 8, 1);
    std::memcpy(raw.conf, conf.data(), conf.size());
    raw.confSize = 7300;
    // With a target path, success for a single frame is 1, while the stream rewrite above gives 0.
    // A caller can't test for THALOX_OK alone.
    ASSERT_EQ(TF_WriteRawEnd(t.tf, &raw, dir.file("b").c_str()), 1);
    // Expected bytes: the new image, the CONF block (identity kept from the file), the TEMP block as "TEMP".
    const Bytes written = ReadFile(dir.file("b"));
    ASSERT_EQ(written.size(), 1234 + 7300 + 44 + temp.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), written.begin()));
    EXPECT_EQ(Get32(written, 1234), 7300u);
    EXPECT_EQ(Get32(written, 1238), 0x464E4F43u);
    // The text at offset 16 is that of the opened file, although the whole payload was copied over
    // raw.conf before the call.
    EXPECT_EQ(std::memcmp(written.data() + 1234 + 8 + 16, "SIMCAM-0001", 11), 0);
    EXPECT_EQ(Get32(written, 1234 + 8 + 132), 8u);
    // The TEMP block follows the image and the CONF block of 7300 + 44 bytes.
    const size_t t0 = 1234 + 7344;
    EXPECT_EQ(Get32(written, t0), static_cast<uint32_t>(temp.size() - 44));
    EXPECT_EQ(Get32(written, t0 + 4), 0x504D4554u);
    // Leaves out the 8 bytes of head and 36 of tail, which change with the conversion. The info,
    // the settings and the samples in between must be identical.
    EXPECT_TRUE(std::equal(temp.begin() + 8, temp.end() - 36, written.begin() + t0 + 8));
    EXPECT_EQ(Get32(written, written.size() - 24), 0x504D4554u);

    TFHolder again;
    ASSERT_EQ(TF_Open(again.tf, dir.file("b").c_str(), 1), THALOX_OK);
    TFRawData back{};
    ASSERT_EQ(TF_ReadRaw(again.tf, &back), THALOX_OK);
    EXPECT_EQ(back.imageSize, 1234);
    EXPECT_EQ(back.confSize, 7300);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(back.conf + 132), 8);
    TFFrame f{};
    ASSERT_EQ(TF_ReadFrame(again.tf, 0, &f), THALOX_OK);
    ExpectFrame(f, W, H, 4);

    // The TEMP block alone.
    ASSERT_EQ(TF_SaveTemp(again.tf, dir.file("t").c_str()), 1);
    const Bytes alone = ReadFile(dir.file("t"));
    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), written.begin() + t0));
    EXPECT_EQ(alone.size(), temp.size());
}

TEST(TempFileFunctions, MeasuringEveryFrameEqualsTheRegionRoutine) {
    testutil::TempDir dir;
    const int frames = 100;
    WriteFile(dir.file("s"), Stream(W, H, frames));
    MeaObjectList list{};
    list.count = 3;
    list.objects[0].type = MeaType_Frame;
    list.objects[1].type = MeaType_Rect;
    list.objects[1].pointCount = 2;
    list.objects[1].points[0] = {3, 4};
    list.objects[1].points[1] = {40, 20};
    list.objects[2].type = MeaType_Point;
    list.objects[2].pointCount = 1;
    // The last pixel of the frame: x runs from 0 to 63 and y from 0 to 31. Below, x = 64 is
    // refused.
    list.objects[2].points[0] = {63, 31};
    TFHolder t;
    MeaResultData* data = nullptr;
    EXPECT_EQ(TF_CreateMeaResultData(t.tf, &list, &data), THALOX_ERR_STATE);
    ASSERT_EQ(TF_Open(t.tf, dir.file("s").c_str(), 2), THALOX_OK);
    ASSERT_EQ(TF_CreateMeaResultData(t.tf, &list, &data), THALOX_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->frameCount, frames);
    EXPECT_EQ(data->objectCount, 3);
    for (int i = 0; i < frames; ++i) {
        const Bytes head = FrameHeadBytes(W, H, static_cast<uint32_t>(i));
        FrameHead fh;
        std::memcpy(&fh, head.data(), sizeof fh);
        const auto samples = Samples(W, H, static_cast<uint32_t>(i));
        for (int j = 0; j < 3; ++j) {
            // Starts from zeros because the results are compared as raw memory, where unset bytes
            // would count as a difference.
            MeaResult want{};
            ASSERT_EQ(Mea_CalcResult(&list.objects[j], &fh, samples.data(), &want), THALOX_OK);
            // Results are stored frame by frame with the objects in list order. Object 1 of frame
            // 2 is at 2 * 3 + 1 = 7.
            EXPECT_EQ(std::memcmp(&data->results[i * 3 + j], &want, sizeof want), 0) << i << "," << j;
        }
    }
    // The results are one block of memory that belongs to the caller and is released with free.
    free(data);

    // A list has room for 32 objects. Here 33 is an argument error, while TF_WriteRawCheckConf
    // takes such a count as no objects.
    list.count = 33;
    EXPECT_EQ(TF_CreateMeaResultData(t.tf, &list, &data), THALOX_ERR_ARGUMENT);
    list.count = 0;
    EXPECT_EQ(TF_CreateMeaResultData(t.tf, &list, &data), THALOX_ERR_ARGUMENT);
    list.count = 3;
    list.objects[2].points[0] = {64, 0};  // outside the frame
    // Any address that is not null will do. It shows that the function itself clears the pointer
    // on failure, so a caller can't free or read an old one.
    data = reinterpret_cast<MeaResultData*>(&list);
    EXPECT_EQ(TF_CreateMeaResultData(t.tf, &list, &data), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(data, nullptr);
}

TEST(TempFileFunctions, MeasuringStopsAtAFrameOfAnotherSize) {
    testutil::TempDir dir;
    Bytes b = Stream(W, H, 3);
    // Changes the width in the head of the third frame, two strides of 4224 bytes after the first.
    // The open does not look there and still succeeds.
    Put16(b, StreamHead(W, H).size() + 2 * (W * H * 2 + 128), W - 1);
    WriteFile(dir.file("s"), b);
    MeaObjectList list{};
    list.count = 2;
    TFHolder t;
    ASSERT_EQ(TF_Open(t.tf, dir.file("s").c_str(), 2), THALOX_OK);
    MeaResultData* data = nullptr;
    // Two good frames come before the bad one, yet no partial result is handed out.
    EXPECT_EQ(TF_CreateMeaResultData(t.tf, &list, &data), THALOX_ERR_DATA);
    EXPECT_EQ(data, nullptr);
}

TEST(TempFileFunctions, StreamPastTwoGigabytesReadsItsLastFrame) {
    testutil::TempDir dir;
    const std::string path = dir.file("big");
    const int64_t stride = W * H * 2 + 128;
    // 2147483648 / 4224 is 508400, and ten more make 508410 frames. The last one starts at
    // 2147529024, which no longer fits in a signed 32-bit offset.
    const int64_t frames = (int64_t{1} << 31) / stride + 10;
    Bytes head = Stream(W, H, 1);
    WriteFile(path, head);
    const Bytes last = Frame(W, H, 77);
    FILE* f = fopen(path.c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    const int64_t at = static_cast<int64_t>(StreamHead(W, H).size()) + (frames - 1) * stride;
    // Seeking past the end and writing there leaves a gap that reads as zeros. Many file systems
    // store no data for it, so the test need not write two gigabytes.
    ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
    ASSERT_EQ(fwrite(last.data(), 1, last.size(), f), last.size());
    ASSERT_EQ(fclose(f), 0);
    TFHolder t;
    ASSERT_EQ(TF_Open(t.tf, path.c_str(), 2), THALOX_OK);
    TFRawData raw{};
    ASSERT_EQ(TF_ReadRaw(t.tf, &raw), THALOX_OK);
    // The frame count comes from the file's length, so the unwritten frames in the gap are counted
    // too.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 56), frames);
    TFFrame fr{};
    ASSERT_EQ(TF_ReadFrame(t.tf, static_cast<int>(frames - 1), &fr), THALOX_OK);
    ExpectFrame(fr, W, H, 77);
    EXPECT_EQ(TF_ReadFrame(t.tf, static_cast<int>(frames - 2), &fr), THALOX_ERR_FILE_FORMAT);  // a hole of zeros
    EXPECT_EQ(TF_ReadFrame(t.tf, static_cast<int>(frames), &fr), THALOX_ERR_ARGUMENT);
}
