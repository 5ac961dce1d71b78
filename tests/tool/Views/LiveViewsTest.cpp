// The preview page against three simulated cameras in the test's own network
// namespace, driven through the real views: discovery, live picture, frame rate,
// a rectangle drawn with the mouse, the chart dialog, palettes, recording,
// snapshots, controls, the gear selector and a camera that drops out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CameraSet.h"
#include "CiSkip.h"
#include "TempStream.h"
#include "ViewsTestUtil.h"
#include "Wire.h"
#include "platform/Net.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"
#include "tool/Device/Live/Device.h"
#include "tool/Device/Live/DeviceManager.h"
#include "tool/Temp/TempCanvas.h"
#include "tool/Temp/TempCanvasGeometry.h"
#include "tool/Temp/TempCanvasItem.h"
#include "tool/Temp/TempChart.h"

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 288;
constexpr int kFps = 25;

uint32_t FrameIndex(const FrameHead& head) {
    uint32_t index = 0;
    memcpy(&index, reinterpret_cast<const uint8_t*>(&head) + camsim::temphead::kFrameIndex, 4);
    return index;
}
uint32_t FrameChecksum(const FrameHead& head) {
    uint32_t sum = 0;
    memcpy(&sum, reinterpret_cast<const uint8_t*>(&head) + camsim::temphead::kChecksum, 4);
    return sum;
}
int SpotX(uint32_t index) { return static_cast<int>((index * 3) % (kWidth - 8)); }
constexpr int kSpotY = kHeight / 3;

// The maximum of a rectangle of the simulator's frame as the tool reports it:
// the first hottest pixel in row order, its 3x3 mean truncated, in degrees
// (samples / 10 - 273, the simulator's head); peak is the hottest sample itself.
struct Expected {
    double temp = 0, peak = 0;
    int x = -1, y = -1;
};
Expected RectMaximum(const camsim::TempStreamConfig& config, uint32_t index, int x0, int y0, int x1, int y1) {
    const std::vector<uint16_t> s = camsim::TempStream::MakeSamples(config, index);
    Expected e;
    int best = -1;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (s[size_t(y) * kWidth + x] > best) {
                best = s[size_t(y) * kWidth + x];
                e.x = x;
                e.y = y;
            }
        }
    }
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) sum += s[size_t(e.y + dy) * kWidth + e.x + dx];
    }
    e.temp = (sum / 9) / 10.0 - 273.0;
    e.peak = best / 10.0 - 273.0;
    return e;
}

QString ItemTexts(QQuickItem* item) {
    QString all;
    for (QQuickItem* child : item->childItems()) {
        const QVariant text = child->property("text");
        if (text.isValid()) all += text.toString() + "|";
    }
    return all;
}

QStringList Files(const QString& dir, const QString& suffix) {
    QStringList out;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files)) {
        if (f.fileName().endsWith(suffix)) out << f.absoluteFilePath();
    }
    return out;
}

QString NewFile(const QStringList& before, const QStringList& after) {
    for (const QString& f : after) {
        if (!before.contains(f)) return f;
    }
    return QString();
}

// Clicks a button; true once its click was handled (its handlers run on the
// clicked signal), so that what the click did, or did not do, can be checked.
bool ClickHandled(QQuickItem* button) {
    if (!button) return false;
    QSignalSpy clicked(button, SIGNAL(clicked()));
    ClickItem(button);
    return clicked.count() == 1 || clicked.wait(3000);
}

class LivePreview : public ::testing::Test {
protected:
    void SetUp() override {
        if (qgetenv("THALOX_VIEWS_NET") != "1") THALOX_SKIP_NEEDING("no network inside the namespace (see run_app_test.sh)");
        window = MainWindow();
        ASSERT_NE(window, nullptr);
        manager = appInstance->deviceManager();
        ASSERT_NE(manager, nullptr);
        device = manager->device();
        root = window->contentItem();
        // Three of the simulator's identities; their ids do not sort by address.
        uint32_t base = 0;
        plat::ParseIpv4("127.0.0.2", &base);
        for (camsim::SimCameraSetup setup : camsim::DefaultCameraSetups(3, base)) {
            setup.width = kWidth;
            setup.height = kHeight;
            setup.fps = kFps;
            setup.content = camsim::TempContent::HotSpot;
            cameras.push_back(std::make_unique<camsim::SimCamera>(setup));
            std::string error;
            ASSERT_TRUE(cameras.back()->Start(&error)) << error;
        }
    }
    void TearDown() override {
        if (device && device->isWorking()) {
            ClickItem(Find("btnStop"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return device->pending() == 0 && !device->isWorking(); }, 10000));
        }
        cameras.clear();
    }
    QQuickItem* Find(const char* name) {
        QQuickItem* item = FindItem(root, QString::fromUtf8(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // The camera with the gear selector ("QZ" software).
    camsim::SimCamera& Live() {
        for (auto& c : cameras) {
            if (c->Setup().softwareId.rfind("QZ", 0) == 0) return *c;
        }
        return *cameras[0];
    }
    // The cameras' {id, address} sorted by id, as the list should show them.
    std::vector<std::pair<std::string, std::string>> SortedIds() const {
        std::vector<std::pair<std::string, std::string>> ids;
        for (const auto& c : cameras) ids.emplace_back(c->Setup().cameraId, c->Setup().address);
        std::stable_sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return ids;
    }

    // Waits until the canvas holds a frame newer than the one it holds now.
    bool WaitFrames(int count) {
        const quint64 start = device->canvas()->frameSerial();
        return QTest::qWaitFor([&] { return device->canvas()->frameSerial() >= start + quint64(count); }, 10000);
    }
    QImage GrabCanvas(uint32_t* firstIndex, uint32_t* lastIndex) {
        WaitFrames(1);
        *firstIndex = FrameIndex(*device->canvas()->frameHead());
        EXPECT_TRUE(WaitForFrame(window));
        const QImage image = window->grabWindow();
        *lastIndex = FrameIndex(*device->canvas()->frameHead());
        return image;
    }
    // Bounding box, in canvas data pixels, of what stands out on screen: the
    // background changes only down the frame, so a pixel far from its screen
    // row's middle colour belongs to the spot.
    QRect HotSpotOnScreen(const QImage& image) {
        TempCanvas* canvas = device->canvas();
        const TempCanvasGeometry& geo = canvas->geometry();
        const QRectF shown = geo.imageRect;
        const QPointF origin = canvas->mapToScene(QPointF(0, 0));
        QRect box;
        for (int y = int(shown.top()) + 1; y < int(shown.bottom()) - 1; ++y) {
            std::vector<int> r, g, b;
            for (int x = int(shown.left()) + 1; x < int(shown.right()) - 1; ++x) {
                const QRgb p = image.pixel(int(origin.x()) + x, int(origin.y()) + y);
                r.push_back(qRed(p));
                g.push_back(qGreen(p));
                b.push_back(qBlue(p));
            }
            for (std::vector<int>* v : {&r, &g, &b}) std::nth_element(v->begin(), v->begin() + v->size() / 2, v->end());
            const int mr = r[r.size() / 2], mg = g[g.size() / 2], mb = b[b.size() / 2];
            for (int x = int(shown.left()) + 1; x < int(shown.right()) - 1; ++x) {
                const QRgb p = image.pixel(int(origin.x()) + x, int(origin.y()) + y);
                if (std::abs(qRed(p) - mr) + std::abs(qGreen(p) - mg) + std::abs(qBlue(p) - mb) > 90) {
                    box |= QRect(geo.viewToDataX(x), geo.viewToDataY(y), 1, 1);
                }
            }
        }
        return box;
    }
    // The scene point of a data pixel of the canvas.
    QPoint DataToScene(int x, int y) {
        TempCanvas* canvas = device->canvas();
        const TempCanvasGeometry& geo = canvas->geometry();
        return canvas->mapToScene(QPointF(geo.dataToViewX(x) + 0.5, geo.dataToViewY(y) + 0.5)).toPoint();
    }

    QQuickWindow* window = nullptr;
    QQuickItem* root = nullptr;
    CDeviceManager* manager = nullptr;
    CDevice* device = nullptr;
    std::vector<std::unique_ptr<camsim::SimCamera>> cameras;
};

TEST_F(LivePreview, DiscoveryPlayMeasureChartPaletteRecordSnapControlsDropOut) {
    const QString saveDir = appInstance->configManager()->config()->saveDir();

    // Discovery: the three cameras, sorted by id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->busy(); }, 15000));
    ClickItem(Find("btnSearch"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->busy() && manager->nodes().size() == 3; }, 15000))
        << manager->nodes().size() << " nodes";
    const auto sorted = SortedIds();
    ASSERT_NE(sorted[0].second, cameras[0]->Setup().address);
    int liveRow = -1;
    for (int i = 0; i < 3; ++i) {
        QQuickItem* row = Find(QStringLiteral("deviceRow%1").arg(i).toUtf8().constData());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(ItemTexts(row), QString::fromStdString(sorted[size_t(i)].first + "|" + sorted[size_t(i)].second + "|"));
        if (sorted[size_t(i)].first == Live().Setup().cameraId) liveRow = i;
    }
    ASSERT_GE(liveRow, 0);
    QQuickItem* page = Find("previewPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("m_selectedDevice").toInt(), -1);

    // Add: an empty address shows the InvalidIp notification, a known one adds nothing.
    QQuickItem* ipInput = Find("ipInput");
    QObject* notify = root->findChild<QObject*>("notifyPopup");
    if (!notify) notify = window->findChild<QObject*>("notifyPopup");
    ASSERT_NE(notify, nullptr);
    ipInput->setProperty("text", QString());
    ClickItem(Find("btnAdd"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notify->property("opened").toBool(); }, 3000));
    EXPECT_EQ(manager->nodes().size(), 3);
    QMetaObject::invokeMethod(notify, "close");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notify->property("visible").toBool(); }, 3000));
    ipInput->setProperty("text", QString::fromStdString(sorted[1].second));
    ASSERT_TRUE(ClickHandled(Find("btnAdd")));
    EXPECT_EQ(manager->nodes().size(), 3);
    EXPECT_FALSE(notify->property("visible").toBool());

    // Play with no camera selected does nothing.
    ASSERT_TRUE(ClickHandled(Find("btnPlay")));
    EXPECT_EQ(device->pending(), 0);
    EXPECT_FALSE(device->isWorking());

    // Select the QZ camera and play: the live picture.
    ClickItem(Find(QStringLiteral("deviceRow%1").arg(liveRow).toUtf8().constData()));
    EXPECT_EQ(page->property("m_selectedDevice").toInt(), liveRow);
    ClickItem(Find("btnPlay"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->isWorking(); }, 10000));
    EXPECT_EQ(device->deviceId(), QString::fromStdString(Live().Setup().cameraId));
    EXPECT_FALSE(Find("deviceList")->isEnabled());
    EXPECT_FALSE(Find("btnSearch")->isEnabled());
    EXPECT_TRUE(Find("livePanel")->isEnabled());
    EXPECT_TRUE(Find("btnUtil")->isVisible());
    EXPECT_FALSE(Find("netdText")->isVisible());
    EXPECT_EQ(device->canvas()->parentItem(), Find("canvasArea"));
    ASSERT_TRUE(WaitFrames(5));

    // The canvas shows the hot spot where the simulator has it.
    {
        uint32_t first = 0, last = 0;
        const QImage image = GrabCanvas(&first, &last);
        const QRect spot = HotSpotOnScreen(image);
        ASSERT_FALSE(spot.isEmpty());
        EXPECT_NEAR(spot.center().y(), kSpotY + 3.5, 2.5);
        EXPECT_LE(spot.width(), 12);
        EXPECT_LE(spot.height(), 12);
        bool matches = false;
        for (uint32_t i = first > 2 ? first - 2 : 0; i <= last + 2; ++i) matches |= std::abs(spot.x() - SpotX(i)) <= 2;
        EXPECT_TRUE(matches) << "spot at x " << spot.x() << ", frames " << first << ".." << last;
    }

    // The frame-rate read-out: near the simulator's rate once measured twice.
    QQuickItem* fpsText = Find("dataState_fps");
    ASSERT_TRUE(QTest::qWaitFor([&] { return fpsText->property("text").toString().toDouble() > 0; }, 10000));
    // The simulator paces at kFps; on a loaded machine it sends what the reader
    // takes, so the read-out is compared with the rate it really sent over the
    // same time, a few tries.
    {
        double shown = 0, sent = 0;
        bool near = false;
        for (int attempt = 0; attempt < 5 && !near; ++attempt) {
            const uint32_t before = Live().Stream().FramesSent();
            QElapsedTimer timer;
            timer.start();
            QTest::qWait(1500);
            sent = (Live().Stream().FramesSent() - before) * 1000.0 / timer.elapsed();
            shown = fpsText->property("text").toString().toDouble();
            near = std::abs(shown - sent) <= 0.2 * sent;
        }
        EXPECT_TRUE(near) << "read-out " << shown << ", sent " << sent << " frames a second";
        EXPECT_GT(sent, kFps * 0.5);
        EXPECT_EQ(fpsText->property("text").toString(), QString::number(device->dataState()->fps(), 'f', 1));
    }

    // A rectangle drawn with the mouse over the spot's rows measures the spot's temperature.
    ClickItem(Find("meaToolSlot3"));
    ASSERT_EQ(appInstance->tempCanvasManager()->tool(), 9);
    const QPoint from = DataToScene(4, kSpotY - 10);
    const QPoint to = DataToScene(kWidth - 4, kSpotY + 20);
    // The rectangle tool: a click for each corner, a right click ends it.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(window, from + (to - from) * step / 8, 10);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, to);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->canvas()->items().size() >= 2; }, 3000));
    TempCanvasItemBase* rect = device->canvas()->items().back();
    EXPECT_EQ(rect->meaType(), 9);
    // The tool went back to Select, and the bar shows it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return appInstance->tempCanvasManager()->tool() == 0; }, 3000));
    EXPECT_TRUE(Find("meaToolSelect")->property("xselected").toBool());
    ASSERT_TRUE(WaitFrames(3));
    EXPECT_TRUE(rect->resultValid);
    {
        // The oracle: the simulator's samples of the frame the canvas holds. The
        // maximum is the hottest pixel's 3x3 mean (the first in row order); the
        // spot's flat top keeps it close to the peak.
        const uint32_t index = FrameIndex(*device->canvas()->frameHead());
        const MeaObject& o = rect->object;
        const Expected e = RectMaximum(Live().StreamConfig(), index, std::min(o.points[0].x, o.points[1].x),
                                       std::min(o.points[0].y, o.points[1].y), std::max(o.points[0].x, o.points[1].x),
                                       std::max(o.points[0].y, o.points[1].y));
        EXPECT_NEAR(rect->result.maxTemp, e.temp, 0.1);
        EXPECT_EQ(rect->result.maxX, e.x);
        EXPECT_EQ(rect->result.maxY, e.y);
        EXPECT_GE(e.x, SpotX(index));
        EXPECT_LT(e.x, SpotX(index) + 8);
        EXPECT_GE(e.y, kSpotY);
        EXPECT_LT(e.y, kSpotY + 8);
        EXPECT_NEAR(e.peak, 170.4, 1e-9);
        EXPECT_GT(e.temp, e.peak - 3.0);
    }
    // The settings panel shows the new item (its name input is enabled; the whole frame's is not).
    QObject* meaName = Find("previewMeaConfig")->findChild<QObject*>("in_meaName");
    ASSERT_NE(meaName, nullptr);
    if (device->canvas()->itemSelected() == rect) {
        EXPECT_EQ(meaName->property("xvalue").toString(), rect->meaName());
        EXPECT_TRUE(meaName->property("enabled").toBool());
    }
    Screenshot(window, "preview_live");

    // The chart dialog shows the device's three series.
    ClickItem(Find("btnChart"));
    QObject* helper = MakeHelper();
    QObject* chartView = ObjectOf(Call(helper, "getView", "DeviceChart"));
    ASSERT_NE(chartView, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartView->property("opened").toBool(); }, 3000));
    TempChart* chart = device->chart();
    EXPECT_EQ(chart->parentItem(), Find("chartArea"));
    EXPECT_GT(chart->width(), 100);
    EXPECT_TRUE(chart->hasActiveFocus());
    for (const char* name : {"FPA", "Shell", "ShellHW"}) {
        QQuickItem* box = Find((std::string("chartSeries_") + name).c_str());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->property("checked").toBool());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !device->chartSeries()[0]->points.empty(); }, 10000));
    // Unchecking a series hides it; checking shows it again.
    ClickItem(Find("chartSeries_ShellHW"));
    EXPECT_FALSE(device->chartSeries()[2]->visible());
    Screenshot(window, "chart_dialog_shellhw_off");
    ClickItem(Find("chartSeries_ShellHW"));
    EXPECT_TRUE(device->chartSeries()[2]->visible());
    QTest::qWait(1500);
    Screenshot(window, "chart_dialog");
    Call(helper, "closeView", "DeviceChart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chartView->property("visible").toBool(); }, 3000));
    // Opened again: the same dialog with the same chart in it.
    ClickItem(Find("btnChart"));
    EXPECT_EQ(ObjectOf(Call(helper, "getView", "DeviceChart")), chartView);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartView->property("opened").toBool(); }, 3000));
    EXPECT_EQ(chart->parentItem(), Find("chartArea"));
    Call(helper, "closeView", "DeviceChart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chartView->property("visible").toBool(); }, 3000));

    // Util: a camera whose software id begins with neither "Q512K" nor "DMV" gets no dialog.
    {
        const int views = Call(helper, "viewCount").toInt();
        ASSERT_TRUE(ClickHandled(Find("btnUtil")));
        EXPECT_EQ(Call(helper, "viewCount").toInt(), views);
        for (const char* name : {"DeviceUtilQ512K", "DeviceUtilDMV"}) {
            QObject* view = ObjectOf(Call(helper, "getView", name));
            if (view) {
                EXPECT_FALSE(view->property("visible").toBool()) << name;
            }
        }
    }

    // A palette chosen in the image settings shows in the next frames: WhiteHot is grey.
    auto greyShare = [&](const QImage& image) {
        TempCanvas* canvas = device->canvas();
        const QPointF o = canvas->mapToScene(QPointF(0, 0));
        int grey = 0, all = 0;
        for (int y = 0; y < int(canvas->height()); y += 4) {
            for (int x = 0; x < int(canvas->width()); x += 4) {
                const QRgb p = image.pixel(int(o.x()) + x, int(o.y()) + y);
                grey += std::abs(qRed(p) - qGreen(p)) <= 4 && std::abs(qGreen(p) - qBlue(p)) <= 4;
                ++all;
            }
        }
        return double(grey) / all;
    };
    {
        uint32_t a = 0, b = 0;
        EXPECT_LT(greyShare(GrabCanvas(&a, &b)), 0.5);
    }
    QObject* palette = Find("previewImageConfig")->findChild<QObject*>("in_paletteType");
    ASSERT_NE(palette, nullptr);
    QObject* paletteCombo = palette->findChild<QObject*>("xinput_combo");
    const quint64 serialAtChange = device->canvas()->frameSerial();
    QMetaObject::invokeMethod(paletteCombo, "activated", Q_ARG(int, 9));
    EXPECT_EQ(device->imageConfig()->paletteType(), 9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->canvas()->frameSerial() >= serialAtChange + 2; }, 5000));
    {
        uint32_t a = 0, b = 0;
        const QImage image = GrabCanvas(&a, &b);
        EXPECT_GT(greyShare(image), 0.95);
        image.save(QString::fromStdString(std::string(getenv("THALOX_SCREENSHOTS") ? getenv("THALOX_SCREENSHOTS") : ".") +
                                          "/" + screenshotPrefix + "preview_whitehot.png"));
    }

    // Gear: the QZ camera has the selector; a choice is written on activation.
    QQuickItem* gear = Find("gearCombo");
    EXPECT_TRUE(device->gearEnable());
    EXPECT_TRUE(gear->isVisible());
    EXPECT_EQ(gear->property("currentIndex").toInt(), device->gearLevel());
    // Every level's name shows whole in the narrow cell.
    for (int index = 0; index < 3; ++index) {
        gear->setProperty("currentIndex", index);
        QQuickItem* text = gear->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(text, nullptr);
        WaitForFrame(window);
        EXPECT_FALSE(text->property("truncated").toBool()) << text->property("text").toString().toStdString();
        if (index == 0) Screenshot(window, "preview_gear_auto");
    }
    gear->setProperty("currentIndex", device->gearLevel());
    // The opened list shows every name whole too.
    {
        QObject* popup = gear->property("popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 3000));
        QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(list, nullptr);
        WaitForFrame(window);
        int delegates = 0;
        for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (!item->property("text").isValid()) continue;
            ++delegates;
            QQuickItem* label = item->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(label, nullptr);
            const double needed = label->implicitWidth() + item->property("leftPadding").toDouble() +
                                  item->property("rightPadding").toDouble();
            EXPECT_LE(needed, item->width()) << item->property("text").toString().toStdString();
        }
        EXPECT_EQ(delegates, 3);
        Screenshot(window, "preview_gear_list");
        QMetaObject::invokeMethod(popup, "close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, 3000));
    }
    QMetaObject::invokeMethod(gear, "activated", Q_ARG(int, 1));
    EXPECT_EQ(device->gearLevel(), 1);
    EXPECT_EQ(Live().Cam().GearLevel(), 1u);
    EXPECT_EQ(gear->property("currentIndex").toInt(), 1);
    // A failed write leaves the device's level, and the combo shows it again.
    Live().Cam().SetFault(camsim::kTypeControlX, camsim::Fault{camsim::FaultKind::WrongType, 0});
    gear->setProperty("currentIndex", 2);
    QMetaObject::invokeMethod(gear, "activated", Q_ARG(int, 2));
    Live().Cam().ClearFaults();
    EXPECT_EQ(device->gearLevel(), 1);
    EXPECT_EQ(gear->property("currentIndex").toInt(), 1);

    // Record five seconds: the stream file holds the simulator's frames, one after another.
    const QStringList streamsBefore = Files(saveDir, ".stream");
    QQuickItem* record = Find("btnRecord");
    ClickItem(record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->isRecording(); }, 3000));
    EXPECT_EQ(record->property("iconSource").toUrl(), QUrl(QStringLiteral("qrc:/Icons/stop.svg")));
    Screenshot(window, "preview_recording");
    QTest::qWait(5000);
    ClickItem(record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !device->isRecording(); }, 5000));
    EXPECT_EQ(record->property("iconSource").toUrl(), QUrl(QStringLiteral("qrc:/Icons/record.svg")));
    const QString streamFile = NewFile(streamsBefore, Files(saveDir, ".stream"));
    ASSERT_FALSE(streamFile.isEmpty());
    {
        TFObject* tf = TF_Create();
        ASSERT_NE(tf, nullptr);
        ASSERT_EQ(TF_Open(tf, streamFile.toUtf8().constData(), 2), 0) << streamFile.toStdString();
        int frames = 0;
        uint32_t previous = 0;
        for (int n = 0; n < 10000; ++n) {
            TFFrame frame{};
            if (TF_ReadFrame(tf, n, &frame) != 0) break;
            ASSERT_EQ(frame.head->width, kWidth);
            ASSERT_EQ(frame.head->height, kHeight);
            const uint32_t index = FrameIndex(*frame.head);
            if (n > 0) {
                EXPECT_EQ(index, previous + 1) << "frame " << n;
            }
            previous = index;
            EXPECT_EQ(camsim::TempStream::Checksum(reinterpret_cast<const uint16_t*>(frame.temps), size_t(kWidth) * kHeight),
                      FrameChecksum(*frame.head))
                << "frame " << n;
            ++frames;
        }
        TF_Free(&tf);
        EXPECT_NEAR(frames, 5 * kFps, 2 * kFps) << streamFile.toStdString();
    }

    // A snapshot: a JPEG that decodes, whose temperature block the playback opens.
    const QStringList jpgsBefore = Files(saveDir, ".jpg");
    ClickItem(Find("btnSnap"));
    const QString snapFile = NewFile(jpgsBefore, Files(saveDir, ".jpg"));
    ASSERT_FALSE(snapFile.isEmpty());
    {
        QImage jpeg;
        ASSERT_TRUE(jpeg.load(snapFile, "JPG"));
        EXPECT_EQ(jpeg.size(), QSize(kWidth, kHeight));
        PlaybackObject* playback = ThaloxPlayback_Create();
        ASSERT_NE(playback, nullptr);
        ASSERT_EQ(ThaloxPlayback_OpenFile(playback, snapFile.toUtf8().constData(), 1), 0);
        FrameRecord frame{};
        ASSERT_EQ(ThaloxPlayback_ReadFrame(playback, 0, &frame), 0);
        ASSERT_NE(frame.head, nullptr);
        EXPECT_EQ(frame.head->width, kWidth);
        EXPECT_EQ(frame.head->height, kHeight);
        EXPECT_EQ(camsim::TempStream::Checksum(reinterpret_cast<const uint16_t*>(frame.temps), size_t(kWidth) * kHeight),
                  FrameChecksum(*frame.head));
        ThaloxPlayback_Free(&playback);
    }

    // A save folder that cannot hold files: the snapshot and the recording say so,
    // with the code and the path, and the record button stays as it was.
    {
        const QString blocker = saveDir + QStringLiteral("/not-a-folder");
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        appInstance->configManager()->config()->setSaveDir(blocker);
        QObject* text = notify->findChild<QObject*>("xnotify_text");
        if (!text) text = window->findChild<QObject*>("xnotify_text");
        ASSERT_NE(text, nullptr);
        struct Case {
            const char* button;
            const char* suffix;
        };
        for (const Case& c : {Case{"btnSnap", ".jpg"}, Case{"btnRecord", ".stream"}}) {
            SCOPED_TRACE(c.button);
            QMetaObject::invokeMethod(notify, "close");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !notify->property("visible").toBool(); }, 3000));
            ClickItem(Find(c.button));
            ASSERT_TRUE(QTest::qWaitFor([&] { return notify->property("opened").toBool(); }, 3000));
            const QString shown = text->property("text").toString();
            EXPECT_TRUE(shown.contains(QStringLiteral("-200"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(blocker + QStringLiteral("/"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.suffix))) << shown.toStdString();
            EXPECT_FALSE(device->isRecording());
            EXPECT_EQ(record->property("iconSource").toUrl(), QUrl(QStringLiteral("qrc:/Icons/record.svg")));
        }
        Screenshot(window, "preview_save_failed");
        QMetaObject::invokeMethod(notify, "close");
        appInstance->configManager()->config()->setSaveDir(saveDir);
        QFile::remove(blocker);
    }

    // FFC from its button; shutter and restart through the device: all reach the camera.
    ClickItem(Find("btnFFC"));
    int result = -1;
    QMetaObject::invokeMethod(device, "sendControl", Q_RETURN_ARG(int, result), Q_ARG(int, 0));
    EXPECT_EQ(result, 0);
    QMetaObject::invokeMethod(device, "sendControl", Q_RETURN_ARG(int, result), Q_ARG(int, 3));
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live().Controls().size() >= 3; }, 5000));
    const auto controls = Live().Controls();
    // Each control is its own connection: the camera may journal them in any order.
    const std::multiset<std::pair<uint16_t, uint8_t>> wanted = {{32, 0}, {2, 0}, {4, 0}};
    const std::multiset<std::pair<uint16_t, uint8_t>> received(controls.begin(), controls.end());
    EXPECT_EQ(received, wanted);

    // The camera drops out: the picture stops while the device stays live; then it comes back.
    std::atomic<int> lost{0}, restored{0};
    const auto watch = QObject::connect(
        device, &CDevice::frameRecved, device,
        [&](int code, TempData*) {
            if (code == -17) ++lost;
            if (code == -18) ++restored;
        },
        Qt::DirectConnection);
    Live().Stream().Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost > 0; }, 10000));
    QTest::qWait(300);
    const quint64 frozen = device->canvas()->frameSerial();
    QTest::qWait(500);
    EXPECT_EQ(device->canvas()->frameSerial(), frozen);
    EXPECT_TRUE(device->isWorking());
    // The frame-state strip says so, and the frame rate is 0.
    QQuickItem* lostBanner = Find("dataState_lost");
    EXPECT_TRUE(QTest::qWaitFor([&] { return lostBanner->isVisible(); }, 3000));
    EXPECT_EQ(fpsText->property("text").toString(), QStringLiteral("0.0"));
    Screenshot(window, "preview_lost");
    ASSERT_TRUE(Live().Stream().Start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return restored > 0; }, 15000));
    EXPECT_TRUE(WaitFrames(5));
    EXPECT_GT(device->canvas()->frameSerial(), frozen);
    EXPECT_FALSE(lostBanner->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fpsText->property("text").toString().toDouble() > 0; }, 10000));
    QObject::disconnect(watch);

    // With the config tab showing, frames keep arriving but the window is not redrawn for them.
    {
        QObject* tab = Find("mainTab");
        tab->setProperty("xcurrentIndex", 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !device->canvas()->isVisible(); }, 3000));
        ASSERT_TRUE(WaitForFrame(window));
        QTest::qWait(200);
        int swaps = 0;
        const auto counter = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swaps; });
        const quint64 before = device->canvas()->frameSerial();
        EXPECT_TRUE(WaitFrames(20));
        QObject::disconnect(counter);
        EXPECT_LE(swaps, 2) << swaps << " redraws for " << device->canvas()->frameSerial() - before << " frames";
        tab->setProperty("xcurrentIndex", 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->canvas()->isVisible(); }, 3000));
        // Shown again: the latest frame is drawn.
        const quint64 serial = device->canvas()->frameSerial();
        ASSERT_TRUE(WaitFrames(2));
        ASSERT_TRUE(WaitForFrame(window));
        EXPECT_GT(device->canvas()->frameSerial(), serial);
    }
    Screenshot(window, "preview_live_again");

    // Stop: the list and its buttons come back, the live panel is disabled.
    ClickItem(Find("btnStop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->pending() == 0 && !device->isWorking(); }, 10000));
    EXPECT_TRUE(Find("deviceList")->isEnabled());
    EXPECT_FALSE(Find("livePanel")->isEnabled());
    EXPECT_FALSE(Find("btnUtil")->isVisible());
}

}  // namespace

namespace {

// Collects every item below root (root included) whose text is exactly `text`.
void ItemsShowing(QQuickItem* root, const QString& text, std::vector<QQuickItem*>* out) {
    if (!root) return;
    if (root->property("text").toString() == text) out->push_back(root);
    for (QQuickItem* child : root->childItems()) ItemsShowing(child, text, out);
}

// A camera's id and software id from discovery are shown as it sent them: no
// tag is read as markup and no address in them is fetched.
TEST(CameraText, DiscoveredIdsAreShownAsPlainText) {
    if (qgetenv("THALOX_VIEWS_NET") != "1") THALOX_SKIP_NEEDING("no network inside the namespace (see run_app_test.sh)");
    QQuickWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    CDeviceManager* manager = appInstance->deviceManager();
    ASSERT_NE(manager, nullptr);

    // Port 80 of the namespace's own loopback: whatever the tool would fetch from the id arrives here.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(80);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << strerror(errno);
    ASSERT_EQ(listen(listener, 4), 0);

    camsim::SimCameraSetup setup;
    setup.address = "127.0.0.9";
    setup.cameraId = "<img src=\"http://127.0.0.1/x\">";
    setup.softwareId = "<b>bold</b>";
    camsim::SimCamera camera(setup);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->busy(); }, 15000));
    QQuickItem* root = window->contentItem();
    ClickItem(FindItem(root, "btnSearch"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->busy() && manager->nodes().size() == 1; }, 15000))
        << manager->nodes().size() << " nodes";

    // The preview page's list, then the config tab's table.
    QObject* tab = window->findChild<QObject*>("mainTab");
    ASSERT_NE(tab, nullptr);
    struct Place {
        int tab;
        const char* list;
        std::vector<std::string> texts;
    } places[] = {{0, "deviceRow0", {setup.cameraId}}, {1, "deviceTable", {setup.cameraId, setup.softwareId}}};
    for (const Place& place : places) {
        tab->setProperty("xcurrentIndex", place.tab);
        ASSERT_TRUE(WaitForFrame(window));
        Screenshot(window, std::string("camera_text_") + place.list);
        for (const std::string& text : place.texts) {
            SCOPED_TRACE(std::string(place.list) + ": " + text);
            const QString literal = QString::fromStdString(text);
            std::vector<QQuickItem*> shown;
            ItemsShowing(FindItem(root, place.list), literal, &shown);
            ASSERT_EQ(shown.size(), 1u);
            // Laid out as its characters, tags included.
            const QFontMetricsF metrics(shown[0]->property("font").value<QFont>());
            const double expected = metrics.horizontalAdvance(literal);
            EXPECT_NEAR(shown[0]->property("implicitWidth").toDouble(), expected, expected * 0.1);
        }
    }
    tab->setProperty("xcurrentIndex", 0);

    // Nothing came to fetch the address in the id.
    QTest::qWait(500);
    const int fetched = accept(listener, nullptr, nullptr);
    EXPECT_LT(fetched, 0) << "the tool connected to the address in a camera's id";
    if (fetched >= 0) close(fetched);
    close(listener);
    camera.Stop();
}

}  // namespace
