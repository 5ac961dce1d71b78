// The calibration editor views over the real application graph, against a
// simulated camera on loopback: tables read, edited and written back, local
// files, refused downloads, and bad-pixel lists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "ThaloxSDK.h"
#include "Transfer.h"
#include "ViewsTestUtil.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"
#include "tool/Device/Live/DeviceManager.h"

namespace {

// A simulated camera on the default command port of a loopback address.
struct EditorCamera {
    // A constructor can't use ASSERT macros, which return from the function, so the result of
    // Start is kept in started and the test checks it before going on.
    EditorCamera(const std::string& address, const std::string& softwareId)
        : camera(Config(softwareId)), port(camera), transfers(camera) {
        // Transfers are attached before the port starts, so no client can connect while block
        // reads and writes are still unhandled.
        transfers.Attach(port);
        camsim::CommandPortOptions options;
        options.address = address;
        started = port.Start(options);
    }
    // Members are destroyed in reverse order, transfers first. Stopping the port here keeps it
    // from serving a client with an object that is already gone.
    ~EditorCamera() { port.Stop(); }
    // Static because it runs in the initializer list, before any member exists.
    static camsim::CameraConfig Config(const std::string& softwareId) {
        camsim::CameraConfig config;
        config.cameraId = "EDIT-1";
        config.softwareId = softwareId;
        return config;
    }
    // The block as the camera holds it once an upload has been stored.
    std::vector<uint8_t> StoredBlock(int memType, const std::vector<uint8_t>& before) {
        // Waits for a change from before, up to 3 seconds, so the upload must alter at least one
        // byte. On a timeout the failure is recorded and the old block is returned, and the caller
        // carries on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return transfers.Memory(memType) != before; }, 3000));
        return transfers.Memory(memType);
    }
    // The order of these members matters: port and transfers are both built from camera, so it has
    // to come first.
    camsim::Camera camera;
    camsim::CommandPort port;
    camsim::Transfers transfers;
    bool started = false;
};

// The first shown item named name in root's visual tree (list delegates included).
QQuickItem* ShownItem(QQuickItem* root, const QString& name) {
    // A hidden item ends the search for its whole subtree, so a name that exists only under a
    // hidden parent gives null.
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName() == name) return root;
    // Goes by visual children, depth first. List delegates hang there and may have no QObject
    // parent under root, so findChild could miss them.
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = ShownItem(child, name)) return found;
    }
    return nullptr;
}

// Takes either an item or a popup. A popup is not a QQuickItem, so the cast fails and its content
// item becomes the root of the search. The root itself must not be null.
QObject* Shown(QObject* root, const char* name) {
    auto* item = qobject_cast<QQuickItem*>(root);
    if (!item) item = root->property("contentItem").value<QQuickItem*>();  // a popup
    return ShownItem(item, QString::fromUtf8(name));
}

// Emits the button's signal directly, with no mouse event, so position and enabled state play no
// part. A missing button ends only this helper; the calling test continues with a failure
// recorded.
void ClickShown(QObject* root, const char* name) {
    QObject* button = Shown(root, name);
    ASSERT_NE(button, nullptr) << name;
    QMetaObject::invokeMethod(button, "clicked");
}

// Types text into a table cell's box and finishes the edit.
void TypeInto(QObject* box, const QString& text) {
    // Setting the property does not finish an edit by itself, so the signal that does is sent
    // afterwards.
    box->setProperty("text", text);
    QMetaObject::invokeMethod(box, "editingFinished");
}

// The window a cached view was first created in.
QQuickWindow* ViewWindow(QObject* view) {
    auto* item = view->property("contentItem").value<QQuickItem*>();
    return item ? item->window() : nullptr;
}

// Gives an empty string when the popup is missing, so a comparison with the expected message fails
// instead of crashing.
QString NotifiedText(QQuickWindow* window) {
    QObject* notify = window->findChild<QObject*>("notifyPopup");
    return notify ? notify->property("xmessage").toString() : QString();
}

// Copies the smaller of the two sizes over a zeroed record: a short block leaves the tail zero and
// a long one is cut. Record must be a plain struct that can be filled bytewise.
template <class Record>
Record AsRecord(const std::vector<uint8_t>& bytes) {
    Record r;
    memset(&r, 0, sizeof r);
    memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

// One camera and one device manager serve four views in turn, and each view is closed before the
// next opens. State set on the camera for one part therefore has to be undone before the next.
TEST(EditorViews, CustomPointsWeiJuFixDistAndBadPixels) {
    EditorCamera cam("127.0.0.91", "XK-2");
    ASSERT_TRUE(cam.started);
    // Tables as a camera would hold them.
    CustFileStruct custTable;
    // The record is later copied out whole, padding included, so it starts from zero.
    memset(&custTable, 0, sizeof custTable);
    custTable.timestamp = 134100000000000000ULL;
    snprintf(custTable.note, sizeof custTable.note, "blackbody run 3");
    custTable.itemCount = 5;
    for (int i = 0; i < 16; ++i) {
        // Runs from 20.0 for the first point to 245.0 for the last. All 16 are filled although
        // itemCount is 5.
        custTable.items[i].blackbody = 20.0f + 15.0f * static_cast<float>(i);
        custTable.items[i].temp = custTable.items[i].blackbody + 0.4f;
    }
    FixDistFileStruct distTable;
    memset(&distTable, 0, sizeof distTable);
    distTable.distCount = 3;
    // Differs from the 3 chosen in the view later, so that check cannot pass on the loaded value.
    distTable.bbCount = 6;
    for (int d = 0; d < 5; ++d) {
        distTable.dist[d] = 5 * (d + 1);
        for (int i = 0; i < 10; ++i) {
            distTable.table[d][i].blackbody = 30.0f + 10.0f * static_cast<float>(i);
            // The offset grows with the distance index: 0 for the first, 2.0 degrees below the
            // blackbody for the fifth.
            distTable.table[d][i].temp = distTable.table[d][i].blackbody - 0.5f * static_cast<float>(d);
        }
    }
    WeiJuFileStruct lensTable;
    memset(&lensTable, 0, sizeof lensTable);
    lensTable.magic = WEIJU_FILE_MAGIC;
    // Starts at 2 so that the later switch to mode 3 is a real change.
    lensTable.cali_mode = 2;
    lensTable.len1_env_count = 2;
    lensTable.len1_bb_count = 4;
    lensTable.len2_bb_count = 3;
    for (int t = 0; t < 4; ++t) {
        lensTable.len1_shell[t] = 10.0f * static_cast<float>(t + 1);
        for (int i = 0; i < 16; ++i) {
            lensTable.len1_table[t][i].blackbody = 25.0f * static_cast<float>(i + 1);
            lensTable.len1_table[t][i].temp = lensTable.len1_table[t][i].blackbody + 0.2f * static_cast<float>(t);
        }
    }
    for (int i = 0; i < 16; ++i) {
        lensTable.len2_table[i].blackbody = 25.0f * static_cast<float>(i + 1);
        lensTable.len2_table[i].temp = lensTable.len2_table[i].blackbody - 0.3f;
    }
    // Copies the object's raw memory, so each block is exactly as long as its struct.
    const auto bytesOf = [](const auto& record) {
        const auto* p = reinterpret_cast<const uint8_t*>(&record);
        return std::vector<uint8_t>(p, p + sizeof record);
    };
    // The blocks must be in place before the editors are initialised from the camera. Blocks 3 and
    // 4 start out the same.
    cam.transfers.SetMemory(3, bytesOf(custTable));
    cam.transfers.SetMemory(4, bytesOf(custTable));
    cam.transfers.SetMemory(5, bytesOf(lensTable));
    cam.transfers.SetMemory(7, bytesOf(distTable));
    {
        QQuickWindow* window = MainWindow();
        ASSERT_NE(window, nullptr);
        QObject* helper = MakeHelper();
        ASSERT_NE(helper, nullptr);
        CDeviceManager* manager = appInstance->deviceManager();

        // Custom points: a two-table camera shows Switch; an edited point reaches block 3;
        // text that is not a number is dropped.
        ASSERT_EQ(manager->custEditor()->init("127.0.0.91"), 0);
        QObject* cust = ObjectOf(Call(helper, "openView", "DeviceCust"));
        ASSERT_NE(cust, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cust->property("opened").toBool(); }, 3000));
        EXPECT_FALSE(cust->property("cfg_tempRangeSingle").toBool());
        QObject* file1 = cust->findChild<QObject*>("custFile1");
        ASSERT_NE(file1, nullptr);
        // Cells are found through the visual tree, so a frame is awaited first to let the list
        // create its delegates.
        WaitForFrame(ViewWindow(cust));
        // The search returns the first match, taken as row 0; the edits below are checked against
        // item(0).
        QObject* box = Shown(file1, "cell_blackbody");
        ASSERT_NE(box, nullptr);
        const float shown = manager->custEditor()->cust()->item(0)->blackbody();
        TypeInto(box, QStringLiteral("abc"));
        EXPECT_EQ(manager->custEditor()->cust()->item(0)->blackbody(), shown);
        EXPECT_EQ(box->property("text").toString(), QString::number(shown, 'f', 1));
        TypeInto(box, QStringLiteral("37.5"));
        // 37.5 has an exact binary form, so the floats can be compared for equality here and again
        // after the upload.
        EXPECT_EQ(manager->custEditor()->cust()->item(0)->blackbody(), 37.5f);
        // Taken before the click: a copy made later might already hold the upload, and the wait
        // for a change would time out.
        const std::vector<uint8_t> before = cam.transfers.Memory(3);
        ClickShown(file1, "Cust2_set");
        const CustFileStruct sent = AsRecord<CustFileStruct>(cam.StoredBlock(3, before));
        EXPECT_EQ(sent.items[0].blackbody, 37.5f);
        EXPECT_EQ(NotifiedText(window), Say("设置：成功", "Write: done"));
        Screenshot(ViewWindow(cust), "view_DeviceCust_camera");
        // A refused Get reports the failure and leaves the rows as they were.
        camsim::TransferKnobs refuse;
        // The camera's -1 reaches the user as -2 in the message below.
        refuse.status = -1;
        cam.transfers.SetKnobs(refuse);
        ClickShown(file1, "Cust2_get");
        EXPECT_EQ(NotifiedText(window),
                  Say("读取：失败 -2（不支持的值或相机拒绝）", "Read: failed -2 (unsupported value or refused by the camera)"));
        EXPECT_EQ(box->property("text").toString(), QStringLiteral("37.5"));
        // Without this reset the later parts would meet refused transfers too.
        cam.transfers.SetKnobs(camsim::TransferKnobs());
        Call(helper, "closeView", "DeviceCust");

        // WeiJu: mode 3 shows the lens-2 list; Save and Load the local file.
        ASSERT_EQ(manager->weijuEditor()->init("127.0.0.91"), 0);
        QObject* weiju = ObjectOf(Call(helper, "openView", "DeviceWeiJu"));
        ASSERT_NE(weiju, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return weiju->property("opened").toBool(); }, 3000));
        QObject* mode = weiju->findChild<QObject*>("WeiJu2_cali_mode");
        QQuickItem* len1 = weiju->findChild<QQuickItem*>("WeiJu2_len1");
        QQuickItem* len2 = weiju->findChild<QQuickItem*>("WeiJu2_len2");
        ASSERT_TRUE(mode && len1 && len2);
        // Functions written in QML take untyped parameters, hence the QVariant wrapping.
        QMetaObject::invokeMethod(mode, "init", Q_ARG(QVariant, 3));
        EXPECT_FALSE(len1->isVisible());
        EXPECT_TRUE(len2->isVisible());
        EXPECT_NE(manager->weijuEditor()->file()->cali_mode(), 3);  // written only by Set or Save
        ClickShown(weiju, "table_save");
        EXPECT_EQ(manager->weijuEditor()->file()->cali_mode(), 3);
        const QString local = manager->weijuEditor()->localFile();
        EXPECT_TRUE(QFile::exists(local)) << local.toStdString();
        // Moves the row off 3, so the 3 seen after Load can only have come from the file.
        QMetaObject::invokeMethod(mode, "init", Q_ARG(QVariant, 2));
        ClickShown(weiju, "table_load");
        EXPECT_EQ(mode->property("xvalue").toInt(), 3);
        Screenshot(ViewWindow(weiju), "view_DeviceWeiJu_camera");
        Call(helper, "closeView", "DeviceWeiJu");

        // FixDist: a bb count of 3 disables rows 4 to 10.
        ASSERT_EQ(manager->fixdistEditor()->init("127.0.0.91"), 0);
        QObject* fixdist = ObjectOf(Call(helper, "openView", "DeviceFixDist"));
        ASSERT_NE(fixdist, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixdist->property("opened").toBool(); }, 3000));
        QMetaObject::invokeMethod(fixdist->findChild<QObject*>("FixDist_bbCount"), "init", Q_ARG(QVariant, 3));
        EXPECT_EQ(fixdist->property("cfg_bbCount").toInt(), 3);
        QObject* list = fixdist->findChild<QObject*>("FixDist_list");
        ASSERT_NE(list, nullptr);
        WaitForFrame(ViewWindow(fixdist));
        int rows = 0;
        int enabledRows = 0;
        // A std::function because the lambda calls itself for the children.
        std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
            // A missing property converts to 0, which would pass as a row, so validity is tested
            // first.
            if (item->property("xrow").isValid() && item->property("xrow").toInt() >= 0) {
                ++rows;
                if (item->isEnabled()) ++enabledRows;
            }
            for (QQuickItem* child : item->childItems()) count(child);
        };
        count(qobject_cast<QQuickItem*>(list));
        EXPECT_EQ(rows, 10);
        EXPECT_EQ(enabledRows, 3);
        Screenshot(ViewWindow(fixdist), "view_DeviceFixDist_camera");
        Call(helper, "closeView", "DeviceFixDist");

        // Bad pixels: a repeated point is not added; save, a crafted file refused with its code.
        QObject* com = ObjectOf(Call(helper, "openView", "DeviceCom"));
        ASSERT_NE(com, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return com->property("opened").toBool(); }, 3000));
        // Sets both coordinates to 7, so the two adds below offer the same point (7, 7).
        for (const char* row : {"DeviceCom_x", "DeviceCom_y"}) {
            QMetaObject::invokeMethod(com->findChild<QObject*>(row), "init", Q_ARG(QVariant, 7));
        }
        ClickShown(com, "DeviceCom_add");
        ClickShown(com, "DeviceCom_add");
        ASSERT_EQ(manager->comEditor()->points().size(), 1);
        QMetaObject::invokeMethod(com->findChild<QObject*>("DeviceCom_deviceId"), "init", Q_ARG(QVariant, "CAM-X"));
        const QString badPath = QCoreApplication::applicationDirPath() + "/edited.bad";
        QVariant r;
        QMetaObject::invokeMethod(com, "fn_saveBad", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, badPath));
        EXPECT_EQ(r.toInt(), 1);
        QFile saved(badPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.size(), 48);
        EXPECT_EQ(saved.read(5), QByteArray("CAM-X"));
        saved.close();
        QFile crafted(QCoreApplication::applicationDirPath() + "/crafted.bad");
        ASSERT_TRUE(crafted.open(QIODevice::WriteOnly));
        // Same length as the one-point file saved above, 48 bytes, so an odd size cannot be what
        // gets it refused. Everything is zero except the integer at offset 40.
        QByteArray bytes(48, 0);
        const int32_t huge = 0x40000001;
        memcpy(bytes.data() + 40, &huge, 4);
        crafted.write(bytes);
        crafted.close();
        QMetaObject::invokeMethod(com, "fn_openBad", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, crafted.fileName()));
        EXPECT_EQ(r.toInt(), THALOX_ERR_FILE_FORMAT);
        EXPECT_EQ(NotifiedText(window), Say("打开文件：失败 -194（文件格式或大小错误）：", "Open file: failed -194 (bad file format or size): ") +
                                            crafted.fileName());
        // The refused file must leave the point added earlier in the list.
        EXPECT_EQ(manager->comEditor()->points().size(), 1);
        // Delete takes the current row and leaves none current.
        QObject* comList = com->findChild<QObject*>("DeviceCom_list");
        comList->setProperty("xcurrentRow", 0);
        ClickShown(com, "DeviceCom_delete");
        EXPECT_TRUE(manager->comEditor()->points().isEmpty());
        EXPECT_EQ(comList->property("xcurrentRow").toInt(), -1);
        // The list is empty again, so the same (7, 7) is accepted and the screenshot has a point
        // to show.
        ClickShown(com, "DeviceCom_add");
        Screenshot(ViewWindow(com), "view_DeviceCom_points");
        Call(helper, "closeView", "DeviceCom");
    }
}

}  // namespace
