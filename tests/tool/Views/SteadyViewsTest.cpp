// What a user relies on in the preview page, through the real views: an item
// dragged there and back while zoomed stays where it was, a camera that answers
// discovery many times is listed once, and a camera that keeps its connection
// but sends nothing shows the lost state steadily.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "CameraSet.h"
#include "DiscoveryResponder.h"
#include "TempStream.h"
#include "ViewsTestUtil.h"
#include "platform/Net.h"
#include "tool/App/App.h"
#include "tool/Device/Live/Device.h"
#include "tool/Device/Live/DeviceManager.h"
#include "tool/Temp/TempCanvas.h"
#include "tool/Temp/TempCanvasGeometry.h"
#include "tool/Temp/TempCanvasItem.h"

namespace {

bool NetworkHere() { return qgetenv("THALOX_VIEWS_NET") == "1"; }

// One simulated camera added by its address, selected and played.
class OneCamera : public ::testing::Test {
protected:
    void Play(const char* address, const std::vector<camsim::TempFaultStep>& script) {
        window = MainWindow();
        ASSERT_NE(window, nullptr);
        root = window->contentItem();
        manager = appInstance->deviceManager();
        device = manager->device();
        uint32_t base = 0;
        ASSERT_TRUE(plat::ParseIpv4(address, &base));
        camsim::SimCameraSetup setup = camsim::DefaultCameraSetups(1, base)[0];
        setup.width = 384;
        setup.height = 288;
        setup.fps = 25;
        setup.discovery = false;
        setup.script = script;
        camera = std::make_unique<camsim::SimCamera>(setup);
        std::string error;
        ASSERT_TRUE(camera->Start(&error)) << error;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->busy(); }, 15000));
        manager->node_create(QString::fromUtf8(address));
        int row = -1;
        for (int i = 0; i < manager->nodes().size(); ++i)
            if (manager->nodes()[i]->deviceIp() == QString::fromUtf8(address)) row = i;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(WaitForFrame(window));
        ClickItem(FindItem(root, QStringLiteral("deviceRow%1").arg(row)));
        ClickItem(FindItem(root, QStringLiteral("btnPlay")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->isWorking(); }, 10000));
        const quint64 start = device->canvas()->frameSerial();
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->canvas()->frameSerial() >= start + 3; }, 10000));
    }
    void TearDown() override {
        if (device && device->isWorking()) {
            ClickItem(FindItem(root, QStringLiteral("btnStop")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return device->pending() == 0 && !device->isWorking(); }, 10000));
        }
        if (device) device->canvas()->item_deleteAll();
        camera.reset();
    }
    QPointF DataToScene(int x, int y) {
        const TempCanvasGeometry& g = device->canvas()->geometry();
        return device->canvas()->mapToScene(QPointF(g.dataToViewX(x) + 0.5, g.dataToViewY(y) + 0.5));
    }
    void Wheel(const QPointF& at, int steps) {
        for (int i = 0; i < steps; ++i) {
            QWheelEvent e(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window, &e);
        }
        WaitForFrame(window);
    }

    QQuickWindow* window = nullptr;
    QQuickItem* root = nullptr;
    CDeviceManager* manager = nullptr;
    CDevice* device = nullptr;
    std::unique_ptr<camsim::SimCamera> camera;
};

// A rectangle drawn with the mouse, then dragged by its body with the mouse by
// +d and back by -d at the fit scale and zoomed in: each drag moves its data
// points by round(d / scale), and the way back leaves every one where it was.
TEST_F(OneCamera, DraggedThereAndBackWhileZoomedTheItemStays) {
    if (!NetworkHere()) GTEST_SKIP() << "no network inside the namespace (see run_app_test.sh)";
    Play("127.0.0.41", {});
    ClickItem(FindItem(root, QStringLiteral("meaToolSlot3")));
    ASSERT_EQ(appInstance->tempCanvasManager()->tool(), 9);
    const QPoint from = DataToScene(150, 110).toPoint(), to = DataToScene(230, 170).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + (to - from) * step / 4, 10);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, to);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->canvas()->items().size() >= 2; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return appInstance->tempCanvasManager()->tool() == 0; }, 3000));
    TempCanvasItemBase* rect = device->canvas()->items().back();
    ASSERT_EQ(rect->meaType(), 9);
    const MeaObject drawn = rect->object;

    const QPoint offsets[] = {{6, 4}, {-6, -4}, {13, -9}, {1, 0}, {5, 5}};
    for (int zoomSteps : {0, 3, 10}) {
        // Zoom about the rectangle's middle, so that it stays in sight.
        Wheel(DataToScene(190, 140), zoomSteps);
        const double scale = device->canvas()->geometry().scale;
        for (const QPoint& d : offsets) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", d " << d.x() << "," << d.y());
            const MeaObject before = rect->object;
            auto drag = [&](const QPoint& by) {
                const QPointF mid = DataToScene((rect->object.points[0].x + rect->object.points[1].x) / 2,
                                                (rect->object.points[0].y + rect->object.points[1].y) / 2);
                const QPoint at = mid.toPoint();
                QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseMove(window, at + by, 10);
                QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at + by, 10);
            };
            drag(d);
            const int sx = int(std::lround(d.x() / scale)), sy = int(std::lround(d.y() / scale));
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(rect->object.points[i].x, before.points[i].x + sx) << i;
                EXPECT_EQ(rect->object.points[i].y, before.points[i].y + sy) << i;
            }
            drag(-d);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(rect->object.points[i].x, before.points[i].x) << i;
                EXPECT_EQ(rect->object.points[i].y, before.points[i].y) << i;
            }
        }
        WaitForFrame(window);
        Screenshot(window, "drag_zoom_" + std::to_string(zoomSteps));
    }
    EXPECT_EQ(std::memcmp(rect->object.points, drawn.points, sizeof drawn.points), 0);
}

// A camera whose stream stays connected but silent: once the lost state shows,
// it stays on until a frame arrives, whatever the reconnects report.
TEST_F(OneCamera, SilentCameraShowsTheLostStateSteadily) {
    if (!NetworkHere()) GTEST_SKIP() << "no network inside the namespace (see run_app_test.sh)";
    // Frame 60 comes after 40 s of silence on a connection that stays open.
    Play("127.0.0.42", {camsim::TempFaultStep{60, camsim::TempFault::StallBeforeHead, 40000}});
    QQuickItem* lost = FindItem(root, QStringLiteral("dataState_lost"));
    ASSERT_NE(lost, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost->isVisible(); }, 15000));
    const quint64 frozen = device->canvas()->frameSerial();
    Screenshot(window, "lost_steady");
    // 12 s of samples: a lost connection is declared and re-made several times meanwhile.
    int off = 0, samples = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 12000) {
        QTest::qWait(100);
        ++samples;
        if (!lost->isVisible()) ++off;
    }
    EXPECT_EQ(off, 0) << off << " of " << samples << " samples without the lost state";
    EXPECT_EQ(device->canvas()->frameSerial(), frozen);
    EXPECT_TRUE(device->isWorking());
}

// A camera that answers each discovery request seven times, with the same id
// and address, is one row of the list.
TEST(CameraList, RepeatedAnswersAreOneEntry) {
    if (!NetworkHere()) GTEST_SKIP() << "no network inside the namespace (see run_app_test.sh)";
    QQuickWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    CDeviceManager* manager = appInstance->deviceManager();
    uint32_t address = 0;
    ASSERT_TRUE(plat::ParseIpv4("127.0.0.43", &address));
    camsim::DiscoveryResponder responder(camsim::MakeDiscoveryCamera("REPEATED-7", address));
    camsim::DiscoveryKnobs knobs;
    knobs.flood = 7;
    responder.SetKnobs(knobs);
    ASSERT_EQ(responder.Start(camsim::DiscoveryResponder::Options()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->busy(); }, 15000));
    QQuickItem* root = window->contentItem();
    ClickItem(FindItem(root, QStringLiteral("btnSearch")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->busy(); }, 3000) || manager->nodes().size() > 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->busy(); }, 15000));
    // The responder did answer seven times over.
    bool repeated = false;
    for (const std::string& line : responder.Journal()) repeated |= line.find(": 7 answers") != std::string::npos;
    EXPECT_TRUE(repeated);
    ASSERT_EQ(manager->nodes().size(), 1);
    EXPECT_EQ(manager->nodes()[0]->deviceId(), QStringLiteral("REPEATED-7"));
    EXPECT_EQ(manager->nodes()[0]->deviceIp(), QStringLiteral("127.0.0.43"));
    EXPECT_NE(FindItem(root, QStringLiteral("deviceRow0")), nullptr);
    EXPECT_EQ(FindItem(root, QStringLiteral("deviceRow1")), nullptr);
    ASSERT_TRUE(WaitForFrame(window));
    Screenshot(window, "camera_list_merged");
    responder.Stop();
}

}  // namespace

namespace {

// At a window width of 1024 and at the smallest window, the frame-state strip
// lies beside the measuring tool bar: "More" stays free for the pointer.
TEST(PreviewBars, TheStatusStripLeavesMoreFree) {
    QQuickWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    QQuickItem* root = window->contentItem();
    QQuickItem* more = FindItem(root, QStringLiteral("meaToolMore"));
    QQuickItem* strip = FindItem(root, QStringLiteral("previewDataState"));
    ASSERT_TRUE(more && strip);
    const QSize original = window->size();
    struct Size {
        int width, height;
        const char* name;
    };
    for (const Size& s : {Size{1024, 768, "1024"}, Size{window->minimumWidth(), window->minimumHeight(), "smallest"}}) {
        SCOPED_TRACE(s.name);
        EXPECT_GE(s.width, 1024);
        window->resize(s.width, s.height);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == s.width; }, 3000));
        ASSERT_TRUE(WaitForFrame(window));
        const QRectF button = more->mapRectToScene(QRectF(0, 0, more->width(), more->height()));
        const QRectF bar = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        EXPECT_FALSE(button.intersects(bar)) << "strip from x " << bar.left() << ", button to " << button.right();
        EXPECT_GE(bar.width(), 240) << "the strip's six readings need room";
        Screenshot(window, std::string("preview_bars_") + s.name);
        // Nothing of the strip lies over the button's middle, where a click lands.
        const QPointF middle = strip->mapFromScene(button.center());
        EXPECT_FALSE(strip->contains(middle));
    }
    window->resize(original);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == original; }, 3000));
    WaitForFrame(window);
}

}  // namespace
