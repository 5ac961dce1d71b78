// Playback over files written here by hand and over frames in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "../SdkSim.h"
#include "HandFiles.h"
#include "shared/ResultCodes.h"

using namespace handfile;

namespace {

// Drives a playback object through open, cover, frame, save and close, and compares what comes
// back with bytes and samples computed by the hand-file helpers. The open type picks the reader: 1
// and 4 take an image with a temperature block behind it, 0 takes a stream's first frame, and 2
// takes the whole stream. Frames in memory go in through OpenMem and come out through the same
// ReadFrame. Reads need a successful open first, and after a close or a refused open they answer
// THALOX_ERR_STATE. The last two tests run the TF_ functions over the same files, so that both
// readers agree on frame counts and on refusals.
constexpr uint16_t kPbW = 96;
constexpr uint16_t kPbH = 64;

// Owns one playback object for a scope, so a failed ASSERT that returns early from a test still
// frees it. Loops declare it inside the body to give each pass a fresh object.
struct PbHolder {
    PlaybackObject* pb = ThaloxPlayback_Create();
    ~PbHolder() { ThaloxPlayback_Free(&pb); }
};

// The "teMp" image of frame `index`, as the tool appends it behind a JPEG.
Bytes TeMpImage(uint16_t w, uint16_t h, uint32_t index) {
    // Layout: 4 bytes of size, 4 of magic, 128 of info, 16384 of settings, the 128-byte frame
    // head, the samples and a 36-byte tail. At 96x64 that is 28972 bytes, and the size field holds
    // 12288 + 16672 = 28960.
    Bytes b = TempBlock(w, h, index, true);
    const size_t c = static_cast<size_t>(w) * h * 2;
    Put32(b, 0, static_cast<uint32_t>(c + 16672));
    return b;
}

// As a playback opened with the manual range 200..400 renders.
std::vector<uint8_t> RenderManual(const FrameHead* head, const int16_t* temps, int palette, uint8_t plateauSmooth) {
    // All flag bits are set, so the manual limits take part together with the other settings.
    // RenderFrame adds stretch type 1 and gain 2, so a change of the playback's opening defaults
    // shows up as a pixel mismatch.
    return RenderFrame(0xFFFFFFFFu, head, temps, palette, plateauSmooth, 200, 400);
}

// Checks the size in the head and the samples against the formula for this index. The ASSERT
// leaves only this helper when the head is null; the calling test carries on after it.
void ExpectSamples(const FrameRecord& r, uint16_t w, uint16_t h, uint32_t index) {
    ASSERT_NE(r.head, nullptr);
    EXPECT_EQ(r.head->width, w);
    EXPECT_EQ(r.head->height, h);
    const auto want = Samples(w, h, index);
    EXPECT_EQ(std::memcmp(r.temps, want.data(), want.size() * 2), 0) << "frame " << index;
}

class Playback : public sdktest::SdkTest {};

}  // namespace

// Uses plain TEST, not the SdkTest fixture, because the null result is expected where no fixture
// has set up the SDK.
TEST(PlaybackNoSdk, CreateNeedsTheSdk) { EXPECT_EQ(ThaloxPlayback_Create(), nullptr); }

TEST_F(Playback, ToolSnapshotOpensAndSavesWithANewImage) {
    const Bytes jpeg = Jpegish(4321);
    Bytes file = jpeg;
    const Bytes image = TeMpImage(kPbW, kPbH, 3);
    Append(file, image);
    WriteFile(folder.file("snap.jpg"), file);
    // Both types must read the same file alike. The pass changes its cover record, so the record
    // and the playback are made anew for the second type.
    for (int type : {1, 4}) {
        PbHolder p;
        ASSERT_EQ(ThaloxPlayback_OpenFile(p.pb, folder.file("snap.jpg").c_str(), type), THALOX_OK);
        SaveFrameMemInfo cover{};
        ASSERT_EQ(ThaloxPlayback_ReadCover(p.pb, &cover), THALOX_OK);
        ASSERT_EQ(cover.imageSize, 4321);
        EXPECT_EQ(std::memcmp(cover.image, jpeg.data(), jpeg.size()), 0);
        // The info record starts 8 bytes into the block, behind the size and the magic.
        EXPECT_EQ(std::memcmp(cover.info, image.data() + 8, 128), 0);
        EXPECT_EQ(cover.reserved32, nullptr);
        FrameRecord r{};
        // The file holds one frame, so the index does not select anything: 1234 still gives the
        // frame marked 3.
        ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, 1234, &r), THALOX_OK);
        ExpectSamples(r, kPbW, kPbH, 3);
        EXPECT_EQ(RenderManual(r.head, r.temps, 5, 0), std::vector<uint8_t>(r.bgra, r.bgra + kPbW * kPbH * 4));

        const Bytes other = Jpegish(999, 7);
        // Writes the new picture into the buffer the playback handed out. Its 999 bytes fit
        // because the buffer already holds 4321.
        std::memcpy(cover.image, other.data(), other.size());
        cover.imageSize = 999;
        ASSERT_EQ(ThaloxPlayback_SaveFile(p.pb, &cover, folder.file("again.jpg").c_str()), THALOX_OK);
        // The saved file is the new picture followed directly by the old temperature block, byte
        // for byte, 999 + 28972 = 29971 bytes. Nothing of the longer first picture may remain
        // between them.
        Bytes want = other;
        Append(want, image);
        EXPECT_EQ(ReadFile(folder.file("again.jpg")), want);
        cover.imageSize = -1;
        EXPECT_EQ(ThaloxPlayback_SaveFile(p.pb, &cover, folder.file("neg.jpg").c_str()), THALOX_ERR_ARGUMENT);
        cover.imageSize = 33555457;
        EXPECT_EQ(ThaloxPlayback_SaveFile(p.pb, &cover, folder.file("big.jpg").c_str()), THALOX_ERR_UNSUPPORTED);
        cover.imageSize = 10;
        // The size is valid again here, so the refusal comes from the pointer alone: SaveFile
        // accepts the image address that ReadCover gave, not one moved by a byte.
        cover.image += 1;
        EXPECT_EQ(ThaloxPlayback_SaveFile(p.pb, &cover, folder.file("x.jpg").c_str()), THALOX_ERR_UNSUPPORTED);
        // ReadFile returns no bytes for a missing file as well as for an empty one, so this proves
        // only that the refused save left no content.
        EXPECT_TRUE(ReadFile(folder.file("neg.jpg")).empty());
    }
}

TEST_F(Playback, StreamFileFirstFrameAndEveryFrame) {
    const Bytes stream = Stream(kPbW, kPbH, 6);
    WriteFile(folder.file("s.tmp"), stream);
    PbHolder p;
    ASSERT_EQ(ThaloxPlayback_OpenFile(p.pb, folder.file("s.tmp").c_str(), 0), THALOX_OK);
    SaveFrameMemInfo cover{};
    ASSERT_EQ(ThaloxPlayback_ReadCover(p.pb, &cover), THALOX_OK);
    // The cover is the whole BMP, 64 header bytes plus 4 per pixel: 6144 * 4 + 64 = 24640.
    ASSERT_EQ(cover.imageSize, kPbW * kPbH * 4 + 64);
    EXPECT_EQ(std::memcmp(cover.image, stream.data(), cover.imageSize), 0);
    FrameRecord r{};
    // Type 0 knows just the first frame, so index 5 yields frame 0 although the stream holds six.
    ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, 5, &r), THALOX_OK);
    ExpectSamples(r, kPbW, kPbH, 0);

    // Opens again on the same object without a close in between; the new type replaces the old
    // one.
    ASSERT_EQ(ThaloxPlayback_OpenFile(p.pb, folder.file("s.tmp").c_str(), 2), THALOX_OK);
    ASSERT_EQ(ThaloxPlayback_ReadCover(p.pb, &cover), THALOX_OK);
    EXPECT_EQ(cover.head, nullptr);
    EXPECT_EQ(static_cast<const TempFileInfo*>(cover.info)->width, kPbW);
    FrameRecord seen[5]{};
    for (int n = 0; n < 6; ++n) {
        ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, n, &r), THALOX_OK);
        ExpectSamples(r, kPbW, kPbH, static_cast<uint32_t>(n));
        if (n < 5) seen[n] = r;
    }
    // The fifth read puts its head at the address the first read used. A FrameRecord therefore
    // points into reused memory, and a caller who needs a frame for longer must copy it.
    EXPECT_EQ(seen[4].head, seen[0].head);
    // Six frames have the indexes 0 to 5, so 6 is the first one out of range.
    EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 6, &r), THALOX_ERR_ARGUMENT);
    // The cover was read successfully, yet a playback opened as a whole stream has no single
    // picture to save.
    EXPECT_EQ(ThaloxPlayback_SaveFile(p.pb, &cover, folder.file("no").c_str()), THALOX_ERR_STATE);
    EXPECT_EQ(ThaloxPlayback_CloseFile(p.pb), THALOX_OK);
    EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_ERR_STATE);
    EXPECT_EQ(ThaloxPlayback_ReadCover(p.pb, &cover), THALOX_ERR_STATE);
}

TEST_F(Playback, BrokenFilesTable) {
    const size_t pixels = kPbW * kPbH;
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        int type;
        int code;
    };
    // Each row damages one field of a good file. In the image, 16520 = 8 + 128 + 16384 is the
    // frame head. In the stream, the info record starts at 64 + 24576 + 1024 = 25664, so + 42 is
    // its height, and the first frame head follows at 25792. The bottom-up row stores a positive
    // height where StreamHead writes a negative one.
    const Case cases[] = {
        {"unknown type", [] { return Stream(kPbW, kPbH, 1); }, 3, THALOX_ERR_UNSUPPORTED},
        {"missing", nullptr, 1, THALOX_ERR_OPEN_FILE},
        {"empty", [] { return Bytes{}; }, 1, THALOX_ERR_SHORT_READ},
        {"tail zero size", [] { Bytes b = TeMpImage(kPbW, kPbH, 0); Put16(b, b.size() - 36, 0); return b; }, 1,
         THALOX_ERR_FILE_FORMAT},
        {"tail points before the file", [] { Bytes b = TeMpImage(kPbW, kPbH, 0); b.erase(b.begin(), b.begin() + 50); return b; },
         1, THALOX_ERR_SHORT_READ},
        {"info size differs", [] { Bytes b = TeMpImage(kPbW, kPbH, 0); Put16(b, 8 + 40, kPbW + 1); return b; }, 1,
         THALOX_ERR_FILE_FORMAT},
        {"frame head size differs", [] { Bytes b = TeMpImage(kPbW, kPbH, 0); Put16(b, 16520, 4000); Put16(b, 16522, 4000); return b; },
         4, THALOX_ERR_FILE_FORMAT},
        {"too few pixels", [] { return TeMpImage(16, 16, 0); }, 1, THALOX_ERR_UNSUPPORTED},
        {"stream cut header", [] { Bytes b = Stream(kPbW, kPbH, 1); b.resize(30); return b; }, 2, THALOX_ERR_SHORT_READ},
        {"stream bottom-up", [] { Bytes b = Stream(kPbW, kPbH, 1); Put32(b, 22, kPbH); return b; }, 2, THALOX_ERR_FILE_FORMAT},
        {"stream no frame", [] { return StreamHead(kPbW, kPbH); }, 2, THALOX_ERR_FILE_FORMAT},
        {"stream info differs", [&] { Bytes b = Stream(kPbW, kPbH, 1); Put16(b, 64 + pixels * 4 + 1024 + 42, 1); return b; }, 2,
         THALOX_ERR_FILE_FORMAT},
        {"first frame cut", [] { Bytes b = Stream(kPbW, kPbH, 1); b.pop_back(); return b; }, 0, THALOX_ERR_SHORT_READ},
        {"first frame head differs", [&] { Bytes b = Stream(kPbW, kPbH, 1); Put16(b, 64 + pixels * 4 + 1152, 2048); return b; },
         0, THALOX_ERR_FILE_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("broken");
        // All rows share one path. PlaceFile removes the previous row's file first, which is what
        // makes the row with a null make function a missing file.
        const Bytes before = PlaceFile(path, c.make);
        PbHolder p;
        const int rc = ThaloxPlayback_OpenFile(p.pb, path.c_str(), c.type);
        EXPECT_EQ(rc, c.code) << ResultCodeName(rc);
        FrameRecord r{};
        // A refused open must leave the object closed, not half open with the sizes it had read so
        // far.
        EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_ERR_STATE);
        EXPECT_EQ(ReadFile(path), before);
    }
}

TEST_F(Playback, StreamFrameOfAnotherSizeIsRefused) {
    Bytes b = Stream(kPbW, kPbH, 2);
    // Frame 1's head lies one frame length, 12288 + 128 = 12416 bytes, behind the stream head, and
    // its first field is the width, which becomes 48 instead of 96.
    Put16(b, StreamHead(kPbW, kPbH).size() + (kPbW * kPbH * 2 + 128), kPbW / 2);
    WriteFile(folder.file("s"), b);
    PbHolder p;
    // The open still succeeds: a later frame's head is checked when that frame is read, and the
    // refusal does not spoil frame 0.
    ASSERT_EQ(ThaloxPlayback_OpenFile(p.pb, folder.file("s").c_str(), 2), THALOX_OK);
    FrameRecord r{};
    EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 1, &r), THALOX_ERR_FILE_FORMAT);
    EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_OK);
}

TEST_F(Playback, MemoryFramesAndFilters) {
    PbHolder p;
    DestripInfoStruct ds{};
    DenoiseInfoStruct dn{};
    // The last argument picks the direction: 1 applies the settings, which needs an open source,
    // and 0 fills the structure with the current ones, which works before any open.
    EXPECT_EQ(ThaloxPlayback_ConfigDestrip(p.pb, &ds, 1), THALOX_ERR_STATE);
    EXPECT_EQ(ThaloxPlayback_ConfigDenoise(p.pb, &dn, 1), THALOX_ERR_STATE);
    ASSERT_EQ(ThaloxPlayback_ConfigDestrip(p.pb, &ds, 0), THALOX_OK);
    EXPECT_EQ(ds.s0_radius, 5);
    EXPECT_EQ(ds.sub_y, 4);
    ASSERT_EQ(ThaloxPlayback_ConfigDenoise(p.pb, &dn, 0), THALOX_OK);
    EXPECT_EQ(dn.gf_regular, 5);

    const Bytes headBytes = FrameHeadBytes(kPbW, kPbH, 9);
    FrameHead head;
    std::memcpy(&head, headBytes.data(), sizeof head);
    const auto samples = Samples(kPbW, kPbH, 9);
    int palette = 2;
    // Sets a palette other than 5 before the open, so that the check after OpenMem shows that
    // opening puts the palette back to 5.
    ASSERT_EQ(ThaloxPlayback_SetImage(p.pb, nullptr, &palette), THALOX_OK);
    ASSERT_EQ(ThaloxPlayback_OpenMem(p.pb, &head, samples.data()), THALOX_OK);
    ASSERT_EQ(ThaloxPlayback_GetImage(p.pb, nullptr, &palette), THALOX_OK);
    EXPECT_EQ(palette, 5);
    FrameRecord r{};
    ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_OK);
    ExpectSamples(r, kPbW, kPbH, 9);
    EXPECT_EQ(RenderManual(&head, samples.data(), 5, 0), std::vector<uint8_t>(r.bgra, r.bgra + kPbW * kPbH * 4));

    // Denoising changes the rendered samples, and every read starts from the stored ones.
    dn.type = IRDenoiseType_GF;
    ASSERT_EQ(ThaloxPlayback_ConfigDenoise(p.pb, &dn, 1), THALOX_OK);
    ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_OK);
    std::vector<int16_t> once(r.temps, r.temps + kPbW * kPbH);
    IRDenoiseObject* ref = IRDenoise_Create();
    // The standalone filter is the reference, with the settings just applied and the frame size
    // filled in by hand.
    DenoiseInfoStruct refInfo = dn;
    refInfo.width = kPbW;
    refInfo.height = kPbH;
    ASSERT_EQ(IRDenoise_SetConfig(ref, &refInfo), THALOX_OK);
    std::vector<int16_t> want = samples;
    ASSERT_EQ(IRDenoise_Execute(ref, want.data(), kPbW, kPbH), THALOX_OK);
    IRDenoise_Free(&ref);
    EXPECT_EQ(once, want);
    ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_OK);
    EXPECT_EQ(std::vector<int16_t>(r.temps, r.temps + kPbW * kPbH), want) << "filtering accumulated";
    // Type 0 switches denoising off again. The stored samples must come back unchanged, and the
    // destriping below is then compared without a second filter mixed in.
    dn.type = 0;
    ASSERT_EQ(ThaloxPlayback_ConfigDenoise(p.pb, &dn, 1), THALOX_OK);
    ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_OK);
    ExpectSamples(r, kPbW, kPbH, 9);

    // Destriping on request, the same as the filter run by hand.
    ds.type = IRDestripType_ColV1;
    ASSERT_EQ(ThaloxPlayback_ConfigDestrip(p.pb, &ds, 1), THALOX_OK);
    ASSERT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_OK);
    IRDestripObject* dref = IRDestrip_Create();
    DestripInfoStruct dinfo = ds;
    dinfo.width = kPbW;
    dinfo.height = kPbH;
    ASSERT_EQ(IRDestrip_SetConfig(dref, &dinfo), THALOX_OK);
    want = samples;
    ASSERT_EQ(IRDestrip_Execute(dref, want.data(), kPbW, kPbH, 0), THALOX_OK);
    IRDestrip_Free(&dref);
    EXPECT_EQ(std::vector<int16_t>(r.temps, r.temps + kPbW * kPbH), want);

    head.width = 2048;
    head.height = 4096;
    // Holds exactly 2048 * 4096 samples, the larger size accepted here. At 2049 columns the buffer
    // would be 4096 samples short, so the refusal has to come from the head before the samples are
    // read.
    std::vector<int16_t> big(2048u * 4096u, 100);
    EXPECT_EQ(ThaloxPlayback_OpenMem(p.pb, &head, big.data()), THALOX_OK);
    head.width = 2049;
    EXPECT_EQ(ThaloxPlayback_OpenMem(p.pb, &head, big.data()), THALOX_ERR_UNSUPPORTED);
    // The refused open also ends the one that succeeded just before it.
    EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 0, &r), THALOX_ERR_STATE);
}

// Both readers end a stream's frames where a trailing CONF block starts; a block
// of at least one frame's length is never taken for frames.
TEST_F(Playback, StreamFrameCountAgreesWithTheFileFunctions) {
    struct Case {
        const char* name;
        uint16_t w, h;
        uint32_t frames;
        int64_t extra;     // > 0: a partial frame of this many bytes behind the frames
        int64_t confSize;  // > 0: a CONF block of this payload behind them; < 0 none
        int64_t want;
    };
    // A frame is 128 + 2 * w * h bytes and a CONF block is its payload + 44. Dividing the bytes
    // alone would miscount: at 64x48 a frame is 6272 bytes and the first CONF 7208, giving 7
    // frames instead of 6. In the last row 3000 + 9044 = 12044 bytes would pass for one more
    // frame.
    const Case cases[] = {
        {"6 frames 64x48, CONF of 7,164", 64, 48, 6, 0, 7164, 6},
        {"CONF of several frames", 64, 32, 3, 0, 40000, 3},
        {"CONF shorter than a frame", 96, 64, 4, 0, 7120, 4},
        {"no CONF", 64, 48, 5, 0, -1, 5},
        {"half a frame, no CONF", 64, 48, 5, 3000, -1, 5},
        {"half a frame, then a CONF", 64, 48, 5, 3000, 9000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = Stream(c.w, c.h, c.frames);
        if (c.extra > 0) {
            const Bytes next = Frame(c.w, c.h, c.frames);
            // extra must stay below one frame's length, since the bytes are taken from a single
            // frame.
            file.insert(file.end(), next.begin(), next.begin() + c.extra);
        }
        if (c.confSize > 0) Append(file, ConfBlock(ConfPayload(static_cast<uint32_t>(c.confSize), 2)));
        const std::string path = folder.file("count.tmp");
        WriteFile(path, file);

        TFObject* tf = TF_Create();
        ASSERT_EQ(TF_Open(tf, path.c_str(), 2), THALOX_OK);
        TFRawData raw{};
        ASSERT_EQ(TF_ReadRaw(tf, &raw), THALOX_OK);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(raw.conf + 56), c.want) << "TF_ count";
        TF_Free(&tf);

        PbHolder p;
        ASSERT_EQ(ThaloxPlayback_OpenFile(p.pb, path.c_str(), 2), THALOX_OK);
        FrameRecord r{};
        // The playback's count is probed from both sides: the last index must read and the next
        // one must be out of range.
        EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, static_cast<int>(c.want - 1), &r), THALOX_OK);
        ExpectSamples(r, c.w, c.h, static_cast<uint32_t>(c.want - 1));
        EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, static_cast<int>(c.want), &r), THALOX_ERR_ARGUMENT) << "playback count";
    }
}

// With detail enhancement on, a frame under 32 rows or columns is refused by the
// stretch: both readers return that refusal rather than success over an old picture.
TEST_F(Playback, ReadersReturnTheStretchRefusal) {
    // 64x16 is large enough to open but has only 16 rows, under the 32 that detail enhancement
    // needs.
    const uint16_t w = 64;
    const uint16_t h = 16;
    Bytes single = Jpegish(100);
    Append(single, TempBlock(w, h, 1));
    WriteFile(folder.file("single"), single);
    WriteFile(folder.file("stream"), Stream(w, h, 2));
    StrCtl detail{};
    detail.flags = STRCTL_FLAG_DDE_LEVEL;
    detail.ddeLevel = 5;
    // What the stretch itself says of such a frame.
    const Bytes headBytes = FrameHeadBytes(w, h, 0);
    FrameHead head;
    std::memcpy(&head, headBytes.data(), sizeof head);
    const auto samples = Samples(w, h, 0);
    StrObject* s = strCreate();
    strSetCtlX(s, &detail);
    int count = 0;
    PaletteData* pal = Thalox_AllocPaletteData(&count);
    std::vector<uint32_t> scratch(static_cast<size_t>(w) * h);
    const int refusal = strTemp2Bgra(s, samples.data(), &head, scratch.data(),
                                     reinterpret_cast<const uint32_t*>(pal[5].colors));
    Thalox_FreePaletteData(&pal);
    strFree(s);
    // Without this a stretch that accepted the frame would make the comparisons below expect
    // success, and the test would prove nothing.
    ASSERT_LT(refusal, 0);

    for (const char* name : {"single", "stream"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        const bool stream = std::string(name) == "stream";
        TFObject* tf = TF_Create();
        ASSERT_EQ(TF_Open(tf, path.c_str(), stream ? 2 : 1), THALOX_OK);
        TFFrame f{};
        // Reading the same frame before the settings change shows that the later refusal comes
        // from detail enhancement and not from the file.
        EXPECT_EQ(TF_ReadFrame(tf, 1, &f), THALOX_OK);
        ASSERT_EQ(TF_SetImage(tf, -1, &detail), THALOX_OK);
        EXPECT_EQ(TF_ReadFrame(tf, 1, &f), refusal) << "TF_ReadFrame";
        // Reading just the head still succeeds with the same settings.
        EXPECT_EQ(TF_ReadFrameHead(tf, 1, &f), THALOX_OK);
        TF_Free(&tf);

        PbHolder p;
        ASSERT_EQ(ThaloxPlayback_OpenFile(p.pb, path.c_str(), stream ? 2 : 1), THALOX_OK);
        FrameRecord r{};
        EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 1, &r), THALOX_OK);
        ASSERT_EQ(ThaloxPlayback_SetImage(p.pb, &detail, nullptr), THALOX_OK);
        EXPECT_EQ(ThaloxPlayback_ReadFrame(p.pb, 1, &r), refusal) << "ThaloxPlayback_ReadFrame";
    }
}
