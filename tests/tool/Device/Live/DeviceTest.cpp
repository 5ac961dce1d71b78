// The device side against simulated cameras on loopback addresses: the node
// list, discovery, the live preview, the frame-rate meter, recording,
// snapshots, controls, the gear level, drop-outs and the bounded stop at exit.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "CameraSet.h"
#include "TempStream.h"
#include "ThaloxSDK.h"
#include "shared/SysFile.h"
#include "tool/App/App.h"
#include "tool/App/AppConfig.h"
#include "tool/App/Startup.h"
#include "tool/Device/Live/Device.h"
#include "tool/Device/Live/DeviceManager.h"
#include "tool/Device/Live/DeviceNode.h"

namespace {

// Shared by main() and the tests that save. main() fills it, creates the folder and puts the same
// path into the app's configuration before any test runs, so what the device saves under an empty
// name is found here.
QString g_saveDir;

// Handles events until done() or timeoutMs passed; returns done().
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // done() is asked before the clock, so a condition that already holds returns without handling
    // a single event. A done() that stays false turns the call into a plain delay during which
    // events are still handled.
    while (!done() && timer.elapsed() < timeoutMs) {
        // Queued signals reach the test's objects here. Between two waits nothing is delivered,
        // and several tests below rely on that.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Asked once more, because the last pass through the loop may have fulfilled the condition
    // just as the time ran out.
    return done();
}

// Usable only after appSetup() in main(). The manager and its device belong to the application and
// are shared by the tests, so a test must leave the device stopped.
CDeviceManager* manager() { return appInstance->deviceManager(); }
CDevice* device() { return manager()->device(); }

// Reads a 32-bit word at byte offset `at` in native byte order. memcpy avoids alignment and
// aliasing trouble. The offset is not checked: at + 4 must not exceed sizeof(FrameHead).
uint32_t headWord(const FrameHead& head, size_t at) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&head) + at, 4);
    return v;
}

// Returns bare file names sorted by name; callers put g_saveDir in front.
QStringList savedFiles(const QString& suffix) {
    return QDir(g_saveDir).entryList({"*" + suffix}, QDir::Files, QDir::Name);
}

// Removes plain files only. Tests that count saved files need this first, since earlier tests
// write into the same folder.
void clearSaveDir() {
    QDir dir(g_saveDir);
    for (const QString& f : dir.entryList(QDir::Files)) dir.remove(f);
}

// One simulated camera on 127.0.0.21 (no discovery) and the device live on it.
class LiveDevice : public ::testing::Test {
protected:
    // The camera must listen before the device logs in. A failed ASSERT leaves only this function,
    // not the caller, so it has to stay the last step of SetUp().
    void startCamera(camsim::SimCameraSetup setup) {
        camera = std::make_unique<camsim::SimCamera>(setup);
        std::string error;
        ASSERT_TRUE(camera->Start(&error)) << error;
        node.setDeviceIp(QString::fromStdString(setup.address));
        ASSERT_EQ(device()->startWork(&node), 0);
        // startWork() returning 0 means only that the start was accepted. pending() falls to 0 on
        // success and on failure alike, and isWorking() then tells which it was.
        ASSERT_TRUE(waitFor([] { return device()->pending() == 0; }, 10000));
        ASSERT_TRUE(device()->isWorking());
    }
    void SetUp() override {
        clearSaveDir();
        camsim::SimCameraSetup setup;
        setup.address = "127.0.0.21";
        setup.cameraId = "TX-LIVE";
        setup.softwareId = "QZ-2.1.0";
        startCamera(setup);
    }
    // The device stops while its camera still runs, and only then is the camera destroyed. A test
    // may have stopped the device itself, so stopAndWait() must also succeed on an idle one.
    void TearDown() override {
        EXPECT_TRUE(device()->stopAndWait(10000));
        EXPECT_FALSE(device()->isWorking());
        camera.reset();
    }
    // Counts from the present value of framesShown(), because frames may have been shown before
    // the call. With 12 shown, waitFrames(3) waits for 15.
    bool waitFrames(uint64_t count, int timeoutMs = 10000) {
        const uint64_t target = device()->framesShown() + count;
        return waitFor([&] { return device()->framesShown() >= target; }, timeoutMs);
    }

    std::unique_ptr<camsim::SimCamera> camera;
    CDeviceNode node;
};

}  // namespace

// ----- Nodes and the node list -------------------------------------------------

TEST(DeviceNode, FillFromDiscoveryTable) {
    struct Case {
        const char* id;  // 32 bytes are copied
        uint32_t ip;
        const char* wantId;
        const char* wantIp;
    } cases[] = {
        {"CAM-1", 0xC0A80101u, "CAM-1", "192.168.1.1"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0x7F00000Bu, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "127.0.0.11"},
        {"", 0, "", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        DiscoverCameraInfo info{};
        // Copies without the terminating zero. The shorter ids end at the zeroed rest of the
        // field, but the 32-character one fills it completely, so fillFromDiscovery() must stop at
        // 32 bytes by itself.
        std::memcpy(info.basicInfo.cameraId, c.id, std::strlen(c.id));
        std::strcpy(info.basicInfo.softwareId, "QZ-1");
        std::strcpy(info.basicInfo.fpaId, "FPA-9");
        info.ipAddr = c.ip;
        CDeviceNode n;
        // Both fields get values other than the defaults, so the checks can tell a field that was
        // reset (the selection) from one left alone (the info text).
        n.setEdit_select(true);
        n.setEdit_info("kept");
        // Attached after the setters above, so the spies count only what fillFromDiscovery()
        // emits.
        QSignalSpy id(&n, &CDeviceNode::deviceIdChanged), ip(&n, &CDeviceNode::deviceIpChanged),
            sw(&n, &CDeviceNode::softwareIdChanged), fpa(&n, &CDeviceNode::fpaIdChanged),
            sel(&n, &CDeviceNode::edit_selectChanged), inf(&n, &CDeviceNode::edit_infoChanged);
        n.fillFromDiscovery(info);
        EXPECT_EQ(n.deviceId(), QString::fromLatin1(c.wantId)) << c.id;
        EXPECT_EQ(n.deviceId().size(), static_cast<qsizetype>(std::strlen(c.wantId)));
        EXPECT_EQ(n.deviceIp(), QString::fromLatin1(c.wantIp));
        EXPECT_EQ(n.softwareId(), "QZ-1");
        EXPECT_EQ(n.fpaId(), "FPA-9");
        EXPECT_FALSE(n.edit_select());
        EXPECT_EQ(n.edit_info(), "kept");
        // Filling is silent although the values change. Code that refills a node already on
        // display has to announce the change by other means.
        EXPECT_EQ(id.count() + ip.count() + sw.count() + fpa.count() + sel.count() + inf.count(), 0);
    }
}

TEST(DeviceNode, SettersSignalOnlyOnChange) {
    CDeviceNode n;
    QSignalSpy spy(&n, &CDeviceNode::deviceIpChanged);
    n.setDeviceIp("127.0.0.5");
    n.setDeviceIp("127.0.0.5");
    n.setDeviceIp("127.0.0.6");
    EXPECT_EQ(spy.count(), 2);
}

// The order compares character codes: "A10" comes before "B2", and capitals before small letters.
// Nodes with equal ids keep their relative order.
TEST(DeviceManager, SortByIdTable) {
    struct Case {
        std::vector<const char*> ids;
        std::vector<const char*> want;  // ids, then the original positions of equal ids
    } cases[] = {
        {{"B2", "A1", "A10"}, {"A1", "A10", "B2"}},
        {{"b", "B", "a", "A"}, {"A", "B", "a", "b"}},
        {{"X#0", "X#1", "A", "X#2"}, {"A", "X#0", "X#1", "X#2"}},
        {{}, {}},
        {{"only"}, {"only"}},
    };
    for (const Case& c : cases) {
        QList<CDeviceNode*> nodes;
        // The list to be sorted holds raw pointers, so the nodes are owned here and stay alive
        // until the comparison is done.
        std::vector<std::unique_ptr<CDeviceNode>> owned;
        for (const char* id : c.ids) {
            owned.push_back(std::make_unique<CDeviceNode>());
            // Equal ids: "X#n" all become "X", and the address keeps n.
            QString text = QString::fromLatin1(id);
            owned.back()->setDeviceIp(text);
            // "X#1" gives the id "X" and keeps the address "X#1"; a text without '#' becomes the
            // id unchanged.
            owned.back()->setDeviceId(text.section('#', 0, 0));
            nodes.append(owned.back().get());
        }
        CDeviceManager::sortNodes(nodes);
        ASSERT_EQ(nodes.size(), static_cast<qsizetype>(c.want.size()));
        // Compares addresses rather than ids, since only the address tells nodes with equal ids
        // apart.
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(nodes[i]->deviceIp(), QString::fromLatin1(c.want[i]));
    }
}

TEST(DeviceManager, CreateByAddressAddsOnce) {
    CDeviceManager m;
    QSignalSpy changed(&m, &CDeviceManager::nodeListChanged);
    m.node_create("192.168.1.201");
    // A known address is neither added nor signalled again, hence two nodes and two signals from
    // three calls.
    m.node_create("192.168.1.201");
    m.node_create("192.168.1.202");
    ASSERT_EQ(m.nodes().size(), 2);
    EXPECT_EQ(m.nodes()[0]->deviceIp(), "192.168.1.201");
    EXPECT_TRUE(m.nodes()[0]->deviceId().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

// Discovery by broadcast inside the test's namespace: three cameras answer.
TEST(DeviceManager, DiscoveryListsCamerasSortedAndDropsUnansweredAddresses) {
    std::vector<std::unique_ptr<camsim::SimCamera>> cameras;
    for (const camsim::SimCameraSetup& setup : camsim::DefaultCameraSetups(3, 0x7F00000Bu)) {
        cameras.push_back(std::make_unique<camsim::SimCamera>(setup));
        std::string error;
        ASSERT_TRUE(cameras.back()->Start(&error)) << error;
    }
    CDeviceManager m;
    QSignalSpy changed(&m, &CDeviceManager::nodeListChanged);
    // No camera has this address. The node is listed at first and must be gone once discovery has
    // replaced the list.
    m.node_create("127.0.0.99");
    // busy() has to be true as soon as this returns: no events are handled before the next two
    // calls, which must already be refused.
    m.node_refresh();
    m.node_refresh();  // ignored while busy
    m.node_create("127.0.0.98");  // ignored while busy
    ASSERT_TRUE(waitFor([&] { return !m.busy(); }, 15000));
    // One signal for the node created by address and one for the finished discovery; the two
    // refused calls add none.
    EXPECT_EQ(changed.count(), 2);
    // A wrong count prints what each camera noted about discovery, before the ASSERT below ends
    // the test.
    if (m.nodes().size() != 3) {
        for (const auto& camera : cameras)
            for (const std::string& line : camera->DiscoveryJournal())
                printf("%s: %s\n", camera->Setup().address.c_str(), line.c_str());
    }
    ASSERT_EQ(m.nodes().size(), 3);
    const char* ids[3] = {"TX-A1", "TX-B2", "TX-C3"};
    const char* ips[3] = {"127.0.0.12", "127.0.0.13", "127.0.0.11"};
    const char* software[3] = {"XK-1.4.2", "Q512K-HTB-1.0", "QZ-2.1.0"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.nodes()[i]->deviceId(), ids[i]);
        EXPECT_EQ(m.nodes()[i]->deviceIp(), ips[i]);
        EXPECT_EQ(m.nodes()[i]->softwareId(), software[i]);
    }
}

TEST(DeviceManager, DiscoveryWithoutCamerasEmptiesTheList) {
    CDeviceManager m;
    m.node_create("127.0.0.99");
    // Attached after node_create(), so the single signal counted below belongs to the discovery
    // that empties the list.
    QSignalSpy changed(&m, &CDeviceManager::nodeListChanged);
    m.node_refresh();
    ASSERT_TRUE(waitFor([&] { return !m.busy(); }, 15000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m.nodes().isEmpty());
}

// ----- States and refusals -------------------------------------------------------

TEST(Device, NullObjectsAndWrongStates) {
    CDevice* d = device();
    // The refusals below hold only for an idle device. An earlier test that left it running would
    // show up here.
    ASSERT_FALSE(d->isWorking());
    // Two refusals are told apart: -8 for an unusable argument, -7 for a call that does not fit
    // the present state.
    EXPECT_EQ(d->startWork(nullptr), -8);
    // Through the meta-object, as QML calls it.
    int r = 0;
    // The call is looked up by name and argument type at run time, so it returns false if
    // startWork is not invokable with a CDeviceNode*. As r starts at 0, the -8 must come from the
    // call.
    ASSERT_TRUE(QMetaObject::invokeMethod(d, "startWork", Q_RETURN_ARG(int, r), Q_ARG(CDeviceNode*, nullptr)));
    EXPECT_EQ(r, -8);
    EXPECT_EQ(d->pending(), 0);
    EXPECT_EQ(d->pauseWork(true), -7);
    EXPECT_EQ(d->setImageConfig(), -7);
    EXPECT_EQ(d->beginSave("", 2), -7);
    EXPECT_EQ(d->endSave(2), -7);
    EXPECT_EQ(d->saveImage(""), -7);
    EXPECT_EQ(d->sendControl(2), -7);
    d->stopWork();  // nothing to stop
    EXPECT_EQ(d->pending(), 0);
}

TEST(Device, FailedLoginEndsIdle) {
    CDeviceNode n;
    n.setDeviceIp("127.0.0.99");  // nobody listens
    QSignalSpy working(device(), &CDevice::isWorkingChanged);
    // The start is accepted although the login will fail; the failure shows only once the worker
    // has finished.
    ASSERT_EQ(device()->startWork(&n), 0);
    EXPECT_EQ(device()->startWork(&n), -7);  // a start is pending
    device()->stopWork();                    // does nothing while starting
    ASSERT_TRUE(waitFor([] { return device()->pending() == 0; }, 15000));
    EXPECT_FALSE(device()->isWorking());
    // isWorking must not flicker on the way: a failed login gives no change signal at all.
    EXPECT_EQ(working.count(), 0);
}

// The camera's rate is divided by both ratios, a ratio of 0 counts as 1, and the result is at
// least 1. So 50 with 2 and 1 gives 25, while 3 with 2 and 2 would come to 0 and gives 1.
TEST(Device, FramesPerMeasureTable) {
    struct Case {
        uint16_t fps, dataRatio, sendRatio;
        uint32_t want;
    } cases[] = {{30, 1, 1, 30}, {50, 2, 1, 25}, {25, 0, 1, 25}, {25, 1, 0, 25}, {3, 2, 2, 1}, {0, 1, 1, 1}};
    for (const Case& c : cases) {
        CameraBasicInfoStruct info{};
        info.dataFps = c.fps;
        info.dataRatio = c.dataRatio;
        info.sendRatio = c.sendRatio;
        EXPECT_EQ(CDevice::sentFramesPerSecond(info), c.want) << c.fps << " " << c.dataRatio << " " << c.sendRatio;
    }
}

// The meter on a made-up monotonic clock: which frames reach the GUI thread.
TEST(Device, FrameRateMeterAndThrottleTable) {
    struct Case {
        uint32_t framesPerMeasure;
        int64_t period;  // 100-ns units between frames
        int cap;
        int frames;
        float wantFps;
        uint32_t wantSkip;
        int wantShown;  // of the 2 x framesPerMeasure frames after the second measurement
    } cases[] = {
        {30, 333333, 25, 121, 30.0f, 2, 30},  // 30 fps, cap 25: every second frame
        {30, 333333, 100, 121, 30.0f, 1, 60},
        {25, 200000, 25, 101, 50.0f, 2, 25},
        {1, 0, 25, 10, 0.0f, 1, 1},  // no time passes: intervals <= 0 are skipped
    };
    for (const Case& c : cases) {
        CDevice d;
        d.resetMeter(c.framesPerMeasure, c.cap);
        int64_t now = 1000000;
        // The first measurement only records the time.
        d.meterFrame(now);
        EXPECT_EQ(d.fps(), 0.0f);
        int shown = 0;
        const int measured = static_cast<int>(2 * c.framesPerMeasure);
        for (int i = 1; i < c.frames; ++i) {
            now += c.period;
            const bool show = d.meterFrame(now);
            // Counts only after two full measurements, when the skip has settled. With 30 frames
            // per measurement that is i from 61 to 120.
            if (i > measured && i <= measured + 2 * static_cast<int>(c.framesPerMeasure)) shown += show;
        }
        EXPECT_NEAR(d.fps(), c.wantFps, 0.01f);
        EXPECT_EQ(d.displaySkip(), c.wantSkip);
        // With a standing clock only the rate and the skip are checked, not the number of frames
        // shown.
        if (c.period > 0) {
            EXPECT_EQ(shown, c.wantShown) << c.framesPerMeasure << " " << c.cap;
        }
    }
}

TEST(Device, SaveNamesGetNumberedSuffixes) {
    clearSaveDir();
    const QByteArray folder = g_saveDir.toUtf8();
    char buffer[1024];
    for (int attempt = 0; attempt < 3; ++attempt) {
        // All three calls write into the same buffer, so each result is kept in a string of its
        // own.
        const std::string first = makeSavePath(buffer, folder.constData(), ".jpg");
        // The temporary QFile creates the empty file and closes it at once. The name is then
        // taken, which forces the next call to add a number.
        QFile(QString::fromStdString(first)).open(QIODevice::WriteOnly);
        const std::string second = makeFreshSavePath(buffer, folder.constData(), ".jpg");
        QFile(QString::fromStdString(second)).open(QIODevice::WriteOnly);
        const std::string third = makeFreshSavePath(buffer, folder.constData(), ".jpg");
        // The names carry the time to the second. If it moved on between the calls, the second
        // name needs no suffix and the round proves nothing, so another is tried. The 4 characters
        // cut off are ".jpg".
        if (first.substr(0, first.size() - 4) + "_1.jpg" != second) continue;  // a second boundary passed
        EXPECT_EQ(first.substr(0, first.size() - 4) + "_2.jpg", third);
        return;
    }
    ADD_FAILURE() << "no two calls within one second";
}

TEST(Device, SnapshotWriteFailuresAreReported) {
    const QByteArray jpeg(100, 'j'), block(50, 'b');
    EXPECT_EQ(CDevice::writeSnapshot((g_saveDir + "/no/such/folder/x.jpg").toUtf8().constData(), jpeg, block),
              THALOX_ERR_OPEN_FILE);
    // On Linux this device opens normally but fails each write as if the disk were full, which
    // reaches the short-write path. Other systems may lack it.
    if (QFile::exists("/dev/full")) {
        EXPECT_EQ(CDevice::writeSnapshot("/dev/full", jpeg, block), THALOX_ERR_SHORT_WRITE);
    }
    const QString ok = g_saveDir + "/ok.bin";
    EXPECT_EQ(CDevice::writeSnapshot(ok.toUtf8().constData(), jpeg, block), THALOX_OK);
    QFile f(ok);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The block follows the JPEG bytes directly, with nothing between them or after.
    EXPECT_EQ(f.readAll(), jpeg + block);
}

TEST(Device, SnapshotBlockLayout) {
    const int w = 640, h = 512;
    std::vector<int16_t> temps(static_cast<size_t>(w) * h);
    // The cast wraps large products into the 16-bit range. Neighbouring samples differ, so a shift
    // by one sample or one row would be noticed.
    for (size_t i = 0; i < temps.size(); ++i) temps[i] = static_cast<int16_t>(i * 7);
    CameraBasicInfoStruct basic{};
    // All 32 bytes must be carried over as they are; code that looked for a terminating zero would
    // run past the field.
    std::memset(basic.cameraId, 'Z', sizeof(basic.cameraId));  // no terminating zero
    FixInfoStruct fix{};
    fix.atmosphericTemperature = 23.5f;
    FrameHead head{};
    head.width = w;
    head.height = h;
    head.scale = 10;
    const QByteArray b = CDevice::snapshotBlock(basic, fix, 0x0102030405060708ull, head, temps.data(), w, h);
    // 640 x 512 samples of 2 bytes are 655360 bytes; the parts before and after them add 16684.
    ASSERT_EQ(b.size(), 672044);
    auto u32 = [&](int at) { uint32_t v; std::memcpy(&v, b.constData() + at, 4); return v; };
    auto u16 = [&](int at) { uint16_t v; std::memcpy(&v, b.constData() + at, 2); return v; };
    // The leading length leaves out 12 bytes of the block: 672044 - 12 = 672032.
    EXPECT_EQ(u32(0), 672032u);
    EXPECT_EQ(std::memcmp(b.constData() + 4, "teMp", 4), 0);
    EXPECT_EQ(QByteArray(b.constData() + 8, 32), QByteArray(32, 'Z'));
    uint64_t t;
    std::memcpy(&t, b.constData() + 40, 8);
    EXPECT_EQ(t, 0x0102030405060708ull);
    EXPECT_EQ(u16(48), w);
    EXPECT_EQ(u16(50), h);
    EXPECT_EQ(std::memcmp(b.constData() + 52, &fix, sizeof fix), 0);
    EXPECT_EQ(std::memcmp(b.constData() + 16520, &head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(b.constData() + 16648, temps.data(), temps.size() * 2), 0);
    // Size of the samples in bytes. What follows them moves with the image size: here the second
    // width lies at 16648 + 655360 = 672008, and the 28 closing zeros end exactly at 672044.
    const int c = w * h * 2;
    EXPECT_EQ(u16(16648 + c), w);
    EXPECT_EQ(u16(16650 + c), h);
    EXPECT_EQ(u32(16652 + c), 20160901u);
    EXPECT_EQ(QByteArray(b.constData() + 16656 + c, 28), QByteArray(28, '\0'));
}

// ----- Live ------------------------------------------------------------------------

TEST_F(LiveDevice, FramesReachTheGuiThreadWithTheHotSpot) {
    CDevice* d = device();
    // The device outlives the tests: its counter is compared as its change.
    const uint64_t droppedBefore = d->framesDropped();
    EXPECT_EQ(d->deviceId(), "TX-LIVE");
    EXPECT_EQ(d->softwareId(), "QZ-2.1.0");
    EXPECT_EQ(d->deviceIp(), "127.0.0.21");
    EXPECT_TRUE(d->gearEnable());
    EXPECT_EQ(d->gearLevel(), static_cast<int>(camera->Cam().GearLevel()));
    // Starting again while live returns 0, unlike a start while another is pending, which gives
    // -7.
    EXPECT_EQ(d->startWork(&node), 0);  // already working: nothing changes
    // Without a frame there is nothing to save, and whether one has been shown yet depends on
    // timing, so both outcomes are accepted.
    EXPECT_EQ(d->saveImage(""), d->framesShown() == 0 ? -7 : 0);
    ASSERT_TRUE(waitFrames(10));
    // The shown frame is exactly the simulator's frame of the index its head carries.
    const FrameHead* head = d->canvas()->frameHead();
    ASSERT_NE(head, nullptr);
    const uint32_t index = headWord(*head, camsim::temphead::kFrameIndex);
    const std::vector<uint16_t> want = camsim::TempStream::MakeSamples(camera->StreamConfig(), index);
    ASSERT_EQ(want.size(), 160u * 120u);
    EXPECT_EQ(std::memcmp(d->canvas()->frameTemps(), want.data(), want.size() * 2), 0) << "frame " << index;
    // The hottest pixel lies in the simulator's spot, and the frame state shows its temperature.
    const MeaResult& global = d->canvas()->itemGlobal()->result;
    // The spot moves 3 columns per frame and wraps at 152, so that its 8 columns stay inside the
    // image. Frame 60 gives 180 % 152 = 28, hence columns 28 to 35 and rows 40 to 47.
    const size_t spotX = (index * 3) % (160 - 8), spotY = 120 / 3;
    EXPECT_GE(global.maxX, spotX);
    EXPECT_LT(global.maxX, spotX + 8);
    EXPECT_GE(global.maxY, spotY);
    EXPECT_LT(global.maxY, spotY + 8);
    EXPECT_EQ(d->dataState()->maxTemp(), global.maxTemp);
    EXPECT_EQ(d->dataState()->minTemp(), global.minTemp);
    EXPECT_GT(global.maxTemp, global.avgTemp);
    // The head carries this temperature in thousandths of a degree.
    EXPECT_FLOAT_EQ(d->dataState()->fpaTemp(), head->fpaTemp / 1000.0f);
    EXPECT_EQ(d->framesDropped() - droppedBefore, 0u);
}

// A blocked GUI thread: frames whose slot was refilled meanwhile are dropped;
// every frame shown carries exactly the samples its checksum was made of.
TEST_F(LiveDevice, BlockedGuiThreadDropsRefilledFramesAndShowsNoTornOne) {
    CDevice* d = device();
    int checked = 0, torn = 0;
    // Connected after the device's own slot: runs right after each frame was handled.
    QObject guard;
    QObject::connect(d, &CDevice::frameRecved, &guard, [&](int code, TempData*) {
        const FrameHead* head = d->canvas()->frameHead();
        if (code != 0 || !head) return;
        // Computed anew from the samples on display. If the slot was refilled during the copy, the
        // sum no longer matches the one in the frame's head.
        const uint32_t sum = camsim::TempStream::Checksum(reinterpret_cast<const uint16_t*>(d->canvas()->frameTemps()),
                                                          160u * 120u);
        ++checked;
        if (sum != headWord(*head, camsim::temphead::kChecksum)) ++torn;
    }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFrames(3));
    for (int round = 0; round < 3; ++round) {
        // Sleeping handles no events, so frame notices pile up while the slots behind them are
        // refilled.
        QThread::msleep(700);  // about 17 frames arrive meanwhile
        ASSERT_TRUE(waitFrames(3));
    }
    // Without drops the blocked case would not have occurred, and without checked frames zero torn
    // ones would mean nothing.
    EXPECT_GT(d->framesDropped(), 0u);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(torn, 0);
}

TEST_F(LiveDevice, FrameRateNearTheCamerasRateAndChartFed) {
    CDevice* d = device();
    // The rate stays 0 until a first full measurement is complete.
    ASSERT_TRUE(waitFor([&] { return d->dataState()->fps() > 0; }, 10000));
    // One measurement spans a second of frames; a loaded machine delivers them unevenly.
    EXPECT_NEAR(d->dataState()->fps(), 25.0f, 8.0f);
    EXPECT_EQ(d->displaySkip(), 1u);
    ASSERT_EQ(d->chartSeries().size(), 3);
    EXPECT_EQ(d->chartSeries()[0]->seriesName(), "FPA");
    EXPECT_FALSE(d->chartSeries()[0]->points.empty());
}

TEST_F(LiveDevice, RecordingGivesAStreamReadFrameForFrame) {
    CDevice* d = device();
    // An empty name leaves the choice to the device, which saves into the configured folder under
    // a name of its own.
    ASSERT_EQ(d->beginSave("", 2), 0);
    EXPECT_TRUE(d->isRecording());
    EXPECT_EQ(d->beginSave("", 2), -7);
    EXPECT_EQ(d->sendControl(2), -7);  // no controls while recording
    // Events go on being handled for the full five seconds, so the preview keeps running beside
    // the recording.
    waitFor([] { return false; }, 5000);
    ASSERT_GE(d->endSave(2), 0);
    EXPECT_FALSE(d->isRecording());
    EXPECT_EQ(d->endSave(2), -7);
    const QStringList files = savedFiles(".stream");
    ASSERT_EQ(files.size(), 1);
    TFObject* tf = TF_Create();
    ASSERT_NE(tf, nullptr);
    ASSERT_EQ(TF_Open(tf, (g_saveDir + "/" + files[0]).toUtf8().constData(), 2), 0);
    int frames = 0;
    uint32_t lastIndex = 0;
    for (int n = 0;; ++n) {
        TFFrame f{};
        // The first frame that cannot be read ends the loop. A stream damaged halfway would
        // therefore show as too low a count below.
        if (TF_ReadFrame(tf, n, &f) != 0) break;
        const uint32_t index = headWord(*f.head, camsim::temphead::kFrameIndex);
        // The simulator's samples follow from its configuration and the frame index, so the file
        // can be checked without keeping the live frames.
        const std::vector<uint16_t> want = camsim::TempStream::MakeSamples(camera->StreamConfig(), index);
        ASSERT_EQ(f.head->width, 160);
        ASSERT_EQ(std::memcmp(f.temps, want.data(), want.size() * 2), 0) << "frame " << n;
        if (n > 0) {
            // The recording may leave no gap: each index follows directly on the one before.
            EXPECT_EQ(index, lastIndex + 1) << "frame " << n;
        }
        lastIndex = index;
        ++frames;
    }
    TF_Close(tf);
    TF_Free(&tf);
    // Five seconds at 25 frames a second.
    EXPECT_GE(frames, 100);
    EXPECT_LE(frames, 150);
}

TEST_F(LiveDevice, SnapshotsDecodeAndOpenInPlayback) {
    CDevice* d = device();
    ASSERT_TRUE(waitFrames(3));
    ASSERT_EQ(d->saveImage(""), 0);
    std::vector<int16_t> shown(d->canvas()->frameTemps(), d->canvas()->frameTemps() + 160 * 120);
    // Two snapshots within one second would get the same name; the second must take a numbered one
    // instead of overwriting the first.
    ASSERT_EQ(d->saveImage(""), 0);  // same second or not: a new file
    const QStringList files = savedFiles(".jpg");
    ASSERT_EQ(files.size(), 2);
    const QString path = g_saveDir + "/" + files[0];
    QImage image;
    ASSERT_TRUE(image.load(path, "JPG"));
    EXPECT_EQ(image.size(), QSize(160, 120));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 38400 bytes of samples and 16684 around them make 55084. The block is counted from the end
    // of the file, since the length of the JPEG before it varies.
    const int64_t block = 160 * 120 * 2 + 16684;
    ASSERT_GT(bytes.size(), block);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xD8);
    // The block starts with its 4-byte length, so the mark stands at its offset 4.
    EXPECT_EQ(bytes.mid(bytes.size() - block + 4, 4), QByteArray("teMp"));

    PlaybackObject* pb = ThaloxPlayback_Create();
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(ThaloxPlayback_OpenFile(pb, path.toUtf8().constData(), 1), 0);
    ThaloxPlayback_CloseFile(pb);
    ThaloxPlayback_Free(&pb);
    TFObject* tf = TF_Create();
    ASSERT_EQ(TF_Open(tf, path.toUtf8().constData(), 1), 0);
    TFFrame f{};
    ASSERT_EQ(TF_ReadFrame(tf, 0, &f), 0);
    EXPECT_EQ(f.head->width, 160);
    EXPECT_EQ(f.head->height, 120);
    TF_Close(tf);
    TF_Free(&tf);
}

TEST_F(LiveDevice, ControlsReachTheCamerasJournal) {
    CDevice* d = device();
    // Functions 0 and 1 share code 2 and differ in the value. Numbers outside 0 to 3 are refused
    // with -8 and must leave nothing in the journal.
    struct Case {
        int func;
        int result;
        uint16_t code;
        uint8_t value;
    } cases[] = {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 32, 0}, {3, 0, 4, 0}, {4, -8, 0, 0}, {-1, -8, 0, 0}};
    std::vector<std::pair<uint16_t, uint8_t>> want;
    for (const Case& c : cases) {
        EXPECT_EQ(d->sendControl(c.func), c.result) << c.func;
        if (c.result == 0) want.emplace_back(c.code, c.value);
    }
    // sendControl() may return before the camera has noted the command, so the journal is awaited.
    ASSERT_TRUE(waitFor([&] { return camera->Controls().size() >= want.size(); }, 5000));
    // Each control is an exchange of its own; the camera may journal them in any order.
    auto got = camera->Controls();
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(LiveDevice, GearLevelWritesAndKeepsTheLevelOnFailure) {
    CDevice* d = device();
    QSignalSpy changed(d, &CDevice::gearLevelChanged);
    // The write is complete when the setter returns: device and camera are compared without
    // handling events in between.
    d->setGearLevel(5);
    EXPECT_EQ(d->gearLevel(), 5);
    EXPECT_EQ(camera->Cam().GearLevel(), 5u);
    EXPECT_EQ(changed.count(), 1);
    d->setGearLevel(5);  // unchanged: nothing sent
    EXPECT_EQ(changed.count(), 1);
    // The camera carries the command out but answers too briefly, which the device takes as a
    // failure. It keeps 5 and emits nothing, so from here on its level differs from the camera's
    // 7.
    camera->Cam().SetFault(56, camsim::Fault{camsim::FaultKind::ShortReply, 4});
    d->setGearLevel(7);
    EXPECT_EQ(d->gearLevel(), 5);
    EXPECT_EQ(camera->Cam().GearLevel(), 7u);  // the camera took it, the reply was bad
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LiveDevice, ImageSettingsAndPause) {
    CDevice* d = device();
    d->imageConfig()->setPaletteType(3);
    EXPECT_EQ(d->setImageConfig(), 0);
    EXPECT_EQ(d->pauseWork(true), 0);
    EXPECT_TRUE(d->isPaused());
    EXPECT_EQ(d->pauseWork(false), 0);
    EXPECT_FALSE(d->isPaused());
    // Frames must go on arriving after the pause has been lifted.
    ASSERT_TRUE(waitFrames(2));
}

TEST_F(LiveDevice, ExitStopsTheLiveDevice) {
    ASSERT_TRUE(waitFrames(2));
    EXPECT_TRUE(appInstance->stopLiveDevice(10000));
    EXPECT_FALSE(device()->isWorking());
    EXPECT_EQ(device()->pending(), 0);
    // No frame arrives once stopped.
    const uint64_t shown = device()->framesShown();
    // At 25 frames a second about seven would arrive in this time if the preview were still
    // running.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(device()->framesShown(), shown);
}

// Destruction handles no events (a call queued before it stays queued) and
// ends the camera session itself: live, with the start worker still running,
// and with the stop worker still running.
TEST(Device, DestructionEndsTheSessionWithoutHandlingEvents) {
    camsim::SimCameraSetup setup;
    setup.address = "127.0.0.23";
    setup.softwareId = "T256M-1.2";
    camsim::SimCamera camera(setup);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    CDeviceNode node;
    node.setDeviceIp(QStringLiteral("127.0.0.23"));
    for (const char* when : {"live", "starting", "stopping"}) {
        SCOPED_TRACE(when);
        // A device of its own instead of the application's, so that it can be deleted at a chosen
        // moment.
        auto* d = new CDevice;
        ASSERT_EQ(d->startWork(&node), 0);
        // In the "starting" round nothing is awaited, so the start worker is still under way when
        // the device is deleted.
        if (std::strcmp(when, "starting") != 0) {
            ASSERT_TRUE(waitFor([&] { return d->isWorking() && d->framesShown() > 2; }, 10000));
        }
        if (std::strcmp(when, "stopping") == 0) d->stopWork();
        bool handled = false;
        QObject context;
        // Queued just before the deletion. If the destructor ran an event loop, this call would be
        // carried out and set the flag.
        QMetaObject::invokeMethod(&context, [&] { handled = true; }, Qt::QueuedConnection);
        delete d;
        EXPECT_FALSE(handled) << "events were handled during destruction";
        // What the preview thread posted to the gone device is dropped.
        waitFor([] { return false; }, 200);
        // The call was valid and merely waiting, so the check before it did not pass for lack of
        // an event.
        EXPECT_TRUE(handled);
    }
}

// Replaces SetUp() without calling the base version, which would start a camera without the
// scripted fault. Starting and stopping are inherited.
class DropOut : public LiveDevice {
protected:
    void SetUp() override {
        clearSaveDir();
        camsim::SimCameraSetup setup;
        setup.address = "127.0.0.22";
        setup.cameraId = "TX-DROP";
        setup.softwareId = "T256M-1.2";
        setup.script.push_back({40, camsim::TempFault::ListenerDown, 2500});
        startCamera(setup);
    }
};

TEST_F(DropOut, LostStateThenLiveAgain) {
    CDevice* d = device();
    EXPECT_FALSE(d->gearEnable());
    EXPECT_EQ(d->gearLevel(), 0);
    // Frames shown when the lost state began and when it ended: a restored
    // connection (-18) may still carry nothing, so the first frame shown ends it.
    std::vector<std::pair<bool, uint64_t>> changes;
    QObject guard;
    // The lambda notes the frame counter at each change of state, so the two entries show how many
    // frames lay between loss and return.
    QObject::connect(d, &CDevice::isRecoveringChanged, &guard,
                     [&] { changes.emplace_back(d->isRecovering(), d->framesShown()); });
    ASSERT_TRUE(waitFor([&] { return d->isRecovering(); }, 10000)) << "no lost state";
    // A lost connection does not end the session: the device stays working while it recovers.
    EXPECT_TRUE(d->isWorking());
    const uint64_t shown = d->framesShown();
    // Five more frames show that the stream really runs again and did not just deliver a single
    // one.
    ASSERT_TRUE(waitFor([&] { return !d->isRecovering() && d->framesShown() > shown + 5; }, 15000))
        << "not live again";
    // Exactly one change each way; flickering between the states would add entries.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].first);
    EXPECT_FALSE(changes[1].first);
    // If the loss began with 38 frames shown, it must end at 39: the first new frame is counted
    // before the state changes back.
    EXPECT_EQ(changes[1].second, changes[0].second + 1) << "the lost state must end with the first frame shown";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before the first use of appInstance below.
    appSetup(&argc, argv);
    const QByteArray base = qgetenv("THALOX_DEVICE_TEST_DIR");
    // The environment variable names the base folder; without it the system's temporary folder
    // serves.
    g_saveDir = (base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base)) + "/save";
    QDir().mkpath(g_saveDir);
    appInstance->configManager()->config()->setSaveDir(g_saveDir);
    const int result = RUN_ALL_TESTS();
    // Objects given to deleteLater() wait for an event loop, and none runs any more. This deletes
    // them before the application is taken down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    appCleanup();
    // The tool leaves the engine to the process's end; the leak check at exit
    // should see only real leaks (as in the views test).
    delete appEngine;
    // Cleared so that nothing running later finds a pointer to the deleted engine.
    appEngine = nullptr;
    return result;
}
