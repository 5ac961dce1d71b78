// The X11 target: what the SDK draws is what the window shows. Runs under
// Xvfb (its own ctest entry); without a display the cases skip.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CiSkip.h"
#include "sdk/ThaloxDirect2D/ViewTestUtil.h"

namespace {

using viewtest::Param;
using viewtest::TempFrame;

// Draws through the SDK into a real X window, reads the window back and compares it with the
// view's pixels or the source picture. The suite opens one display connection that the tests
// share; the fixture sets up Direct2D and the palette table, and the drawing tests then make a
// window, a target on it and a view on the target. The view has to go before its target, because
// releasing it still erases the window through that target.
class X11Target : public ::testing::Test {
protected:
    // One connection for the whole suite: a server whose last client leaves
    // resets, and refuses connections meanwhile.
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY")) shared = XOpenDisplay(nullptr);
    }
    static void TearDownTestSuite() {
        if (shared) XCloseDisplay(shared);
        shared = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) THALOX_SKIP_NEEDING("no X display");
        display = shared;
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(Direct2D_Init(), 0);
        ASSERT_EQ(PaletteTable_Build(), 0);
    }
    void TearDown() override {
        // A skipped case still reaches TearDown; display is then null and nothing was set up.
        if (!display) return;
        PaletteTable_Free();
        Direct2D_Free();
        if (window) XDestroyWindow(display, window);
        // The connection stays open for the next test, so the buffered destroy request has to be
        // pushed out here.
        XSync(display, False);
    }

    static Display* shared;

    // A mapped window with a white background, waited for until it is exposed (bounded).
    void MakeWindow(unsigned w, unsigned h) {
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0, 0, 0xffffff);
        // Events are selected before mapping, or the first Expose could be missed.
        XSelectInput(display, window, ExposureMask);
        XMapWindow(display, window);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool exposed = false;
        while (!exposed && std::chrono::steady_clock::now() < deadline) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                exposed = exposed || e.type == Expose;
            }
            // With False, XSync flushes and waits for the server but keeps incoming events in the
            // queue for the next pass.
            if (!exposed) XSync(display, False);
        }
        ASSERT_TRUE(exposed);
    }

    // The window's pixels as blue, green, red, unused.
    std::vector<uint8_t> ReadBack(unsigned w, unsigned h) {
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, w, h, AllPlanes, ZPixmap);
        std::vector<uint8_t> out(size_t(w) * h * 4);
        if (!image) return {};
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                unsigned long p = XGetPixel(image, int(x), int(y));
                uint8_t* o = &out[(size_t(y) * w + x) * 4];
                // Blue is taken from the low byte: 0x123456 gives 0x56, 0x34, 0x12. This relies on
                // a visual with red in bits 16 to 23. The fourth byte stays 0.
                o[0] = uint8_t(p);
                o[1] = uint8_t(p >> 8);
                o[2] = uint8_t(p >> 16);
            }
        XDestroyImage(image);
        return out;
    }

    static int Differences(const std::vector<uint8_t>& a, const uint8_t* b, size_t bytes) {
        int n = 0;
        // Compares three of the four bytes, so the unused byte that ReadBack leaves at 0 does not
        // count against an alpha of 255. The result counts pixels, not bytes.
        for (size_t i = 0; i < bytes; i += 4) n += std::memcmp(&a[i], b + i, 3) != 0;
        return n;
    }

    Display* display = nullptr;
    Window window = 0;
};

Display* X11Target::shared = nullptr;

TEST_F(X11Target, TemperatureViewShowsTheBackBuffer) {
    // 400x240 is the surface size of the 160x120 layout, so the window matches the back buffer
    // exactly.
    MakeWindow(400, 240);
    ThaloxViewTarget* target = ThaloxX11_CreateTarget(display, window);
    ASSERT_NE(target, nullptr);
    PreviewParam param = Param(target);
    TempView* view = nullptr;
    ASSERT_EQ(Direct2D_TempCreate(&param, 160, 120, &view), 0);
    ASSERT_EQ(Direct2D_TempSetPalette(view, 5), 1);
    TempFrame frame(160, 120, -5.24f, 36.77f, 1);
    Direct2D_TempUpdate(view, &frame.record);
    unsigned w = 0, h = 0;
    const uint8_t* pixels = Direct2D_TempPixels(view, &w, &h);
    ASSERT_EQ(w, 400u);
    ASSERT_EQ(h, 240u);
    std::vector<uint8_t> shown = ReadBack(w, h);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(Differences(shown, pixels, shown.size()), 0);

    // Stop erases the window to its background.
    Direct2D_TempRelease(view);
    std::vector<uint8_t> erased = ReadBack(w, h);
    std::vector<uint8_t> white(erased.size(), 255);
    EXPECT_EQ(Differences(erased, white.data(), white.size()), 0);
    ThaloxX11_FreeTarget(target);
}

TEST_F(X11Target, VideoViewShowsThePicture) {
    MakeWindow(96, 64);
    ThaloxViewTarget* target = ThaloxX11_CreateTarget(display, window);
    ASSERT_NE(target, nullptr);
    PreviewParam param = Param(target, PREVIEW_MODE_H264);
    VideoView* view = Direct2D_VideoCreate(&param, 96, 64);
    ASSERT_NE(view, nullptr);
    // 96x64 has no layout row. The video view shows the picture one to one, so the source buffer
    // itself is the expected image.
    TempFrame frame(96, 64, 0, 0, 4);
    Direct2D_VideoUpdate(view, &frame.record);
    std::vector<uint8_t> shown = ReadBack(96, 64);
    EXPECT_EQ(Differences(shown, frame.bgra.data(), shown.size()), 0);
    Direct2D_VideoRelease(view);
    ThaloxX11_FreeTarget(target);
}

TEST_F(X11Target, BadArgumentsGiveNoTarget) {
    EXPECT_EQ(ThaloxX11_CreateTarget(nullptr, 1), nullptr);
    EXPECT_EQ(ThaloxX11_CreateTarget(display, 0), nullptr);
    ThaloxX11_FreeTarget(nullptr);
}

}  // namespace
