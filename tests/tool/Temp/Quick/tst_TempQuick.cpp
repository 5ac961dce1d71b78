// The canvas and the chart on the real scene graph: mouse sequences create
// and edit items, and the window shows the frame, outlines, labels and series.
#include "TempCanvas.h"
#include "TempCanvasManager.h"
#include "TempCanvasPainter.h"
#include "TempChart.h"
#include "tool/Temp/CanvasTestUtil.h"

#include <QDir>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> g_warnings{0};

void trapHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    ++g_warnings;
    std::fprintf(stderr, "Qt warning: %s\n", qPrintable(msg));
}

void save(const QImage& img, const char* name)
{
    const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

bool near(const QColor& a, const QColor& b, int tol = 24)
{
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol && qAbs(a.blue() - b.blue()) <= tol;
}

// Whether some pixel of `r` is within tolerance of `c`.
bool anyIn(const QImage& img, const QRect& r, const QColor& c, int tol = 40)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(img.pixelColor(x, y), c, tol))
                return true;
    return false;
}

}  // namespace

class tst_TempQuick : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_warnings = g_warnings.load(); }
    void cleanup() { QCOMPARE(g_warnings.load(), m_warnings); }
    void canvasShowsFrameAndDrawnItem();
    void chartDrawsThreeSeries();
    void nextFrameAndBackgroundShow();
    void cleanupTestCase();

private:
    bool frame();
    TempCanvasManager* m_manager = nullptr;
    QQuickView* m_view = nullptr;
    TempCanvas* m_canvas = nullptr;
    TempChart* m_chart = nullptr;
    int m_warnings = 0;
};

bool tst_TempQuick::frame()
{
    QSignalSpy swapped(m_view, &QQuickWindow::frameSwapped);
    m_view->update();
    // Bounded generously: the software renderer on busy cores can take seconds.
    return swapped.wait(30000);
}

void tst_TempQuick::initTestCase()
{
    m_manager = new TempCanvasManager;
    QCOMPARE(m_manager->init(), 0);
    QCOMPARE(m_manager->init(), 0);
    m_view = new QQuickView;
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(TEMP_SCENE)));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_canvas = m_view->rootObject()->findChild<TempCanvas*>(QStringLiteral("canvas"));
    m_chart = m_view->rootObject()->findChild<TempChart*>(QStringLiteral("chart"));
    QVERIFY(m_canvas && m_chart);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void tst_TempQuick::cleanupTestCase()
{
    delete m_view;
    delete m_manager;
}

void tst_TempQuick::canvasShowsFrameAndDrawnItem()
{
    // Flat frame B 0x20, G 0x40, R 0xC0.
    TestFrame f(640, 512, 0xFFC04020u);
    QCOMPARE(m_canvas->beginUpdate(640, 512), 0);
    QCOMPARE(m_canvas->updateData(&f.data), 0);
    QVERIFY(frame());
    QImage img = m_view->grabWindow();
    save(img, "frame");
    const QColor frameColor(0xC0, 0x40, 0x20);
    QVERIFY2(near(img.pixelColor(320, 400), frameColor), qPrintable(img.pixelColor(320, 400).name()));
    QVERIFY(near(img.pixelColor(5, 5), frameColor));

    // Draw a rectangle with the mouse: press, follow, right-click.
    m_manager->setTool(9);
    QCOMPARE(m_canvas->tool(), 9);
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(m_view, QPoint(150, 150));
    QTest::mouseMove(m_view, QPoint(300, 250));
    QTest::mouseClick(m_view, Qt::RightButton, Qt::NoModifier, QPoint(300, 250));
    QCOMPARE(m_canvas->tool(), 0);
    QCOMPARE(int(m_canvas->items().size()), 2);
    const TempCanvasItemBase* r = m_canvas->items()[1];
    QCOMPARE(r->meaName(), QStringLiteral("M1"));
    QCOMPARE(int(r->object.points[1].x), 300);
    QCOMPARE(int(r->object.points[1].y), 250);
    QTest::mouseMove(m_view, QPoint(600, 480));
    QVERIFY(frame());
    img = m_view->grabWindow();
    save(img, "rect");
    // Outline in the item's colour (red) on the left and bottom edges.
    QVERIFY2(anyIn(img, QRect(98, 180, 5, 1), Qt::red), qPrintable(img.pixelColor(100, 180).name()));
    QVERIFY(anyIn(img, QRect(200, 249, 1, 4), Qt::red));
    QVERIFY(near(img.pixelColor(200, 200), frameColor));
    // The label sits below right of the top-left corner: white text on a darkened box.
    QVERIFY(anyIn(img, QRect(105, 105, 60, 60), Qt::white, 60));
    QVERIFY(anyIn(img, QRect(105, 105, 60, 60), frameColor.darker(200), 20));
    QVERIFY(!anyIn(img, QRect(400, 300, 60, 60), Qt::white, 60));
    // Image and items go straight into the window: the canvas has no texture of its own to fill and copy.
    QCOMPARE(m_canvas->renderTargetCreations(), 0);

    // Move it by its body with the Select tool.
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(m_view, QPoint(220, 210));
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(220, 210));
    QCOMPARE(int(r->object.points[0].x), 120);
    QCOMPARE(int(r->object.points[0].y), 110);
    QVERIFY(frame());
    img = m_view->grabWindow();
    save(img, "moved");
    QVERIFY(anyIn(img, QRect(118, 200, 5, 1), Qt::red));
    // The read-out label follows the pointer.
    QTest::mouseMove(m_view, QPoint(500, 400));
    QVERIFY(m_canvas->mouseItem()->shown);
    QVERIFY(frame());
    img = m_view->grabWindow();
    save(img, "readout");
    QVERIFY(anyIn(img, QRect(510, 410, 80, 20), Qt::white, 60));
    // Hide all: the frame stays, items go.
    m_manager->setHideAll(true);
    QTest::mouseMove(m_view, QPoint(630, 10));
    QVERIFY(frame());
    img = m_view->grabWindow();
    save(img, "hidden");
    QVERIFY(!anyIn(img, QRect(118, 200, 5, 1), Qt::red));
    m_manager->setHideAll(false);
    QTest::keyClick(m_view, Qt::Key_Delete);
}

void tst_TempQuick::chartDrawsThreeSeries()
{
    const QColor colors[3] = {TempCanvasPainter::color(3), TempCanvasPainter::color(4), TempCanvasPainter::color(6)};
    const double ys[3] = {20, 50, 80};
    TCSeriesBase* series[3];
    for (int i = 0; i < 3; ++i) {
        series[i] = new TCSeriesBase(m_chart);
        series[i]->setSeriesColor(colors[i]);
        m_chart->series_create(series[i]);
        for (int x = 0; x <= 100; x += 10)
            series[i]->append(x, ys[i]);
    }
    m_chart->setMode(1, 1);
    m_chart->refresh();
    QVERIFY(frame());
    const QImage img = m_view->grabWindow();
    save(img, "chart");
    const TempChartLayout& l = m_chart->layout();
    QVERIFY(l.usable);
    for (int i = 0; i < 3; ++i) {
        const int vx = 640 + int(l.toViewX(35));
        const int vy = int(l.toViewY(ys[i]));
        QVERIFY2(anyIn(img, QRect(vx, vy - 1, 1, 3), colors[i], 40), qPrintable(img.pixelColor(vx, vy).name()));
    }
    // Plot background white, margin black.
    QVERIFY(near(img.pixelColor(640 + int(l.toViewX(93)), int(l.toViewY(93))), Qt::white, 40));
    QVERIFY(near(img.pixelColor(640 + 10, 10), Qt::black));
}

void tst_TempQuick::nextFrameAndBackgroundShow()
{
    // A frame of the same size in another colour replaces the first one's pixels.
    TestFrame f(640, 512, 0xFF2080C0u);
    QCOMPARE(m_canvas->updateData(&f.data), 0);
    QVERIFY(frame());
    const QImage img = m_view->grabWindow();
    save(img, "frame_next");
    const QColor frameColor(0x20, 0x80, 0xC0);
    for (const QPoint p : {QPoint(320, 400), QPoint(5, 500), QPoint(630, 300)})
        QVERIFY2(near(img.pixelColor(p), frameColor, 2), qPrintable(img.pixelColor(p).name()));

    // A narrower canvas: the picture fits its width, its background fills above and below.
    m_canvas->setWidth(500);
    QVERIFY(frame());
    const QImage narrow = m_view->grabWindow();
    save(narrow, "frame_bands");
    for (const QPoint p : {QPoint(250, 20), QPoint(5, 500), QPoint(495, 40)})
        QVERIFY2(near(narrow.pixelColor(p), Qt::black, 2), qPrintable(narrow.pixelColor(p).name()));
    QVERIFY(near(narrow.pixelColor(250, 256), frameColor, 2));
    QVERIFY(near(narrow.pixelColor(560, 256), Qt::white, 2));
    m_canvas->setWidth(640);
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(trapHandler);
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    RHIPainter::initStatics();
    TempCanvasPainter::initStatics();
    QGuiApplication app(argc, argv);
    tst_TempQuick t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_TempQuick.moc"
