// Fit, wheel zoom, pan and the lookup tables of the canvas geometry.
#include "TempCanvasGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One fit: data size dw x dh, item size iw x ih, then the expected top-left corner, drawn size and
// scale in percent.
struct FitCase {
    int dw, dh;
    double iw, ih;
    double x0, y0, w, h;
    int percent;
};

TEST(TempCanvasGeometry, FitTable)
{
    // The smaller of iw/dw and ih/dh sets the scale, and the rest is split evenly on both sides.
    // In the first row 800/640 = 1.25 beats 800/512 = 1.5625, so the picture is 800 x 640 and y0 =
    // (800 - 640) / 2 = 80. The second row has 600/512 = 1.171875, shown as 117.
    const FitCase cases[] = {
        {640, 512, 800, 800, 0, 80, 800, 640, 125},
        {640, 512, 1600, 600, 425, 0, 750, 600, 117},
        {640, 512, 640, 512, 0, 0, 640, 512, 100},
        {1, 1, 7, 3, 2, 0, 3, 3, 300},
        {3, 5, 101, 99, 20.8, 0, 59.4, 99, 1980},
    };
    for (const FitCase& c : cases) {
        TempCanvasGeometry g;
        ASSERT_TRUE(g.setDataSize(c.dw, c.dh));
        g.setItemSize(c.iw, c.ih);
        ASSERT_TRUE(g.fit());
        EXPECT_NEAR(g.x0, c.x0, 1e-9) << c.dw << "x" << c.dh;
        EXPECT_NEAR(g.y0, c.y0, 1e-9);
        EXPECT_NEAR(g.x1 - g.x0, c.w, 1e-9);
        EXPECT_NEAR(g.y1 - g.y0, c.h, 1e-9);
        EXPECT_EQ(g.activeScalePercent(), c.percent);
        EXPECT_EQ(g.sourceRect, QRectF(0, 0, c.dw, c.dh));
    }
}

TEST(TempCanvasGeometry, ZeroSizeFitIsDelayed)
{
    TempCanvasGeometry g;
    EXPECT_FALSE(g.setDataSize(0, 512));
    ASSERT_TRUE(g.setDataSize(640, 512));
    // A fit without an item size must divide nothing and stay pending; it succeeds once a real
    // size is set.
    g.setItemSize(0, 0);
    EXPECT_FALSE(g.fit());
    EXPECT_TRUE(g.fitPending());
    EXPECT_FALSE(std::isnan(g.x0));
    g.setItemSize(640, 512);
    EXPECT_TRUE(g.fit());
    EXPECT_FALSE(g.fitPending());
}

TEST(TempCanvasGeometry, ZoomStepsAreWholePercentages)
{
    TempCanvasGeometry g;
    g.setDataSize(100, 100);
    g.setItemSize(100, 100);
    g.fit();
    // Down from 100 %: 80, then 10-percent steps below 1.0, never below 10.
    const int down[] = {80, 70, 60, 50, 40, 30, 20, 10, 10};
    for (int p : down) {
        g.zoom(50, 50, false);
        EXPECT_EQ(g.activeScalePercent(), p);
    }
    EXPECT_FALSE(g.zoom(50, 50, false));
    const int up[] = {20, 30, 40, 50, 60, 70, 80, 90, 100, 120, 140};
    for (int p : up) {
        ASSERT_TRUE(g.zoom(50, 50, true));
        EXPECT_EQ(g.activeScalePercent(), p);
    }
    // Sixty steps are more than enough to reach the upper limit of 1000 %, where a further step
    // returns false, as at 10 %.
    for (int i = 0; i < 60; ++i)
        g.zoom(50, 50, true);
    EXPECT_EQ(g.activeScalePercent(), 1000);
    EXPECT_FALSE(g.zoom(50, 50, true));
    // The point under the pointer stays.
    EXPECT_NEAR((50 - g.x0) / (g.x1 - g.x0), 0.5, 1e-9);
}

TEST(TempCanvasGeometry, ZoomOutsideImageDoesNothing)
{
    TempCanvasGeometry g;
    g.setDataSize(640, 512);
    g.setItemSize(800, 800);
    g.fit();
    // The fitted image covers x 0 to 800 and y 80 to 720. A pointer exactly on the border counts
    // as outside.
    EXPECT_FALSE(g.zoom(400, 50, true));  // above the image
    EXPECT_FALSE(g.zoom(0, 400, true));   // on its edge
    EXPECT_EQ(g.activeScalePercent(), 125);
}

TEST(TempCanvasGeometry, PanRefusedBelowOneFifthVisible)
{
    TempCanvasGeometry g;
    g.setDataSize(100, 100);
    g.setItemSize(100, 100);
    g.fit();
    // 30 of 100 columns stay visible, so this is allowed. The next pan would leave exactly 20,
    // which is already refused, and a refused pan moves nothing.
    EXPECT_TRUE(g.pan(70, 0));
    EXPECT_DOUBLE_EQ(g.x0, 70);
    EXPECT_FALSE(g.pan(10, 0));  // 20 % would stay: refused
    EXPECT_DOUBLE_EQ(g.x0, 70);
    EXPECT_TRUE(g.pan(-70, 10));
    EXPECT_DOUBLE_EQ(g.y0, 10);
    EXPECT_EQ(g.sourceRect.top(), 0);
    // Ten rows are pushed out at the bottom, so the source rectangle shrinks to the 90 data rows
    // still shown.
    EXPECT_NEAR(g.sourceRect.height(), 90, 1e-9);
}

TEST(TempCanvasGeometry, TablesMatchFormulas)
{
    const int sizes[][2] = {{640, 512}, {1, 1}, {3, 7}, {1280, 1024}};
    const double items[][2] = {{800, 800}, {1600, 600}, {33, 17}};
    for (auto& s : sizes)
        for (auto& it : items) {
            TempCanvasGeometry g;
            g.setDataSize(s[0], s[1]);
            g.setItemSize(it[0], it[1]);
            g.fit();
            const double W = s[0], H = s[1];
            for (int i = -40; i < s[0] + 40; ++i) {
                // Indexes outside the data give the image's edges. With 640 columns drawn 750 wide
                // from x0 = 425, column 1 gives 426.17, cut to 426.
                const int expect = i < 0 ? int(g.x0) : i >= s[0] ? int(g.x1) : int(i * (g.x1 - g.x0) / W + g.x0);
                ASSERT_EQ(g.dataToViewX(i), expect);
            }
            for (int i = -40; i < int(it[0]) + 40; ++i) {
                // The bounds are cut to whole pixels before the comparison. With 1280 x 1024 in 33
                // x 17, x1 is 27.125, so view column 27 already gives the last data column.
                const int ix0 = int(g.x0), ix1 = int(g.x1);
                const int expect = i < ix0 ? 0 : i >= ix1 ? s[0] - 1 : int((i - g.x0) * W / (g.x1 - g.x0));
                ASSERT_EQ(g.viewToDataX(i), expect);
                const int iy0 = int(g.y0), iy1 = int(g.y1);
                const int ey = i < iy0 ? 0 : i >= iy1 ? s[1] - 1 : int((i - g.y0) * H / (g.y1 - g.y0));
                ASSERT_EQ(g.viewToDataY(i), ey);
            }
            EXPECT_EQ(g.viewToDataX(32767), s[0] - 1);
            EXPECT_EQ(g.viewToDataX(-32768), 0);
        }
}

}  // namespace
