// Chart arithmetic, series and the chart's mouse and key handling.
#include "TempChart.h"
#include "TempTestApp.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class TestChart : public TempChart {
public:
    void wheel(QPointF p, QPoint delta)
    {
        QWheelEvent e(p, p, QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheelEvent(&e);
    }
    // Wheel events here carry no modifiers, so a held key can influence zooming only if the chart
    // remembers it from this press until the matching release.
    void key(int k, bool press)
    {
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, k, Qt::NoModifier);
        if (press)
            keyPressEvent(&e);
        else
            keyReleaseEvent(&e);
    }
    // Sends no release, so the chart last saw the left button held at b.
    void drag(QPointF a, QPointF b)
    {
        QMouseEvent p(QEvent::MouseButtonPress, a, a, a, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        mousePressEvent(&p);
        QMouseEvent m(QEvent::MouseMove, b, b, b, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        mouseMoveEvent(&m);
    }
    void doubleClick()
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        mouseDoubleClickEvent(&e);
    }
};

TEST(TempChartLayout, PlotAndGrid)
{
    TempChartLayout l;
    l.setSize(800, 600);
    l.update();
    EXPECT_TRUE(l.usable);
    EXPECT_EQ(l.right, 780);
    EXPECT_EQ(l.bottom, 540);
    EXPECT_EQ(l.plotWidth, 700);
    EXPECT_EQ(l.plotHeight, 520);
    // 700 pixels show 100 units, so a step of 7.142857 units spans 50 pixels. The 14 grid values
    // start at 0 and stop before 100.
    EXPECT_NEAR(l.xStep, 7.142857, 1e-6);
    std::vector<double> xs;
    TempChartLayout::gridValues(l.xFirst, l.xTo, l.xStep, &xs);
    ASSERT_EQ(xs.size(), 14u);
    EXPECT_EQ(QString::asprintf("%3.0f", xs[1]), QStringLiteral("  7"));
    EXPECT_EQ(QString::asprintf("%3.0f", xs[2]), QStringLiteral(" 14"));
    EXPECT_DOUBLE_EQ(l.toViewX(0), 80);
    // View y grows downwards, so the lower end of the range lands on the plot's bottom edge.
    EXPECT_DOUBLE_EQ(l.toViewY(0), 540);
}

TEST(TempChartLayout, UnusableSizesAndRangesDrawNoGrid)
{
    // The margins take 80 + 20 pixels across and 20 + 60 down, so a width of 100 or a height of 80
    // leaves a plot of exactly zero.
    const double sizes[][2] = {{100, 600}, {800, 80}, {0, 0}, {std::numeric_limits<double>::infinity(), 600}};
    for (auto& s : sizes) {
        TempChartLayout l;
        l.setSize(s[0], s[1]);
        l.update();
        EXPECT_FALSE(l.usable) << s[0] << "x" << s[1];
    }
    TempChartLayout l;
    l.setSize(800, 600);
    l.xTo = l.xFrom;
    l.update();
    EXPECT_FALSE(l.usable);
    std::vector<double> v;
    TempChartLayout::gridValues(0, 1, 0, &v);
    EXPECT_TRUE(v.empty());
    // The step is far too small to move through this range in reasonable time, so the line cap is
    // what ends the loop.
    TempChartLayout::gridValues(0, 1e300, 1e-300, &v);
    EXPECT_EQ(v.size(), size_t(TempChartLayout::kMaxGridLines));
    // The vector still holds the capped result from the previous call, so being empty here also
    // shows that the output is cleared first.
    TempChartLayout::gridValues(std::nan(""), 1, 0.1, &v);
    EXPECT_TRUE(v.empty());
}

TEST(TempChartLayout, ZoomRangeIsClamped)
{
    double f = 0, t = 1e-9;
    TempChartLayout::zoomRange(0, 0.8, &f, &t);
    EXPECT_EQ(t, 1e-9);  // would collapse: kept
    f = -1e15;
    t = 1e15;
    TempChartLayout::zoomRange(0, 1.2, &f, &t);
    EXPECT_EQ(t, 1e15);
    f = 0;
    t = 100;
    // Each end keeps 0.8 of its distance to the centre: 50 - 40 = 10 and 50 + 40 = 90.
    TempChartLayout::zoomRange(50, 0.8, &f, &t);
    EXPECT_DOUBLE_EQ(f, 10);
    EXPECT_DOUBLE_EQ(t, 90);
}

TEST(TCSeries, FifoAndBounds)
{
    TempEnsureApp();
    TCSeriesBase s;
    s.setFifoSize(3);
    // Appends (0,1) to (3,4), and the fourth pushes out (0,1). xMin moves on to 1, while yMin
    // remains 1, the y of the dropped point, although the smallest remaining y is 2.
    for (int i = 0; i < 4; ++i)
        s.append(i, i + 1);
    ASSERT_EQ(s.points.size(), 3u);
    EXPECT_EQ(s.points.front().x, 1);
    EXPECT_EQ(s.xMin, 1);
    EXPECT_EQ(s.xMax, 3);
    EXPECT_EQ(s.yMin, 1);
    // Lowering the limit does not trim what is stored: the next append drops one point and adds
    // one, so the size stays 3.
    s.setFifoSize(2);
    s.append(4, 0);
    EXPECT_EQ(s.points.size(), 3u);
    s.shiftX(-1);
    EXPECT_EQ(s.xMin, 1);
    EXPECT_EQ(s.points.back().x, 3);
    s.clear();
    EXPECT_TRUE(s.points.empty());
    EXPECT_EQ(s.yMax, 0);
}

TEST(TempChart, SeriesListAndAutomaticRanges)
{
    TempEnsureApp();
    TestChart c;
    c.setSize(QSizeF(800, 600));
    TCSeriesBase a, b;
    QSignalSpy list(&c, &TempChart::seriesListChanged);
    c.config()->setFifoSize(50);
    c.series_create(&a);
    // Registering the same series again is ignored and emits no second signal.
    c.series_create(&a);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(a.fifoSize(), 50);
    c.config()->setFifoSize(60);
    EXPECT_EQ(a.fifoSize(), 60);
    a.append(5, 5);
    // Mode 2 fits the axes to the data, but a single point has no extent to fit.
    c.setMode(2, 2);
    EXPECT_EQ(c.layout().xFrom, 0);  // one point: range kept
    EXPECT_EQ(c.layout().xTo, 100);
    c.series_create(&b);
    a.append(10, 20);
    b.append(-50, 1000);
    b.append(0, 2000);
    c.refresh();
    EXPECT_EQ(c.layout().xFrom, -50);
    EXPECT_EQ(c.layout().yTo, 2000);
    // Hidden series do not count towards the fit, leaving only (5,5) and (10,20) from a.
    b.setVisible(false);  // refresh through the connection
    EXPECT_EQ(c.layout().xFrom, 5);
    EXPECT_EQ(c.layout().yTo, 20);
    // A removed series no longer receives the configured FIFO size, so b keeps 60.
    c.series_delete(&b);
    c.config()->setFifoSize(7);
    EXPECT_EQ(b.fifoSize(), 60);
    // The series live on the stack, so the chart may only forget them and must not delete them.
    c.series_deleteAll();
    EXPECT_TRUE(c.seriesList().empty());
}

TEST(TempChart, PanZoomAndRestriction)
{
    TempEnsureApp();
    TestChart c;
    c.setSize(QSizeF(800, 600));
    // Panning right by 10 units moves the start from 0 to -10 and leaves the x axis in mode 0, so
    // automatic fitting does not undo it.
    c.drag(QPointF(400, 300), QPointF(470, 300));  // 70 px = 10 units
    EXPECT_EQ(c.config()->xmode(), 0);
    EXPECT_NEAR(c.layout().xFrom, -10, 1e-9);
    c.wheel(QPointF(40, 300), QPoint(0, 120));  // in the label margin
    EXPECT_NEAR(c.layout().xFrom, -10, 1e-9);
    const double y0 = c.layout().yFrom, y1 = c.layout().yTo;
    c.key(Qt::Key_Alt, true);
    // The pointer is at the plot's centre. With Alt held only x zooms, from 100 units to 80; after
    // its release both axes grow by 1.2, to 96 and 120.
    c.wheel(QPointF(430, 280), QPoint(0, 120));
    EXPECT_NEAR(c.layout().xTo - c.layout().xFrom, 80, 1e-9);
    EXPECT_EQ(c.layout().yFrom, y0);
    EXPECT_EQ(c.layout().yTo, y1);
    c.key(Qt::Key_Alt, false);
    c.wheel(QPointF(430, 280), QPoint(0, -120));
    EXPECT_NEAR(c.layout().xTo - c.layout().xFrom, 96, 1e-9);
    EXPECT_NEAR(c.layout().yTo - c.layout().yFrom, 120, 1e-9);
    c.doubleClick();
    EXPECT_EQ(c.config()->xmode(), 2);
    EXPECT_EQ(c.config()->ymode(), 2);
    // Extreme zoom keeps a usable range.
    for (int i = 0; i < 2000; ++i)
        c.wheel(QPointF(430, 280), QPoint(0, 120));
    // Steps that would leave the allowed span are discarded, so the two ends never meet however
    // often the wheel turns.
    EXPECT_TRUE(c.layout().usable);
    for (int i = 0; i < 4000; ++i)
        c.wheel(QPointF(430, 280), QPoint(0, -120));
    EXPECT_TRUE(c.layout().usable);
}

}  // namespace

namespace {

// Records the calls seriesPath makes. It has no base class, so matching member names and arguments
// are all that seriesPath needs from its target.
struct PathLog {
    std::vector<std::pair<float, float>> dots;
    int segments = 0;
    void ellipse(float x, float y, float, float) { dots.push_back({x, y}); }
    void moveTo(float, float) {}
    void lineTo(float, float) { ++segments; }
};

TEST(TempChartLayout, SeriesPathClipsAndDecimates)
{
    TempChartLayout l;
    l.setSize(800, 600);  // plot 700 x 520 over 0..100
    l.update();
    // Outside points break the line; points on the same pixel are drawn once.
    const std::vector<TCPoint> pts = {{10, 10}, {10.001, 10.001}, {20, 20}, {200, 20}, {30, 30}, {40, 40}};
    PathLog log;
    // The second point lies 0.007 pixels from the first and is merged. (200,20) is beyond the
    // range and is skipped, so no segment joins 20 to 30.
    EXPECT_EQ(l.seriesPath(pts, log), 4);
    ASSERT_EQ(log.dots.size(), 4u);
    EXPECT_FLOAT_EQ(log.dots[0].first, 80 + 70);
    EXPECT_EQ(log.segments, 2);  // 10-20 and 30-40
    // A dense series keeps at most one dot per pixel it passes through.
    std::vector<TCPoint> dense;
    // Neighbours are 0.007 pixels apart, so roughly 143 points share each of the 700 pixel
    // columns. The bounds below leave room for the edge pixel and rounding.
    for (int i = 0; i <= 100000; ++i)
        dense.push_back({i * 0.001, 50});
    PathLog d;
    const int drawn = l.seriesPath(dense, d);
    EXPECT_LE(drawn, 702);
    EXPECT_GE(drawn, 699);
}

}  // namespace
