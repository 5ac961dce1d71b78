// A custom-drawn item in a real window: what it shows, when it resizes its
// target and calls its hooks.
#include "KRD/RHIItemBase.h"
#include "KRD/RHIPainter.h"
#include "KRD/RhiCompat.h"

#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVulkanInstance>
#include <QtQuick/private/qquickitem_p.h>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Shows a custom item in a real QQuickWindow and checks the pixels it produces, how often its
// render target is made and when its hooks run. The counters here are how TestRenderer reports
// back: it adds to them while Qt synchronizes and renders, possibly on a render thread, and the
// test thread reads them, so they are atomic. They are not reset between tests, which is why tests
// compare against values taken beforehand. main installs the message handler and chooses the
// graphics API before any window exists, and a warning logged during a test makes that test fail
// in cleanup.
std::atomic<int> g_warnings{0};
// Borrowed from main, which owns the instance. Null means the tests run on OpenGL; otherwise each
// window must be given the instance before it is shown.
QVulkanInstance* g_vulkan = nullptr;
std::atomic<int> g_resizes{0};
std::atomic<int> g_syncs{0};
std::atomic<int> g_paints{0};
std::atomic<float> g_lastResizeHeight{0};
std::atomic<int> g_imageAtFirstSync{0};

// Debug and info messages pass unnoticed. Anything more severe is counted and printed, so the
// cause of a failed cleanup can be read in the log.
void trapHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    ++g_warnings;
    std::fprintf(stderr, "Qt warning: %s\n", qPrintable(msg));
}

}  // namespace

// Paints one red rectangle and counts its calls. The rectangle covers (10, 10) to (40, 30) in item
// coordinates, and the pixel test derives its sample points from that.
class TestRenderer : public RHIItemRenderBase {
public:
    void paint(RHIPainter* p) override
    {
        ++g_paints;
        p->setFillColor(RHIPainter::colorFromRgba(255, 0, 0, 255));
        p->beginPath();
        p->rect(10, 10, 30, 20);
        p->fill();
    }
    void onSynchronize(RHIItemBase*) override
    {
        // Views make their images here: the context must already exist.
        if (!m_image) {
            m_image.reset(new RHIPainterImage(painter.get(), 4, 4));
            // 4 x 4 pixels of four bytes each make the 64 bytes set here.
            std::memset(m_image->pixels, 0xFF, 64);
            // Keeps the result of create so that the test can tell whether the image could be made
            // this early; it expects a positive value.
            g_imageAtFirstSync = m_image->create();
        }
        ++g_syncs;
    }
    void onResize(float, float h) override
    {
        ++g_resizes;
        g_lastResizeHeight = h;
    }
    // Being a member of the derived class, it is destroyed before the members of the base class.
    std::unique_ptr<RHIPainterImage> m_image;
};

class TestItem : public RHIItemBase {
    Q_OBJECT
public:
    // A new renderer starts without an image, so the image is made again at its first
    // synchronization.
    RHIItemRenderBase* createItemRenderer() override { return new TestRenderer; }
};

class tst_RHIItemBase : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after each test slot, so the difference covers exactly
    // one test.
    void init() { m_warnings = g_warnings.load(); }
    void cleanup() { QCOMPARE(g_warnings.load(), m_warnings); }
    void drawsExpectedPixels();
    void resizeRecreatesTargetOnce();
    void sameBackgroundRequestsNoUpdate();
    void zeroSizeShowsNothing();

private:
    bool frame(QQuickWindow& w);
    QColor at(const QImage& img, qreal x, qreal y) const;
    int m_warnings = 0;
};

// Requests a frame and waits (bounded) until it has been presented.
bool tst_RHIItemBase::frame(QQuickWindow& w)
{
    // The spy must exist before the update is requested, or a quick swap could go unrecorded.
    QSignalSpy swapped(&w, &QQuickWindow::frameSwapped);
    w.update();
    return swapped.wait(5000);
}

// Takes logical window coordinates and scales them to the grabbed image: at a ratio of 2, (45, 50)
// reads pixel (90, 100).
QColor tst_RHIItemBase::at(const QImage& img, qreal x, qreal y) const
{
    const qreal dpr = img.devicePixelRatio();
    return img.pixelColor(int(x * dpr), int(y * dpr));
}

// Allows a small difference per channel for rounding on the way through the GPU. Alpha is not
// compared.
static bool close(const QColor& a, const QColor& b, int tol = 3)
{
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol && qAbs(a.blue() - b.blue()) <= tol;
}

// Writes a screenshot only when SCREENSHOT_DIR is set. A failed write is ignored and does not
// affect the test.
static void save(const QImage& img, const char* name)
{
    const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

void tst_RHIItemBase::drawsExpectedPixels()
{
    QQuickWindow w;
    if (g_vulkan)
        w.setVulkanInstance(g_vulkan);
    w.setColor(Qt::blue);
    w.resize(200, 150);
    TestItem item;
    item.setParentItem(w.contentItem());
    item.setPosition(QPointF(20, 30));
    item.setSize(QSizeF(100, 50));
    item.setBackgroundColor(Qt::green);
    QVERIFY(item.antialiasing());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(frame(w));
    // Confirms that Qt really took the requested API; otherwise the pixels could come from a
    // different back end than the one under test.
    QCOMPARE(w.rendererInterface()->graphicsApi(),
             g_vulkan ? QSGRendererInterface::Vulkan : QSGRendererInterface::OpenGL);
    const QImage img = w.grabWindow();
    save(img, "item");
    // The item sits at (20, 30), so the red rectangle spans (30, 40) to (60, 60) in the window.
    // The first three samples lie at its centre and just inside two opposite corners. The green
    // ones lie outside it but within the item, one of them two units past the right edge, and the
    // blue ones lie outside the item.
    QVERIFY2(close(at(img, 20 + 25, 30 + 20), Qt::red), qPrintable(at(img, 45, 50).name()));
    QVERIFY(close(at(img, 20 + 11, 30 + 11), Qt::red));
    QVERIFY(close(at(img, 20 + 38, 30 + 28), Qt::red));
    QVERIFY(close(at(img, 20 + 5, 30 + 5), Qt::green));
    QVERIFY(close(at(img, 20 + 90, 30 + 45), Qt::green));
    QVERIFY(close(at(img, 20 + 42, 30 + 20), Qt::green));
    QVERIFY(close(at(img, 10, 10), Qt::blue));
    QVERIFY(close(at(img, 150, 100), Qt::blue));
    QVERIFY(g_paints.load() > 0);
    QVERIFY(g_imageAtFirstSync.load() > 0);
}

void tst_RHIItemBase::resizeRecreatesTargetOnce()
{
    QQuickWindow w;
    if (g_vulkan)
        w.setVulkanInstance(g_vulkan);
    w.resize(200, 150);
    TestItem item;
    item.setParentItem(w.contentItem());
    item.setSize(QSizeF(100, 50));
    item.setBackgroundColor(Qt::green);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(frame(w));
    QTRY_VERIFY_WITH_TIMEOUT(item.renderTargetCreations() == 1, 5000);
    // Taken after the first target exists, so that the first layout is not counted as part of the
    // resize.
    const int resizes = g_resizes.load();
    const int syncs = g_syncs.load();

    // Only the height changes. One new target and one onResize call must follow.
    item.setHeight(60);
    QVERIFY(frame(w));
    QTRY_VERIFY_WITH_TIMEOUT(g_syncs.load() > syncs, 5000);
    QCOMPARE(item.renderTargetCreations(), 2);
    QCOMPARE(g_resizes.load(), resizes + 1);
    QCOMPARE(g_lastResizeHeight.load(), 60.0f);

    // A frame with an unchanged size neither resizes nor recreates.
    const int syncs2 = g_syncs.load();
    item.update();
    QVERIFY(frame(w));
    QTRY_VERIFY_WITH_TIMEOUT(g_syncs.load() > syncs2, 5000);
    QCOMPARE(item.renderTargetCreations(), 2);
    QCOMPARE(g_resizes.load(), resizes + 1);
    const QImage img = w.grabWindow();
    save(img, "resized");
    // y = 55 lies between the old height of 50 and the new 60, so green there proves the new area
    // is drawn. y = 65 is below the item and shows the window's default white.
    QVERIFY(close(at(img, 50, 55), Qt::green));
    QVERIFY(close(at(img, 50, 65), QColor(Qt::white)));
}

void tst_RHIItemBase::sameBackgroundRequestsNoUpdate()
{
    TestItem item;
    item.setBackgroundColor(Qt::red);
    QQuickItemPrivate* d = QQuickItemPrivate::get(&item);
    // Clears the bits left by the first colour change. Whatever is set afterwards comes from the
    // call being tested, so no window or frame is needed.
    d->dirtyAttributes = 0;
    item.setBackgroundColor(Qt::red);
    QCOMPARE(d->dirtyAttributes & QQuickItemPrivate::Content, 0u);
    item.setBackgroundColor(Qt::blue);
    QVERIFY(d->dirtyAttributes & QQuickItemPrivate::Content);
}

void tst_RHIItemBase::zeroSizeShowsNothing()
{
    QQuickWindow w;
    if (g_vulkan)
        w.setVulkanInstance(g_vulkan);
    w.setColor(Qt::blue);
    w.resize(120, 80);
    TestItem item;
    item.setParentItem(w.contentItem());
    // One zero dimension is enough: no target may be created and the window colour must show
    // through.
    item.setSize(QSizeF(0, 50));
    item.setBackgroundColor(Qt::green);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(frame(w));
    const QImage img = w.grabWindow();
    QVERIFY(close(at(img, 5, 5), Qt::blue));
    QCOMPARE(item.renderTargetCreations(), 0);
}

int main(int argc, char** argv)
{
    // Installed first so that messages from Qt's own startup are seen as well.
    qInstallMessageHandler(trapHandler);
    QTemporaryDir runtime;
    // Must be set before the application object connects to the platform. The temporary directory
    // is declared before the application and therefore outlives it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    RHIPainter::initStatics();
    QGuiApplication app(argc, argv);
    // Declared after the application and before the test object, so it is destroyed between the
    // two, once the windows using it are gone.
    std::unique_ptr<QVulkanInstance> vulkan;
    if (qgetenv("QSG_RHI_BACKEND") == "vulkan") {
        vulkan.reset(new QVulkanInstance);
        if (!vulkan->create()) {
            std::printf("skipped: no Vulkan instance\n");
            return 77;
        }
        // Qt Quick needs the graphics API chosen before the first window is created.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Vulkan);
        g_vulkan = vulkan.get();
    }
    tst_RHIItemBase t;
    const int rc = QTest::qExec(&t, argc, argv);
    return rc;
}

#include "tst_RHIItemBase.moc"
