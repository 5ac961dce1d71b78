// Shared objects, layout table, start-up wiring and view creation codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Init/InitSteps.h"
#include "Common/SdkState.h"
#include "TestUtil.h"
#include "ThaloxDirect2D/TextFace.h"
#include "sdk/ThaloxDirect2D/ViewTestUtil.h"

namespace {

using viewtest::CaptureTarget;
using viewtest::Param;
using viewtest::ViewFixture;

// Checks the shared Direct2D record, the creation codes of temperature and video views, and how
// SDK start-up copes when the set-up fails. Most tests use a fixture that runs Direct2D_Init and
// builds the palette table; the failure and start-up tests do without it because they need Init to
// fail or to be reached through Thalox_InitSDK. The record, the injected failure step and the SDK
// flags are process-wide, so a test that changes them has to put them back. The hand-written
// layout rows serve two tests, one reading through the struct and one through raw byte offsets.
struct LayoutCase {
    uint16_t w, h, surfaceW, surfaceH;
    uint32_t zoom;
    D2DRect image, minText, bar, maxText;
};

// Written out by hand, row by row, in the table's order.
const LayoutCase kLayouts[] = {
    {160, 120, 400, 240, 2, {0, 0, 320, 240}, {325, 210, 400, 240}, {325, 30, 340, 210}, {325, 0, 400, 30}},
    {320, 240, 400, 240, 1, {0, 0, 320, 240}, {325, 210, 400, 240}, {325, 30, 340, 210}, {325, 0, 400, 30}},
    {384, 288, 448, 288, 1, {0, 0, 384, 288}, {389, 258, 448, 288}, {389, 30, 404, 258}, {389, 0, 448, 30}},
    {640, 480, 720, 480, 1, {0, 0, 640, 480}, {645, 450, 720, 480}, {645, 30, 660, 450}, {645, 0, 720, 30}},
    {640, 512, 720, 512, 1, {0, 0, 640, 512}, {645, 482, 720, 512}, {645, 30, 660, 482}, {645, 0, 720, 30}},
    {1024, 768, 1104, 768, 1, {0, 0, 1024, 768}, {1029, 738, 1104, 768}, {1029, 30, 1044, 738}, {1029, 0, 1104, 30}},
    {1280, 1024, 1360, 1024, 1, {0, 0, 1280, 1024}, {1285, 994, 1360, 1024}, {1285, 30, 1300, 994},
     {1285, 0, 1360, 30}},
    {384, 144, 848, 288, 2, {0, 0, 768, 288}, {773, 258, 848, 288}, {773, 30, 788, 258}, {773, 0, 848, 30}},
};

void ExpectRect(const D2DRect& actual, const D2DRect& expected, const char* what, int row) {
    EXPECT_EQ(actual.left, expected.left) << what << " row " << row;
    EXPECT_EQ(actual.top, expected.top) << what << " row " << row;
    EXPECT_EQ(actual.right, expected.right) << what << " row " << row;
    EXPECT_EQ(actual.bottom, expected.bottom) << what << " row " << row;
}

using Direct2DSetUp = ViewFixture;

// D2D_LAYOUT_COUNT drives the loop while kLayouts has eight rows, so a new layout needs a row here
// at the same position, or the index runs past the array.
TEST_F(Direct2DSetUp, LayoutTableRowsInOrder) {
    const D2DStatic* s = D2D_GetStatic();
    for (int i = 0; i < D2D_LAYOUT_COUNT; ++i) {
        const D2DLayout& l = s->layouts[i];
        const LayoutCase& c = kLayouts[i];
        EXPECT_EQ(l.frameWidth, c.w) << i;
        EXPECT_EQ(l.frameHeight, c.h) << i;
        EXPECT_EQ(l.surfaceWidth, c.surfaceW) << i;
        EXPECT_EQ(l.surfaceHeight, c.surfaceH) << i;
        EXPECT_EQ(l.zoom, c.zoom) << i;
        ExpectRect(l.image, c.image, "image", i);
        ExpectRect(l.minText, c.minText, "minimum", i);
        ExpectRect(l.bar, c.bar, "bar", i);
        ExpectRect(l.maxText, c.maxText, "maximum", i);
        // Comparing addresses shows that the lookup returns the table row itself and not a copy.
        EXPECT_EQ(Direct2D_FindLayout(c.w, c.h), &l);
    }
    EXPECT_EQ(Direct2D_FindLayout(800, 600), nullptr);
    // Width and height are not interchangeable: 160x120 has a row, 120x160 has none.
    EXPECT_EQ(Direct2D_FindLayout(120, 160), nullptr);
}

TEST_F(Direct2DSetUp, SharedRecordHoldsTextFormatsAndLock) {
    const D2DStatic* s = D2D_GetStatic();
    EXPECT_EQ(s->flags & 1u, 1u);
    EXPECT_EQ(s->dpiX, 96.0f);
    EXPECT_EQ(s->dpiY, 96.0f);
    EXPECT_NE(s->drawLock, nullptr);
    ASSERT_NE(s->smallTextFormat, nullptr);
    ASSERT_NE(s->textFormat, nullptr);
    const TextFace* small = static_cast<const TextFace*>(s->smallTextFormat);
    const TextFace* text = static_cast<const TextFace*>(s->textFormat);
    EXPECT_STREQ(TextFace_Family(small), "Times New Roman");
    EXPECT_EQ(TextFace_Size(small), 14.0f);
    EXPECT_STREQ(TextFace_Family(text), "Times New Roman");
    EXPECT_EQ(TextFace_Size(text), 20.0f);
    EXPECT_STRNE(TextFace_File(text), "");

    // Free has to clear the flags and pointers as well as release the objects, because s still
    // points at the same record. The fixture's TearDown then frees once more.
    Direct2D_Free();
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->textFormat, nullptr);
    EXPECT_EQ(s->smallTextFormat, nullptr);
    EXPECT_EQ(s->drawLock, nullptr);
    Direct2D_Free();  // twice is harmless
}

// A host reading the record by its documented byte offsets finds each field:
// the bytes that hold the Windows objects stay reserved (zero).
TEST_F(Direct2DSetUp, SharedRecordKeepsTheDocumentedOffsets) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(D2D_GetStatic());
    // Low byte first: bytes 0x80 and 0x02 give 0x0280, which is 640.
    auto u16 = [bytes](size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    auto f32 = [bytes](size_t at) {
        float v;
        memcpy(&v, bytes + at, sizeof v);
        return v;
    };
    auto ptr = [bytes](size_t at) {
        void* v;
        memcpy(&v, bytes + at, sizeof v);
        return v;
    };
    EXPECT_EQ(bytes[0] & 1u, 1u);
    for (size_t at = 8; at < 72; ++at) EXPECT_EQ(bytes[at], 0) << at;
    EXPECT_EQ(f32(72), 96.0f);
    EXPECT_EQ(f32(76), 96.0f);
    EXPECT_EQ(ptr(80), D2D_GetStatic()->smallTextFormat);
    EXPECT_EQ(ptr(88), D2D_GetStatic()->textFormat);
    EXPECT_NE(ptr(80), nullptr);
    for (int i = 0; i < D2D_LAYOUT_COUNT; ++i) {
        // Rows start at byte 96 and are 76 bytes long: four 16-bit sizes (8), the zoom (4) and
        // four rectangles of four floats (64). Row 1 therefore starts at 172.
        const size_t row = 96 + 76 * static_cast<size_t>(i);
        EXPECT_EQ(u16(row), kLayouts[i].w) << i;
        EXPECT_EQ(u16(row + 2), kLayouts[i].h) << i;
        EXPECT_EQ(u16(row + 4), kLayouts[i].surfaceW) << i;
        // The image rectangle starts 12 bytes into the row, and right is its third float, 8 bytes
        // further. For row 0 that is byte 116, which must hold 320.
        EXPECT_EQ(f32(row + 12 + 8), kLayouts[i].image.right) << i;
    }
    // The eight rows end at 96 + 8 * 76 = 704, where the lock pointer follows; with 8-byte
    // pointers the record ends at 712.
    EXPECT_NE(ptr(704), nullptr);
    EXPECT_EQ(ptr(704), D2D_GetStatic()->drawLock);
    EXPECT_EQ(sizeof(D2DStatic), 712u);
}

// For a refused size, outW and outH are the 7 that the test puts in beforehand, so such a row
// demands that creation leaves the output sizes alone.
struct SizeCase {
    unsigned w, h;
    int code;
    uint16_t outW, outH;
};

TEST_F(Direct2DSetUp, TemperatureViewOutputSizes) {
    const SizeCase cases[] = {
        {640, 480, 0, 720, 480}, {160, 120, 0, 400, 240},   {384, 288, 0, 448, 288},
        {384, 144, 0, 848, 288}, {1280, 1024, 0, 1360, 1024}, {800, 600, THALOX_ERR_UNSUPPORTED, 7, 7},
        {0, 0, THALOX_ERR_UNSUPPORTED, 7, 7},
    };
    for (const SizeCase& c : cases) {
        CaptureTarget target;
        PreviewParam param = Param(&target.record);
        param.outWidth = param.outHeight = 7;
        TempView* view = nullptr;
        EXPECT_EQ(Direct2D_TempCreate(&param, c.w, c.h, &view), c.code) << c.w << "x" << c.h;
        EXPECT_EQ(param.outWidth, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(param.outHeight, c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(view != nullptr, c.code == 0);
        // Refused rows pass null here, so release has to accept it.
        Direct2D_TempRelease(view);
    }
}

// A view with a null window needs no layout row: 800x600, refused as unsupported in the size test,
// succeeds here and reports a 0x0 surface.
TEST_F(Direct2DSetUp, WithoutWindowTheViewDrawsNothing) {
    PreviewParam param = Param(nullptr);
    param.outWidth = param.outHeight = 7;
    TempView* view = nullptr;
    ASSERT_EQ(Direct2D_TempCreate(&param, 800, 600, &view), 0);
    EXPECT_EQ(param.outWidth, 0);
    EXPECT_EQ(param.outHeight, 0);
    EXPECT_EQ(Direct2D_TempPixels(view, nullptr, nullptr), nullptr);
    EXPECT_EQ(Direct2D_TempSetPalette(view, 5), THALOX_ERR_ARGUMENT);
    viewtest::TempFrame frame(800, 600, 1, 2);
    Direct2D_TempUpdate(view, &frame.record);
    Direct2D_TempRelease(view);

    // Unlike the temperature view, a video view without a window still reports the picture size,
    // though it too has no pixel buffer.
    PreviewParam video = Param(nullptr, PREVIEW_MODE_H264);
    VideoView* v = Direct2D_VideoCreate(&video, 1920, 1080);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(video.outWidth, 1920);
    EXPECT_EQ(video.outHeight, 1080);
    EXPECT_EQ(Direct2D_VideoPixels(v, nullptr, nullptr), nullptr);
    Direct2D_VideoRelease(v);
}

// Each entry damages one field of an otherwise valid record, so a refusal can be traced to that
// field.
TEST_F(Direct2DSetUp, WindowThatIsNoTargetRecordIsRefused) {
    struct Bad {
        const char* name;
        void (*spoil)(ThaloxViewTarget*);
    };
    const Bad bad[] = {
        {"magic", [](ThaloxViewTarget* t) { t->magic ^= 1; }},
        {"version", [](ThaloxViewTarget* t) { t->version = 2; }},
        {"no present", [](ThaloxViewTarget* t) { t->present = nullptr; }},
    };
    for (const Bad& b : bad) {
        CaptureTarget target;
        b.spoil(&target.record);
        PreviewParam param = Param(&target.record);
        TempView* view = nullptr;
        EXPECT_EQ(Direct2D_TempCreate(&param, 640, 480, &view), THALOX_ERR_ARGUMENT) << b.name;
        EXPECT_EQ(view, nullptr);
        // Video creation returns no error code; a null view is the sign of refusal.
        PreviewParam video = Param(&target.record, PREVIEW_MODE_H264);
        EXPECT_EQ(Direct2D_VideoCreate(&video, 640, 480), nullptr) << b.name;
    }
    CaptureTarget target;
    target.record.erase = nullptr;  // erase is optional
    PreviewParam param = Param(&target.record);
    TempView* view = nullptr;
    ASSERT_EQ(Direct2D_TempCreate(&param, 640, 480, &view), 0);
    Direct2D_TempRelease(view);
}

// Video views take the picture size as it is and need no layout row, so 1x1 is fine. Zero in
// either direction is refused, and so is 65536, one more than 16 bits can hold.
TEST_F(Direct2DSetUp, VideoViewSizes) {
    struct Case {
        unsigned w, h;
        bool made;
    };
    const Case cases[] = {{1, 1, true}, {1920, 1080, true}, {0, 480, false}, {640, 0, false}, {65536, 2, false}};
    for (const Case& c : cases) {
        CaptureTarget target;
        PreviewParam param = Param(&target.record, PREVIEW_MODE_H264);
        VideoView* view = Direct2D_VideoCreate(&param, c.w, c.h);
        EXPECT_EQ(view != nullptr, c.made) << c.w << "x" << c.h;
        if (c.made) {
            EXPECT_EQ(param.outWidth, c.w);
            EXPECT_EQ(param.outHeight, c.h);
            unsigned w = 0, h = 0;
            EXPECT_NE(Direct2D_VideoPixels(view, &w, &h), nullptr);
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
        Direct2D_VideoRelease(view);
    }
}

// Each set-up step that fails leaves nothing behind, and views with a window
// cannot be made afterwards.
TEST(Direct2DInitFailure, EachStepUnwinds) {
    for (int step = 1; step <= 3; ++step) {
        Direct2D_SetInitFailure(step);
        EXPECT_EQ(Direct2D_Init(), -1) << step;
        // Step 0 turns the injected failure off again, so that it cannot reach a later test.
        Direct2D_SetInitFailure(0);
        const D2DStatic* s = D2D_GetStatic();
        EXPECT_EQ(s->flags, 0u) << step;
        EXPECT_EQ(s->textFormat, nullptr) << step;
        EXPECT_EQ(s->smallTextFormat, nullptr) << step;
        EXPECT_EQ(s->drawLock, nullptr) << step;

        CaptureTarget target;
        PreviewParam param = Param(&target.record);
        TempView* view = nullptr;
        // 640x480 has a layout row, so this code comes from the missing set-up and not from the
        // size.
        EXPECT_EQ(Direct2D_TempCreate(&param, 640, 480, &view), THALOX_ERR_NO_VIEW);
        PreviewParam video = Param(&target.record, PREVIEW_MODE_RTSP);
        EXPECT_EQ(Direct2D_VideoCreate(&video, 640, 480), nullptr);
        // Without a window the view is still made, even though the shared objects do not exist.
        PreviewParam none = Param(nullptr, PREVIEW_MODE_RTSP);
        VideoView* plain = Direct2D_VideoCreate(&none, 640, 480);
        EXPECT_NE(plain, nullptr);
        Direct2D_VideoRelease(plain);
    }
}

// A file that cannot be opened gives an empty string, so a search in the result finds nothing and
// the test fails cleanly.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Direct2DStartUp : public ::testing::Test {
protected:
    // Runs also after a failed ASSERT, so the injected failure and the config folder do not leak
    // into later tests. The folder member is destroyed after this, once the SDK has shut down.
    void TearDown() override {
        Thalox_FreeSDK();
        Direct2D_SetInitFailure(0);
        Sdk_SetConfigFolderForTests(nullptr);
    }
    testutil::TempDir folder;
};

TEST_F(Direct2DStartUp, InitSdkSetsUpAndFreeSdkReleases) {
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    EXPECT_TRUE(Direct2D_IsSetUp());
    // Direct2D's own state and the SDK's flag bit record the same fact and have to agree.
    EXPECT_NE(g_sdk.flags.load() & kSdkDirect2D, 0u);
    Thalox_FreeSDK();
    EXPECT_FALSE(Direct2D_IsSetUp());
    EXPECT_EQ(D2D_GetStatic()->textFormat, nullptr);
}

TEST_F(Direct2DStartUp, FailedSetUpIsLoggedAndInitGoesOn) {
    folder.Write("ThaloxSDK.json", "{\"log\":\"logs/sdk.log\"}");
    ASSERT_EQ(mkdir(folder.file("logs").c_str(), 0700), 0);
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    Direct2D_SetInitFailure(3);
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    EXPECT_EQ(g_sdk.flags.load() & kSdkDirect2D, 0u);
    EXPECT_FALSE(Direct2D_IsSetUp());

    CaptureTarget target;
    PreviewParam param = Param(&target.record);
    TempView* view = nullptr;
    EXPECT_EQ(Direct2D_TempCreate(&param, 640, 480, &view), THALOX_ERR_NO_VIEW);
    PreviewParam video = Param(&target.record, PREVIEW_MODE_H264);
    EXPECT_EQ(Direct2D_VideoCreate(&video, 640, 480), nullptr);

    // The log is read after the SDK has shut down. Its name comes from listing the folder, not
    // from the configured name, and the size check guards files[0].
    Thalox_FreeSDK();
    std::vector<std::string> files = testutil::FilesIn(folder.file("logs"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadAll(folder.file("logs/" + files[0])).find("Direct2D_Init failed, KB2670838 required"),
              std::string::npos);
}

}  // namespace
