// Pixels of the temperature and video views' back buffers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "ThaloxDirect2D/TextFace.h"
#include "sdk/ThaloxDirect2D/ViewTestUtil.h"

namespace {

using viewtest::CaptureTarget;
using viewtest::Param;
using viewtest::TempFrame;
using viewtest::ViewFixture;

// Background of the temperature view around the image, the bar and the texts, equal in all three
// colour channels.
const uint8_t kGrey = 128;

// A rectangle in whole pixels; right and bottom lie just outside it, so neighbouring boxes share
// no pixel.
struct Box {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Fractions are cut off, so the boxes match the drawing as long as the layout uses whole pixels.
Box ToBox(const D2DRect& r) { return {int(r.left), int(r.top), int(r.right), int(r.bottom)}; }

// Plain bilinear resampling with pixel centres aligned and edges repeated, in doubles.
uint8_t Bilinear(const uint8_t* src, int sw, int sh, int dw, int dh, int x, int y, int c) {
    auto axis = [](int d, int s, int n, int* i0, int* i1, double* f) {
        // Doubling a width of 160 to 320, pixel 1 maps to 1.5 * 160 / 320 - 0.5 = 0.25, a quarter
        // of the way from source pixel 0 to 1. Pixel 0 maps to -0.25 and is clamped to 0, which
        // repeats the edge.
        double pos = (d + 0.5) * s / n - 0.5;
        if (pos < 0) pos = 0;
        if (pos > s - 1) pos = s - 1;
        *i0 = int(std::floor(pos));
        *i1 = std::min(*i0 + 1, s - 1);
        *f = pos - *i0;
    };
    int x0, x1, y0, y1;
    double fx, fy;
    axis(x, sw, dw, &x0, &x1, &fx);
    axis(y, sh, dh, &y0, &y1, &fy);
    // Source rows are taken as tightly packed, four bytes a pixel; c selects the channel.
    auto at = [&](int px, int py) { return double(src[(size_t(py) * sw + px) * 4 + c]); };
    double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
    double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    // Adding 0.5 before the floor rounds halves up. The image test asks for equality, so the
    // rounding matters.
    return uint8_t(std::floor(top * (1 - fy) + bottom * fy + 0.5));
}

// The stride is in bytes and there is no range check; callers keep x and y inside the buffer.
const uint8_t* Px(const std::vector<uint8_t>& buf, unsigned stride, int x, int y) {
    return &buf[size_t(y) * stride + size_t(x) * 4];
}

// Text drawn by the view's own font path onto grey, the size of the rectangle.
std::vector<uint8_t> RenderText(const std::string& text, const Box& box) {
    // Using the view's own font makes the expected pixels independent of which font is installed.
    // The comparison thus checks the wording and its place, not the shape of the letters.
    const int w = box.right - box.left, h = box.bottom - box.top;
    std::vector<uint8_t> out(size_t(w) * h * 4, kGrey);
    const TextFace* face = static_cast<const TextFace*>(D2D_GetStatic()->textFormat);
    TextFace_Draw(face, text.data(), text.size(), out.data(), size_t(w) * 4, 0, 0, w, h);
    return out;
}

// True when the rectangle of the back buffer holds exactly this text on grey (colour channels).
bool ShowsText(const CaptureTarget& t, const Box& box, const std::string& text) {
    std::vector<uint8_t> expected = RenderText(text, box);
    const int w = box.right - box.left;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            for (int c = 0; c < 3; ++c)
                if (Px(t.last, t.stride, x, y)[c] != expected[(size_t(y - box.top) * w + (x - box.left)) * 4 + c])
                    return false;
    return true;
}

// Counts pixels whose green is below 64, half the grey of the background. ShowsText compares two
// results of the same font code; this shows separately that dark letters really appear.
int DarkPixels(const CaptureTarget& t, const Box& box) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) n += Px(t.last, t.stride, x, y)[1] < 64;
    return n;
}

// Keeps what a view showed for review.
void SaveScreenshot(const CaptureTarget& t, const std::string& name) {
    const std::string dir = THALOX_SCREENSHOT_DIR;
    // The result is ignored, since the folder usually exists already; if it cannot be made, saving
    // the picture fails the test instead.
    mkdir(dir.c_str(), 0755);
    // Work space for the encoder: the raw picture and 4096 bytes more.
    std::vector<uint8_t> work(t.last.size() + 4096);
    EXPECT_EQ(Direct2D_SavePng(t.last.data(), t.width, t.height, work.data(), unsigned(work.size()),
                               (dir + "/" + name).c_str()),
              0);
}

using TempViewDraw = ViewFixture;

struct FrameSize {
    unsigned w, h;
};

TEST_F(TempViewDraw, ImageBarTextAndGreyInEveryLayout) {
    const FrameSize sizes[] = {{160, 120}, {320, 240}, {384, 288}, {640, 480}, {384, 144}};
    int count = 0;
    const PaletteData* palettes = PaletteTable_Get(&count);
    // Palette 5 is used below, so the table must reach at least that far.
    ASSERT_GT(count, 5);
    for (const FrameSize& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        CaptureTarget target;
        PreviewParam param = Param(&target.record);
        TempView* view = nullptr;
        ASSERT_EQ(Direct2D_TempCreate(&param, s.w, s.h, &view), 0);
        ASSERT_EQ(Direct2D_TempSetPalette(view, 5), 1);
        TempFrame frame(s.w, s.h, -5.24f, 36.77f, s.w);
        Direct2D_TempUpdate(view, &frame.record);
        // The update presents before it returns, so target can be read straight away without
        // waiting.
        ASSERT_EQ(target.presents, 1);
        ASSERT_EQ(target.width, param.outWidth);
        ASSERT_EQ(target.height, param.outHeight);
        ASSERT_EQ(target.stride, target.width * 4);

        const D2DLayout* l = Direct2D_FindLayout(s.w, s.h);
        const Box image = ToBox(l->image), bar = ToBox(l->bar), lo = ToBox(l->minText), hi = ToBox(l->maxText);
        EXPECT_EQ(image.right, int(l->zoom * s.w));
        // The image, scaled by the zoom.
        int wrong = 0;
        // Differences are counted and checked once, so a wrong image gives one failure instead of
        // one for each channel of each pixel.
        for (int y = 0; y < image.bottom; ++y)
            for (int x = 0; x < image.right; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += Px(target.last, target.stride, x, y)[c] !=
                             Bilinear(frame.bgra.data(), int(s.w), int(s.h), image.right, image.bottom, x, y, c);
        EXPECT_EQ(wrong, 0);
        // The bar: palette 5 stretched, entry 255 at the top.
        std::vector<uint8_t> column(256 * 4);
        // Builds a picture one pixel wide and 256 high, entry 255 in row 0 and entry 0 in row 255.
        // Stretching it to the height of the bar gives the expected colours.
        for (int i = 0; i < 256; ++i) std::memcpy(&column[size_t(i) * 4], palettes[5].colors[255 - i], 4);
        // Every column of the bar is compared with the same one-pixel strip, so the colour must
        // not change from left to right. One level of difference is allowed for rounding.
        for (int y = bar.top; y < bar.bottom; ++y)
            for (int x = bar.left; x < bar.right; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(Px(target.last, target.stride, x, y)[c],
                                Bilinear(column.data(), 1, 256, 1, bar.bottom - bar.top, 0, y - bar.top, c), 1)
                        << x << "," << y;
        for (int c = 0; c < 3; ++c) {
            // The end rows need not be pure entries. In a bar of 128 rows the first lies at 0.5 *
            // 256 / 128 - 0.5 = 0.5, midway between entries 255 and 254, hence the tolerance of 2.
            EXPECT_NEAR(Px(target.last, target.stride, bar.left, bar.top)[c], palettes[5].colors[255][c], 2);
            EXPECT_NEAR(Px(target.last, target.stride, bar.left, bar.bottom - 1)[c], palettes[5].colors[0][c], 2);
        }
        // The texts, each in its six characters, the minimum at the bottom.
        EXPECT_EQ(lo.bottom, image.bottom);
        EXPECT_EQ(hi.top, 0);
        // -5.24 is shown with one decimal and padded on the left with two spaces to six
        // characters; 36.77 becomes 36.8 in the same way.
        EXPECT_TRUE(ShowsText(target, lo, "  -5.2"));
        EXPECT_TRUE(ShowsText(target, hi, "  36.8"));
        // A text that differs in its last digit must not match, which shows that the comparison
        // can tell digits apart.
        EXPECT_FALSE(ShowsText(target, lo, "  -5.3"));
        EXPECT_GT(DarkPixels(target, lo), 20);
        EXPECT_GT(DarkPixels(target, hi), 20);
        // Everything else is grey.
        int notGrey = 0;
        // Looks at the area to the right of the image over the full height and leaves out the bar
        // and both texts, which were checked above.
        for (int y = 0; y < int(target.height); ++y)
            for (int x = image.right; x < int(target.width); ++x) {
                if (bar.Contains(x, y) || lo.Contains(x, y) || hi.Contains(x, y)) continue;
                const uint8_t* p = Px(target.last, target.stride, x, y);
                notGrey += p[0] != kGrey || p[1] != kGrey || p[2] != kGrey;
            }
        EXPECT_EQ(notGrey, 0);
        SaveScreenshot(target, "temp_view_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png");
        Direct2D_TempRelease(view);
    }
}

// Six characters are a minimum width and not a limit. Both values need seven, and cutting them
// would show a wrong temperature.
TEST_F(TempViewDraw, ValuesWiderThanSixCharactersAreShownWhole) {
    struct Case {
        float value;
        const char* whole;
        const char* cut;
    };
    const Case cases[] = {{-1234.5f, "-1234.5", "-1234."}, {12345.6f, "12345.6", "12345."}};
    for (const Case& c : cases) {
        CaptureTarget target;
        PreviewParam param = Param(&target.record);
        TempView* view = nullptr;
        ASSERT_EQ(Direct2D_TempCreate(&param, 640, 480, &view), 0);
        // Minimum and maximum are the same value, so one frame tests both text boxes.
        TempFrame frame(640, 480, c.value, c.value);
        Direct2D_TempUpdate(view, &frame.record);
        const D2DLayout* l = Direct2D_FindLayout(640, 480);
        EXPECT_TRUE(ShowsText(target, ToBox(l->minText), c.whole)) << c.whole;
        EXPECT_TRUE(ShowsText(target, ToBox(l->maxText), c.whole)) << c.whole;
        // Without this check a box too narrow for the seventh character could make the whole and
        // the cut text look alike.
        EXPECT_FALSE(ShowsText(target, ToBox(l->maxText), c.cut)) << c.whole;
        Direct2D_TempRelease(view);
    }
}

TEST_F(TempViewDraw, BarChangesOnlyWithThePalette) {
    int count = 0;
    const PaletteData* palettes = PaletteTable_Get(&count);
    CaptureTarget target;
    PreviewParam param = Param(&target.record);
    TempView* view = nullptr;
    ASSERT_EQ(Direct2D_TempCreate(&param, 320, 240, &view), 0);
    struct Step {
        int index, result;
    };
    // Setting a palette returns 1 for a change and 0 for the palette already in use. An index
    // equal to count is the first one past the table and is refused just like -1.
    const Step steps[] = {{5, 1}, {5, 0}, {3, 1}, {3, 0}, {count, THALOX_ERR_ARGUMENT}, {-1, THALOX_ERR_ARGUMENT},
                          {0, 1}};
    // Follows the last accepted change. Refused and repeated settings leave it alone, and the
    // first step is a change, so it is a valid index before it is used.
    int shown = -1;
    for (const Step& s : steps) {
        EXPECT_EQ(Direct2D_TempSetPalette(view, s.index), s.result) << s.index;
        if (s.result == 1) shown = s.index;
        // A fresh frame is drawn after every step, so a refused index that had damaged the view's
        // palette would show in the bar.
        TempFrame frame(320, 240, 0, 1);
        Direct2D_TempUpdate(view, &frame.record);
        const Box bar = ToBox(Direct2D_FindLayout(320, 240)->bar);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Px(target.last, target.stride, bar.left, bar.top)[c], palettes[shown].colors[255][c], 2)
                << s.index;
    }
    Direct2D_TempRelease(view);
}

TEST_F(TempViewDraw, StopErasesTheWindow) {
    CaptureTarget target;
    PreviewParam param = Param(&target.record);
    TempView* view = nullptr;
    ASSERT_EQ(Direct2D_TempCreate(&param, 160, 120, &view), 0);
    // Creating a view must leave the window alone; the erase belongs to the release.
    EXPECT_EQ(target.erases, 0);
    Direct2D_TempRelease(view);
    EXPECT_EQ(target.erases, 1);
    // The erase took place although nothing had been drawn, so it does not depend on an earlier
    // present.
    EXPECT_EQ(target.presents, 0);

    // The same target serves the video view, so its erase brings the count from 1 to 2.
    PreviewParam video = Param(&target.record, PREVIEW_MODE_H264);
    VideoView* v = Direct2D_VideoCreate(&video, 64, 48);
    ASSERT_NE(v, nullptr);
    Direct2D_VideoRelease(v);
    EXPECT_EQ(target.erases, 2);
}

TEST_F(TempViewDraw, TheFrameIsNotReadAfterTheDraw) {
    CaptureTarget target;
    PreviewParam param = Param(&target.record);
    TempView* view = nullptr;
    ASSERT_EQ(Direct2D_TempCreate(&param, 320, 240, &view), 0);
    TempFrame frame(320, 240, 1, 2);
    Direct2D_TempUpdate(view, &frame.record);
    // A copy of what was presented, taken before the frame is changed.
    std::vector<uint8_t> shown = target.last;
    // Overwrites pixels and minimum as a caller reusing its buffers would. The view's own pixels
    // must still be the presented ones.
    std::memset(frame.bgra.data(), 0, frame.bgra.size());
    frame.result.minTemp = 99;
    unsigned w = 0, h = 0;
    const uint8_t* pixels = Direct2D_TempPixels(view, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::memcmp(pixels, shown.data(), shown.size()), 0);
    // Nothing to draw from: no present.
    FrameRecord empty;
    // A zeroed record has no pixels, and the next call passes no record at all; both leave the
    // count at the one earlier present.
    std::memset(&empty, 0, sizeof empty);
    Direct2D_TempUpdate(view, &empty);
    Direct2D_TempUpdate(view, nullptr);
    EXPECT_EQ(target.presents, 1);
    Direct2D_TempRelease(view);
}

struct RefusedCase {
    const char* name;
    bool temperature;
    bool rtsp;
    const char* function;
};

TEST_F(TempViewDraw, RefusedPresentIsLoggedAndDrawingGoesOn) {
    // Each view has its own log name. The rtsp case draws through Direct2D_RtspDraw, but its
    // message carries Direct2D_RtspUpdate.
    const RefusedCase cases[] = {
        {"temperature", true, false, "Direct2D_TempUpdate"},
        {"video", false, false, "Direct2D_VideoUpdate"},
        {"rtsp", false, true, "Direct2D_RtspUpdate"},
    };
    for (const RefusedCase& c : cases) {
        // Created anew for each case, so one view's message is not searched for in another's text.
        testutil::LogCapture log;
        CaptureTarget target;
        // Makes the target answer each present with a failure.
        target.result = 1;
        PreviewParam param = Param(&target.record);
        TempFrame frame(320, 240, 1, 2);
        TempView* view = nullptr;
        VideoView* video = nullptr;
        if (c.temperature) {
            ASSERT_EQ(Direct2D_TempCreate(&param, 320, 240, &view), 0);
            Direct2D_TempUpdate(view, &frame.record);
            // The second update shows that a refused present does not stop the view: both calls
            // must reach the target.
            Direct2D_TempUpdate(view, &frame.record);
        } else {
            video = Direct2D_VideoCreate(&param, 320, 240);
            ASSERT_NE(video, nullptr);
            for (int i = 0; i < 2; ++i)
                c.rtsp ? Direct2D_RtspDraw(video, &frame.record) : Direct2D_VideoUpdate(video, &frame.record);
        }
        EXPECT_EQ(target.presents, 2) << c.name;
        std::string text = testutil::LogCapture::Contents();
        EXPECT_NE(text.find(std::string(c.function) + ":\nwhy need recreate tartget"), std::string::npos) << text;
        // One of the two pointers is null in every case, so both release functions have to accept
        // null.
        Direct2D_TempRelease(view);
        Direct2D_VideoRelease(video);
    }
}

TEST_F(TempViewDraw, VideoShowsThePicture) {
    // 1x1 is the smallest picture and 7x5 has odd sides with a row of 28 bytes, where rounding or
    // padding of rows would show.
    const FrameSize sizes[] = {{1, 1}, {7, 5}, {640, 480}};
    for (const FrameSize& s : sizes) {
        for (int rtsp = 0; rtsp < 2; ++rtsp) {
            CaptureTarget target;
            PreviewParam param = Param(&target.record, rtsp ? PREVIEW_MODE_RTSP : PREVIEW_MODE_H264);
            VideoView* view = Direct2D_VideoCreate(&param, s.w, s.h);
            ASSERT_NE(view, nullptr);
            TempFrame frame(s.w, s.h, 0, 0, 3);
            rtsp ? Direct2D_RtspDraw(view, &frame.record) : Direct2D_VideoUpdate(view, &frame.record);
            ASSERT_EQ(target.presents, 1);
            EXPECT_EQ(target.width, s.w);
            EXPECT_EQ(target.height, s.h);
            EXPECT_EQ(target.stride, s.w * 4);
            // Video is shown at its own size without scaling, so all bytes must be equal, the
            // fourth channel included.
            EXPECT_EQ(target.last, frame.bgra);
            Direct2D_VideoRelease(view);
        }
    }
}

}  // namespace

namespace {

// The host thread changes the palette while a preview thread draws.
TEST_F(TempViewDraw, PaletteChangesWhileDrawing) {
    int count = 0;
    const PaletteData* palettes = PaletteTable_Get(&count);
    CaptureTarget target;
    PreviewParam param = Param(&target.record);
    TempView* view = nullptr;
    ASSERT_EQ(Direct2D_TempCreate(&param, 160, 120, &view), 0);
    TempFrame frame(160, 120, 20, 30);
    // Nothing between here and join may leave the test early: destroying a thread that is still
    // joinable ends the process.
    std::thread drawer([&] {
        for (int i = 0; i < 200; ++i) Direct2D_TempUpdate(view, &frame.record);
    });
    for (int i = 0; i < 200; ++i) Direct2D_TempSetPalette(view, i % count);
    drawer.join();
    // The palette set by the last pass of the loop; with 10 palettes, for example, it is 199 % 10
    // = 9.
    const int last = 199 % count;
    // The drawer may have finished before the last change, so one more draw is needed to bring
    // that palette to the window.
    Direct2D_TempUpdate(view, &frame.record);
    // 200 draws by the thread and the one above; none may be lost while palettes change. The
    // thread has been joined, so the count can be read without a lock.
    EXPECT_EQ(target.presents, 201);
    const Box bar = ToBox(Direct2D_FindLayout(160, 120)->bar);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Px(target.last, target.stride, bar.left, bar.top)[c], palettes[last].colors[255][c], 2);
    Direct2D_TempRelease(view);
}

}  // namespace
