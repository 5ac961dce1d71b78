// The configuration dialog, the config tab and the settings dialog driven
// through the real views against simulated cameras: two command ports on
// loopback addresses and, on a veth pair of this namespace, a discovery
// responder for the first. Any unexpected Qt warning fails the run.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Camera.h"
#include "CiSkip.h"
#include "CommandPort.h"
#include "DiscoveryResponder.h"
#include "Transfer.h"
#include "Wire.h"
#include "../../Device/DeviceSim.h"
#include "ViewsTestUtil.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"
#include "tool/Device/Settings/CameraNetworkInfo.h"
#include "tool/Device/Settings/FixInfo.h"
#include "tool/Device/Settings/GB28181Info.h"
#include "tool/Device/Settings/TvoutInfo.h"

namespace {

using devicetest::DeviceSim;

// Plausible values in the records whose pattern bytes no page could show as
// valid input (floats, an MTU); the bytes no group interprets stay.
void Plausible(DeviceSim& sim) {
    // Default-constructed settings objects supply the values. GB28181 is handled apart because its
    // data lies in transfer memory block 2, not in a numbered record.
    CFixInfo fix;
    CCameraNetworkInfo network;
    CTvoutInfo tvout;
    CGB28181Info gb;
    const std::pair<uint16_t, CDeviceConfigBase*> groups[] = {{23, &fix}, {11, &network}, {31, &tvout}};
    for (const auto& g : groups) {
        // The record is copied out, patched and put back whole, so toStruct gets a buffer of the
        // record's real length.
        std::vector<uint8_t> r = sim.camera.Record(g.first);
        g.second->toStruct(r.data(), static_cast<unsigned>(r.size()));
        sim.camera.SetRecord(g.first, r);
    }
    std::vector<uint8_t> block = sim.transfers.Memory(2);
    gb.toStruct(block.data(), static_cast<unsigned>(block.size()));
    sim.transfers.SetMemory(2, block);
}

// Both simulators live on main's stack. The pointers are null until main sets them, which it does
// before the tests run.
DeviceSim* simA = nullptr;  // 127.0.21.2, also announced by discovery as SIM21A
DeviceSim* simB = nullptr;  // 127.0.21.3, added by address only
camsim::DiscoveryResponder* responder = nullptr;
// True when camera A showed up in the device list by itself. Otherwise the test adds it by address
// and the IP configuration step is left out.
bool discoveryReady = false;

// Tells a machine that cannot make a veth pair, where discovery may be missing, from one where its
// absence is a failure.
bool vethReady = false;

// A step counts as done when the shell returns 0. A failed step is printed, and the caller decides
// whether it matters.
bool Run(const char* step) {
    if (system(step) == 0) return true;
    fprintf(stderr, "namespace step failed: %s\n", step);
    return false;
}

// Loopback up (needed) and a veth pair with broadcast for discovery and IP
// configuration (optional); this runs inside the namespace run_app_test.sh made.
bool PrepareNamespace() {
    // Without loopback the simulators' 127.0.21.x addresses cannot be used, so this failure skips
    // the whole program. The veth steps stop at the first one that fails and just leave vethReady
    // false.
    if (!Run("ip link set lo up")) return false;
    vethReady = Run("ip link add th21a type veth peer name th21b") && Run("ip addr add 10.21.0.1/24 brd + dev th21a") &&
                Run("ip addr add 10.21.0.2/24 brd + dev th21b") && Run("ip link set th21a up") &&
                Run("ip link set th21b up");
    return true;
}

// With open false the view is looked up but not opened, for a dialog that a button click has
// already brought up.
QObject* View(const char* name, bool open) {
    return ObjectOf(Call(MakeHelper(), open ? "openView" : "getView", QString::fromUtf8(name)));
}

// A user's edit of a row: text rows get the text typed and finished; check
// boxes and choices take the value as their own handlers pass it on.
void Edit(QObject* row, const QVariant& value) {
    // A failed assertion leaves this helper alone; the calling test goes on with its next step.
    ASSERT_NE(row, nullptr);
    QObject* box = row->findChild<QObject*>(QStringLiteral("xinput_box"));
    // Setting text from code does not emit editingFinished, so the signal is raised by hand to
    // make the row take the value. A bool goes to xcommit even if the row has a text box.
    if (box && value.typeId() != QMetaType::Bool) {
        box->setProperty("text", value.toString());
        QMetaObject::invokeMethod(box, "editingFinished");
    } else {
        QMetaObject::invokeMethod(row, "xcommit", Q_ARG(QVariant, value));
    }
}

CDeviceConfiger* Configer() {
    return appInstance->deviceManager()->deviceConfiger();
}

// The index is also used as the row of the device table, so the table and the node list must keep
// the same order. An address that is not listed gives -1.
int NodeIndex(const QString& ip) {
    const auto& nodes = appInstance->deviceManager()->nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->deviceIp() == ip) return i;
    }
    return -1;
}

CDeviceNode* Node(const QString& ip) {
    const int i = NodeIndex(ip);
    return i < 0 ? nullptr : appInstance->deviceManager()->nodes()[i];
}

// A record too short for the range gives an empty vector. The comparison with the expected bytes
// then fails instead of reading past the end.
std::vector<uint8_t> Bytes(const std::vector<uint8_t>& r, size_t offset, size_t n) {
    if (r.size() < offset + n) return {};
    return std::vector<uint8_t>(r.begin() + static_cast<std::ptrdiff_t>(offset),
                                r.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// qWaitFor keeps the event loop running, so QML, timers and queued calls go on while the condition
// is polled. It returns false when the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

// One edit on one dialog page, and the bytes the simulated camera must hold after Apply. The page
// object is found as "page_" plus the page name.
struct PageChange {
    const char* page;
    const char* row;
    QVariant value;
    uint16_t getType;  // 0: memory block 2
    size_t offset;
    std::vector<uint8_t> bytes;
};

// The type 0 stands for the memory block, which lets the GB28181 page share the loop with the
// pages kept in records.
std::vector<uint8_t> Stored(DeviceSim* sim, uint16_t getType) {
    return getType == 0 ? sim->transfers.Memory(2) : sim->camera.Record(getType);
}

void ConfigDialog(QQuickWindow* window) {
    QObject* tab = Child(window, "mainTab");
    QObject* configPage = Child(window, "configPage");
    QObject* table = Child(configPage, "deviceTable");
    ASSERT_TRUE(tab && configPage && table);
    tab->setProperty("xcurrentIndex", 1);
    const int row = NodeIndex(QStringLiteral("127.0.21.2"));
    ASSERT_GE(row, 0);
    // The configuration button works on the table's current row, so the row is chosen before the
    // click.
    table->setProperty("xcurrentRow", row);
    Click(Child(window, "btnDeviceConfig"));
    QObject* dialog = View("DeviceConfig", false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return dialog->property("opened").toBool(); }));
    // Opening the dialog logs in, and the pages below depend on that session. Each close further
    // down must end it.
    ASSERT_TRUE(Configer()->loggedIn());

    // Opening shows the login's basic record without a request.
    QObject* basicPage = Child(dialog, "page_CameraBasicInfo");
    EXPECT_EQ(Child(basicPage, "cameraId")->property("xvalue").toString(), QStringLiteral("SIM21A"));
    Screenshot(window, "dialog_CameraBasicInfo");

    // The expected bytes are little-endian. 1.5 as a float is 0x3FC00000, so 00 00 C0 3F; the MTU
    // 1400 is 0x0578, so 78 05; 36.5 is stored in tenths as 365 = 0x016D, so 6D 01; the port 5061
    // is 0x13C5 in four bytes, so C5 13 00 00. Text values include their closing zero, which
    // proves that a longer old value was ended.
    const PageChange changes[] = {
        {"CameraBasicInfo", "cameraName", QStringLiteral("gate-A"), 7, 32, {'g', 'a', 't', 'e', '-', 'A', 0}},
        {"FixInfo", "tempOffset", 1.5, 23, offsetof(FixInfoStruct, tempOffset), {0x00, 0x00, 0xC0, 0x3F}},
        {"CameraNetworkInfo", "mtu", 1400, 11, 26, {0x78, 0x05}},
        {"CameraTimeInfo", "timeZone", QStringLiteral("UTC"), 52, 64, {'U', 'T', 'C', 0}},
        {"TvoutInfo", "man_temp0", 36.5, 31, offsetof(TvoutInfoStruct, man_temp0), {0x6D, 0x01}},
        {"SerialPortInfo", "portAddr", 9, 37, 1, {9}},
        {"GpioInfo", "output1", 2, 42, 3, {2}},
        {"CameraOSDInfo", "loc_x", 77, 66, 2, {77, 0}},
        {"FFCInfo", "time_interval", 600, 15, 4, {0x58, 0x02}},
        {"DestripInfo", "s1_radius", 5, 124, 10, {5, 0}},
        {"DenoiseInfo", "gf_regular", 30, 128, 8, {30, 0}},
        {"CameraPluginInfo", "h5_enable", true, 48, 52, {1}},
        {"GB28181Info", "serverPort", 5061, 0, offsetof(GB28181InfoStruct, serverPort), {0xC5, 0x13, 0, 0}},
    };
    for (const PageChange& c : changes) {
        // Names the page in each failure message, since all pages share the same checks.
        SCOPED_TRACE(c.page);
        QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QString::fromUtf8(c.page)));
        QObject* page = Child(dialog, (std::string("page_") + c.page).c_str());
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->property("visible").toBool());
        Edit(Child(page, c.row), c.value);
        // The first page already has its picture from the opening.
        if (strcmp(c.page, "CameraBasicInfo") != 0) Screenshot(window, std::string("dialog_") + c.page);
        // A page taller than the dialog is shown scrolled to its end as well.
        if (QObject* flick = Child(dialog, "configScroll")->property("contentItem").value<QObject*>()) {
            const double hidden = flick->property("contentHeight").toDouble() - flick->property("height").toDouble();
            if (hidden > 0) {
                flick->setProperty("contentY", hidden);
                Screenshot(window, std::string("dialog_") + c.page + "_end");
                // The scroll area is shared by the pages, so it goes back to the top for the next
                // one.
                flick->setProperty("contentY", 0);
            }
        }
        simA->camera.ClearJournal();
        Click(Child(dialog, "btnApply"));
        // Just the edited field is compared, so a page may store its other fields without failing
        // here.
        EXPECT_TRUE(WaitFor([&] { return Bytes(Stored(simA, c.getType), c.offset, c.bytes.size()) == c.bytes; }))
            << "the camera holds the new value; notification: "
            << Child(window, "notifyPopup")->property("xmessage").toString().toStdString();
    }

    // An entry the row's validator refuses is not applied, and the dialog says so.
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("CameraNetworkInfo")));
    QObject* mtuBox = Child(Child(dialog, "mtu"), "xinput_box");
    // Unlike Edit, this does not raise editingFinished. The box holds text the row has not
    // accepted, and Apply has to notice that.
    mtuBox->setProperty("text", QStringLiteral("99999"));
    simA->camera.ClearJournal();
    Click(Child(dialog, "btnApply"));
    EXPECT_EQ(simA->Requests(13).size(), 0u);
    QObject* refused = Child(window, "notifyPopup");
    EXPECT_TRUE(WaitFor([&] { return refused->property("opened").toBool(); }));
    QMetaObject::invokeMethod(refused, "close");
    // The popup has to be gone before the test goes on, or a later wait for a notification could
    // be met by this one.
    EXPECT_TRUE(WaitFor([&] { return !refused->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("CameraBasicInfo")));

    // The Test page sends nothing when selected, and Apply does nothing there.
    simA->camera.ClearJournal();
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("TestInfo")));
    Click(Child(dialog, "btnApply"));
    Screenshot(window, "dialog_TestInfo");
    EXPECT_EQ(simA->camera.JournalCopy().size(), 0u);
    // "SetGpio" with only "Alarm" checked sends flags 31 and values 8.
    Edit(Child(dialog, "alarm"), true);
    Click(Child(dialog, "btnSetGpio"));
    // 31 has the five lowest bits set and 8 is bit 3 alone, so the four unchecked outputs are
    // flagged too and sent as 0.
    EXPECT_EQ(simA->camera.LastGpioOutput().flag, 31u);
    EXPECT_EQ(simA->camera.LastGpioOutput().value, 8u);

    // Calc: 180 below 184 does nothing; 200 over 184 shows three decimals.
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("FixInfo")));
    QObject* fixPage = Child(dialog, "page_FixInfo");
    fixPage->setProperty("calcTrans_bbTemp1", 180.0);
    Click(Child(fixPage, "calcTrans_calc"));
    EXPECT_EQ(fixPage->property("calcTrans_trans").toDouble(), 0.0);
    fixPage->setProperty("calcTrans_bbTemp1", 200.0);
    Click(Child(fixPage, "calcTrans_calc"));
    // The expected value comes from the same function the program has, with 25 as the third
    // argument. This checks that the page passes its inputs and shows the result, not the formula
    // itself.
    const double trans = FixTrans_CalcTrans(200, 184, 25);
    EXPECT_DOUBLE_EQ(fixPage->property("calcTrans_trans").toDouble(), trans);
    EXPECT_EQ(Child(fixPage, "calcTrans_result")->property("text").toString(), QString::number(trans, 'f', 3));

    // An edit left without Apply: switching pages restores the old value.
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("CameraTimeInfo")));
    QObject* timePage = Child(dialog, "page_CameraTimeInfo");
    // The row takes the new text, but nothing is applied. The "UTC" expected after the page change
    // is the value the loop above stored in the camera.
    Edit(Child(timePage, "timeZone"), QStringLiteral("Mars/Base"));
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("FixInfo")));
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("CameraTimeInfo")));
    EXPECT_EQ(Child(timePage, "timeZone")->property("xvalue").toString(), QStringLiteral("UTC"));

    // Cancel (the close button): nothing reaches the camera, and the configurator logs out.
    const std::vector<uint8_t> timeBefore = simA->camera.Record(52);
    Edit(Child(timePage, "timeZone"), QStringLiteral("Mars/Base"));
    Click(Child(dialog, "xpopup_close"));
    // The popup closes over some time, so its visible property is polled before the login state is
    // checked.
    EXPECT_TRUE(WaitFor([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_FALSE(Configer()->loggedIn());
    EXPECT_EQ(simA->camera.Record(52), timeBefore);

    // Escape closes too, and logs out as well.
    Click(Child(window, "btnDeviceConfig"));
    ASSERT_TRUE(WaitFor([&] { return dialog->property("opened").toBool(); }));
    EXPECT_TRUE(Configer()->loggedIn());
    // A key press needs the window to be active, otherwise Escape may not reach the dialog.
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 3000));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_FALSE(Configer()->loggedIn());

    // A group whose read failed is not sent, and the dialog says so.
    Click(Child(window, "btnDeviceConfig"));
    ASSERT_TRUE(WaitFor([&] { return dialog->property("opened").toBool(); }));
    // The fault is set after the dialog has opened, so the login succeeds and just the network
    // group's read gets a short reply.
    simA->camera.SetFault(11, camsim::Fault{camsim::FaultKind::ShortReply, 3});
    QMetaObject::invokeMethod(dialog, "setCurrentConfig", Q_ARG(QVariant, QStringLiteral("CameraNetworkInfo")));
    // The camera answers normally again before Apply. That no request of type 13 arrives is then
    // the dialog's own decision, not an effect of the fault. This relies on the read being over
    // when setCurrentConfig returns.
    simA->camera.ClearFaults();
    simA->camera.ClearJournal();
    Click(Child(dialog, "btnApply"));
    EXPECT_EQ(simA->Requests(13).size(), 0u);
    QObject* notify = Child(window, "notifyPopup");
    EXPECT_TRUE(WaitFor([&] { return notify->property("opened").toBool(); }));
    QMetaObject::invokeMethod(notify, "close");
    // The unread group does not keep the dialog open: this button closes it and logs out all the
    // same.
    Click(Child(dialog, "btnApplyAndClose"));
    EXPECT_TRUE(WaitFor([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_FALSE(Configer()->loggedIn());
    QMetaObject::invokeMethod(notify, "close");
    // This is tidying up for the next part, so the result of the wait is ignored.
    WaitFor([&] { return !notify->property("visible").toBool(); }, 2000);
}

void ConfigTab(QQuickWindow* window, const QString& saveDir) {
    QObject* configPage = Child(window, "configPage");
    QObject* table = Child(configPage, "deviceTable");
    const int rowA = NodeIndex(QStringLiteral("127.0.21.2"));
    const int rowB = NodeIndex(QStringLiteral("127.0.21.3"));
    ASSERT_GE(rowA, 0);
    ASSERT_GE(rowB, 0);
    // The node pointers are kept for the whole function, so neither camera may leave the list
    // while it runs.
    CDeviceNode* nodeA = Node(QStringLiteral("127.0.21.2"));
    CDeviceNode* nodeB = Node(QStringLiteral("127.0.21.3"));

    // Firmware upload to the current camera, byte-exact.
    std::vector<uint8_t> image(200000);
    // i * 13 alone would repeat every 256 bytes. Adding i >> 8 shifts each block by one, so byte 0
    // is 0 and byte 256 is 1, and lost or swapped blocks show up in the comparison.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    const QString fw = saveDir + "/DEDUZ_V2.bin";
    {
        // The inner scope closes the file, which writes out its buffer before the upload reads it.
        QFile f(fw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    }
    configPage->setProperty("m_filename", fw);
    table->setProperty("xcurrentRow", rowA);
    simA->camera.ClearJournal();
    // The last operation's status goes when the next one starts.
    nodeA->setEdit_info(QStringLiteral("an earlier status"));
    Click(Child(configPage, "btnUploadBin"));
    // The old status is cleared within the click itself. Without this check, a left-over "done"
    // could pass for the result of the new upload.
    EXPECT_EQ(nodeA->edit_info(), QString());
    EXPECT_TRUE(WaitFor([&] { return nodeA->edit_info() == Say("上传 .bin：成功", "Upload .bin: done"); }))
        << nodeA->edit_info().toStdString();
    std::vector<uint8_t> got;
    EXPECT_TRUE(WaitFor([&] { return simA->transfers.UploadedFile(0, &got); }));
    EXPECT_TRUE(got == image) << "byte-exact upload";

    // A camera that refuses shows the code.
    camsim::TransferKnobs refuse;
    // The camera answers with status -1, while the program reports its own code -2 together with
    // the file's path.
    refuse.status = -1;
    simA->transfers.SetKnobs(refuse);
    Click(Child(configPage, "btnUploadBin"));
    const QString refused = Say("上传 .bin：失败 -2（不支持的值或相机拒绝）：", "Upload .bin: failed -2 (unsupported value or refused by the camera): ") + fw;
    EXPECT_TRUE(WaitFor([&] { return nodeA->edit_info() == refused; })) << nodeA->edit_info().toStdString();
    Screenshot(window, "config_tab_status_failed");
    // Default knobs again, since the multi upload below needs this camera to accept files.
    simA->transfers.SetKnobs(camsim::TransferKnobs());

    // An upper-case suffix is refused before any login.
    configPage->setProperty("m_filename", saveDir + "/DEDUZ_V2.BIN");
    // Starting from an empty status, an empty status after the click shows that no transfer was
    // begun; the message comes as a notification instead.
    nodeA->setEdit_info(QString());
    Click(Child(configPage, "btnUploadBin"));
    EXPECT_EQ(nodeA->edit_info(), QString());
    QObject* notify = Child(window, "notifyPopup");
    EXPECT_TRUE(WaitFor([&] { return notify->property("opened").toBool(); }));
    QMetaObject::invokeMethod(notify, "close");

    // Log download of the camera added by address: its id comes from the login.
    simB->transfers.SetFile(3, {'b', 'o', 'o', 't', '\n'});
    table->setProperty("xcurrentRow", rowB);
    Click(Child(configPage, "btnDownloadLog"));
    EXPECT_TRUE(WaitFor([&] { return nodeB->edit_info() == Say("下载 .log：成功", "Download .log: done"); }))
        << nodeB->edit_info().toStdString();
    Screenshot(window, "config_tab_status_done");
    // The name is the camera's id, a dash and its address. Were it built before the login, the id
    // would be missing, which the check for the name starting with a dash rules out.
    const QString logPath = saveDir + "/SIM21B-127.0.21.3.log";
    EXPECT_TRUE(QFileInfo::exists(logPath)) << logPath.toStdString();
    EXPECT_FALSE(QFileInfo::exists(saveDir + "/-127.0.21.3.log"));

    // Both cameras marked: the multi upload and the multi time set reach each.
    nodeA->setEdit_select(true);
    nodeB->setEdit_select(true);
    // The marks were set on the nodes directly, not through the table's check boxes, so the table
    // is told to count them again.
    QMetaObject::invokeMethod(table, "xcountSelected");
    EXPECT_EQ(table->property("xselectRows").toInt(), 2);
    configPage->setProperty("m_filename", fw);
    simA->camera.ClearJournal();
    simB->camera.ClearJournal();
    Click(Child(configPage, "btnUploadMultiBin"));
    const QString both = Say("批量上传 .bin：成功", "Upload to marked .bin: done");
    EXPECT_TRUE(WaitFor([&] { return nodeA->edit_info() == both && nodeB->edit_info() == both; }))
        << nodeA->edit_info().toStdString() << " / " << nodeB->edit_info().toStdString();
    // The journals were cleared just before, so exactly one request of type 35 per camera means
    // that neither was left out or served twice.
    EXPECT_TRUE(WaitFor([&] { return simB->Requests(35).size() == 1 && simA->Requests(35).size() == 1; }));
    Click(Child(configPage, "btnSetTimeMulti"));
    // There is no wait here, so the time must have been sent to both cameras by the time the click
    // returns.
    EXPECT_FALSE(simA->camera.LastControlX(1).empty());
    EXPECT_FALSE(simB->camera.LastControlX(1).empty());

    // A slow download runs off the GUI thread: a busy indicator shows while it
    // runs, the window answers within 100 ms throughout (a timer on the GUI
    // thread), and the status says how it ended.
    {
        // 300 bytes at 10 ms each take about 3 seconds, long enough for a blocked GUI thread to
        // show.
        const std::vector<uint8_t> slow(300, 'x');
        simB->transfers.SetFile(3, slow);
        camsim::TransferKnobs trickle;
        trickle.trickleMs = 10;  // 300 bytes, one every 10 ms
        simB->transfers.SetKnobs(trickle);
        Thalox_SetTimeout(0, 0, 8000);  // the download's deadline grows with the receive time-out
        table->setProperty("xcurrentRow", rowB);
        QObject* row = Child(configPage, "transferText");
        Click(Child(configPage, "btnDownloadLog"));
        // Busy state, indicator and cleared status are checked before any wait, so they must be
        // set within the click.
        EXPECT_TRUE(Configer()->transferBusy());
        EXPECT_TRUE(row->property("visible").toBool());
        EXPECT_TRUE(Child(configPage, "transferBusy")->property("running").toBool());
        EXPECT_EQ(nodeB->edit_info(), QString());
        WaitForFrame(window);
        Screenshot(window, "config_tab_transfer");
        QElapsedTimer clock;
        // worst is the longest gap between two ticks and worstAt the time it ended, both in
        // milliseconds on the shared clock.
        qint64 last = 0, worst = 0, worstAt = 0, bytes = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // Ticks due every 10 ms come late when the GUI thread is held up, so the gap measures
            // how long it did not answer.
            if (now - last > worst) {
                worst = now - last;
                worstAt = now;
            }
            last = now;
            bytes = std::max(bytes, Configer()->transferBytes());
        });
        // A plain thread ticking beside the GUI thread tells a busy machine
        // from a blocked GUI thread: a pause both saw is the scheduler's.
        std::mutex controlLock;
        // Filled by the control thread and read after it has been joined, so the loop that reads
        // it takes no lock.
        std::vector<qint64> controlTicks;
        std::atomic<bool> controlRun{true};
        // The clock starts after the screenshot, so the time spent on the picture is not counted
        // as a pause.
        clock.start();
        std::thread control([&] {
            while (controlRun) {
                {
                    std::lock_guard<std::mutex> hold(controlLock);
                    controlTicks.push_back(clock.elapsed());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        tick.start();
        // The wait runs the GUI event loop, which is what lets the timer tick during the download.
        const bool ended = WaitFor([&] { return !Configer()->transferBusy(); }, 30000);
        tick.stop();
        controlRun = false;
        // The thread uses locals of this block by reference, so it has to end before they are read
        // or go out of scope.
        control.join();
        const qint64 measured = clock.elapsed();
        // The control thread's longest pause within the GUI thread's worst one.
        qint64 starved = 0;
        for (size_t i = 1; i < controlTicks.size(); ++i) {
            // Picks control gaps that overlap the worst GUI gap. If that gap lasted 180 ms and
            // ended at 1500, the window is 1320 to 1500; control ticks at 1310 and 1460 overlap it
            // and give starved = 150. The limit becomes 250 ms and the run passes, whereas a
            // control thread that kept ticking would leave it near 110.
            if (controlTicks[i] > worstAt - worst && controlTicks[i - 1] < worstAt)
                starved = std::max(starved, controlTicks[i] - controlTicks[i - 1]);
        }
        EXPECT_TRUE(ended);
        // A download that ended at once would make the pause check pass without proving anything.
        EXPECT_GT(measured, 1000) << "the download ended too early to tell";
        EXPECT_LE(worst, 100 + starved) << "the GUI thread did not answer for " << worst << " ms, until " << worstAt
                                        << " ms of " << measured << " (a thread beside it paused " << starved << " ms)";
        printf("slow download: %lld ms measured, longest GUI pause %lld ms, %lld bytes seen on disk\n",
               static_cast<long long>(measured), static_cast<long long>(worst), static_cast<long long>(bytes));
        EXPECT_TRUE(WaitFor([&] { return nodeB->edit_info() == Say("下载 .log：成功", "Download .log: done"); }))
            << nodeB->edit_info().toStdString();
        EXPECT_FALSE(row->property("visible").toBool());
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // This is the same path as the first download, so the new content must replace the old log
        // and not be added to it.
        EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(slow.data()), static_cast<int>(slow.size())));
        simB->transfers.SetKnobs(camsim::TransferKnobs());
        // The longer time-out was for the slow download alone; the steps after it run with 2000.
        Thalox_SetTimeout(0, 0, 2000);
    }

    // Restart of the current camera after confirmation.
    table->setProperty("xcurrentRow", rowB);
    Click(Child(configPage, "btnRestartDevice"));
    QObject* confirm = Child(window, "confirmPopup");
    EXPECT_TRUE(WaitFor([&] { return confirm->property("opened").toBool(); }));
    // Cleared once the popup is open, so the single request of type 6 counted below comes from the
    // confirmation.
    simB->camera.ClearJournal();
    Click(Child(confirm, "confirmOk"));
    EXPECT_TRUE(WaitFor([&] { return simB->Requests(6).size() == 1; }));
    EXPECT_FALSE(Configer()->loggedIn());

    // The camera clock.
    QObject* tab = Child(configPage, "configTab");
    tab->setProperty("xcurrentIndex", 1);
    table->setProperty("xcurrentRow", rowA);
    Click(Child(configPage, "btnGetTime"));
    // The closing Z marks the time as UTC.
    EXPECT_TRUE(configPage->property("m_deviceTimeString").toString().endsWith(QLatin1Char('Z')));

    // IP configuration through the discovery channel (the discovered camera has its id).
    if (discoveryReady && !nodeA->deviceId().isEmpty()) {
        QObject* simple = Child(configPage, "page_CameraNetworkInfoSimple");
        // The static address is switched on before it is filled in, and the button must be enabled
        // by the time both are set.
        Edit(Child(simple, "useStaticIp"), true);
        Edit(Child(simple, "staticIp"), QStringLiteral("10.21.0.77"));
        QObject* set = Child(configPage, "btnConfigIp");
        EXPECT_TRUE(set->property("enabled").toBool());
        Click(set);
        EXPECT_EQ(nodeA->edit_info(), Say("网络设置：成功", "Network Set: done"));
        const camsim::DiscoveryCamera cam = responder->Camera();
        EXPECT_EQ(camsim::Get32(cam.network.data() + camsim::network_off::staticIp), 0x0A15004Du);
        EXPECT_EQ(cam.network[camsim::network_off::useStaticIp], 1);
    } else if (vethReady) {
        // With a working veth pair the camera should have been found, so this is a failure.
        // Without one the step is just reported as skipped.
        ADD_FAILURE() << "discovery did not list the camera; IP configuration not shown";
    } else {
        printf("IP configuration skipped: no veth pair in this namespace\n");
    }
    Screenshot(window, "config_tab_network");
    // Back to the first tab, so that the last picture shows the page as it first appears.
    tab->setProperty("xcurrentIndex", 0);
    Screenshot(window, "config_tab");
}

void SettingsDialog(QQuickWindow* window) {
    const QString file = QCoreApplication::applicationDirPath() + "/Ovaris-Config/AppConfig.bin";
    CAppConfig* config = appInstance->configManager()->config();
    // The starting value is the reference for the whole function: cancel must keep it, and save
    // must raise it by 100.
    const int fifo = config->chartFifoSize();
    // The file is absent, or holds the language the run was started with.
    auto contents = [&file] {
        QFile f(file);
        // A file that cannot be opened gives an empty array, so the comparison also works when
        // there is no file yet.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Both existence and content are noted before the dialog opens, because cancel must neither
    // create the file nor change it.
    const bool existed = QFileInfo::exists(file);
    const QByteArray before = contents();

    // Cancel: nothing saved, and the next opening shows the old value.
    QObject* view = View("Basic/AppConfig", true);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->property("opened").toBool(); }));
    // The language row says when a change takes effect.
    EXPECT_EQ(Child(view, "languageNote")->property("text").toString(),
              Say("语言在下次启动时生效。", "The language changes at the next start."));
    Screenshot(window, "settings");
    Edit(Child(view, "chartFifoSize"), fifo + 100);
    Click(Child(view, "btnCancel"));
    EXPECT_TRUE(WaitFor([&] { return !view->property("visible").toBool(); }));
    EXPECT_EQ(config->chartFifoSize(), fifo);
    EXPECT_EQ(QFileInfo::exists(file), existed);
    EXPECT_EQ(contents(), before);
    // The returned object is not needed: the test relies on the view being the same object each
    // time it opens.
    View("Basic/AppConfig", true);
    ASSERT_TRUE(WaitFor([&] { return view->property("opened").toBool(); }));
    // The edit dropped by cancel must not come back from the row's own state.
    EXPECT_EQ(Child(view, "chartFifoSize")->property("xvalue").toInt(), fifo);

    // A change is saved.
    Edit(Child(view, "chartFifoSize"), fifo + 100);
    Click(Child(view, "btnSave"));
    EXPECT_TRUE(WaitFor([&] { return !view->property("visible").toBool(); }));
    EXPECT_EQ(config->chartFifoSize(), fifo + 100);
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    f.close();
    // Content and time are taken after the save, as the reference for the save without a change.
    const QDateTime mtime = QFileInfo(file).lastModified();

    // Save without a change leaves the file as it was, its time included.
    QTest::qWait(1100);
    // More than a second has passed since the save, so a rewrite would show even where file times
    // are kept in whole seconds.
    View("Basic/AppConfig", true);
    ASSERT_TRUE(WaitFor([&] { return view->property("opened").toBool(); }));
    Click(Child(view, "btnSave"));
    EXPECT_TRUE(WaitFor([&] { return !view->property("visible").toBool(); }));
    EXPECT_EQ(QFileInfo(file).lastModified(), mtime);
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), saved);
}

// One test runs all three parts in a single main window. They are ordered, since they share the
// cameras, the device list and the login state.
TEST(ConfigViews, DialogTabAndSettings) {
    const int result = RunInMainWindow([](QQuickWindow* window) {
        EXPECT_TRUE(WaitForFrame(window));
        // The main window discovers at start; the responder announces SIM21A at 127.0.21.2.
        discoveryReady = WaitFor([] { return NodeIndex(QStringLiteral("127.0.21.2")) >= 0; }, 15000);
        // The dialog and tab checks need camera A in the list even when discovery did not find it.
        if (!discoveryReady) appInstance->deviceManager()->node_create(QStringLiteral("127.0.21.2"));
        appInstance->deviceManager()->node_create(QStringLiteral("127.0.21.3"));
        // A failed assertion leaves just this lambda, so the window is still closed down and a
        // result returned.
        ASSERT_GE(NodeIndex(QStringLiteral("127.0.21.3")), 0);
        const QString saveDir = appInstance->configManager()->config()->saveDir();
        ConfigDialog(window);
        ConfigTab(window, saveDir);
        SettingsDialog(window);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Comes before the simulators because they listen on loopback addresses, which need the
    // interface up.
    if (!PrepareNamespace()) {
        fprintf(stderr, "skipped: the namespace could not be prepared\n");
        return testutil::SkippedExitCode();
    }
    const std::string software = camsim::CameraConfig().softwareId;
    DeviceSim a("127.0.21.2", software, "SIM21A");
    DeviceSim b("127.0.21.3", software, "SIM21B");
    // Without both cameras no check makes sense, so this is an error and not a skip.
    if (!a.started || !b.started) {
        fprintf(stderr, "the simulated cameras could not listen\n");
        return 1;
    }
    // The records are made plausible before the program starts, so its first read already gets
    // valid values.
    Plausible(a);
    Plausible(b);
    simA = &a;
    simB = &b;
    camsim::DiscoveryResponder discovery(camsim::MakeDiscoveryCamera("SIM21A", 0x7F001502u));
    camsim::DiscoveryResponder::Options options;
    options.listenIp = 0xFFFFFFFFu;  // limited broadcasts only: the SDK binds its senders to 10.21.0.x:55501
    options.sendFromIp = 0x0A150002u;
    options.answerIp = 0x0A150001u;
    // A failed start is just printed here; the test then finds no announced camera and decides by
    // vethReady whether that counts as a failure.
    if (discovery.Start(options) != 0) fprintf(stderr, "discovery responder not started\n");
    responder = &discovery;

    StartViewsProgram(argv[0], "tool_views_config");
    const int result = EndViewsProgram(RUN_ALL_TESTS());
    // The responder stops after the program has ended and while both simulators still exist.
    discovery.Stop();
    return result;
}
