// Builds the real application graph in the folder the program was copied to,
// loads the main window and drives every view. Any Qt warning, critical or fatal
// message that a case does not expect fails the run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QtQml/private/qqmlmetatype_p.h>

#include <cstdio>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "Transfer.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"
#include "tool/Device/DeviceManager.h"

namespace {

QtMessageHandler previousHandler = nullptr;
std::vector<std::string> unexpected;
QRegularExpression expected;  // messages a case announces; invalid or empty: none

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const bool announced = !expected.pattern().isEmpty() && expected.match(message).hasMatch();
        if (!announced) unexpected.push_back(message.toStdString());
        fprintf(stderr, "%s: %s\n", announced ? "expected" : "QT MESSAGE", qPrintable(message));
    }
    if (previousHandler) previousHandler(type, context, message);
}

std::string ScreenshotPath(const std::string& name) {
    const char* dir = getenv("THALOX_SCREENSHOTS");
    std::string base = dir && *dir ? dir : ".";
    QDir().mkpath(QString::fromStdString(base));
    return base + "/tool_views_" + name + ".png";
}

double SecondsSinceProcessStart() {
    // Field 22 of /proc/self/stat: the start time in clock ticks after boot.
    FILE* f = fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char* p = strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long start = 0;
    int field = 2;
    for (const char* q = p + 1; *q && field < 22; ++q) {
        if (*q == ' ' && ++field == 22) start = strtoull(q + 1, nullptr, 10);
    }
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec + now.tv_nsec / 1e9 - static_cast<double>(start) / sysconf(_SC_CLK_TCK);
}

// Reaches the views' App singleton through the views' own folder.
QObject* MakeHelper() {
    static QObject* helper = nullptr;
    if (helper) return helper;
    QQmlComponent component(appEngine);
    component.setData(R"(
        import QtQuick
        import "qrc:/Views"
        QtObject {
            function openView(name) { return App.openView(name) }
            function closeView(name) { App.closeView(name) }
            function getView(name) { return App.getView(name) }
            function viewCount() { return App.viewList.length }
            function mainWindow() { return App.main }
            function openFileDialog(xfunc) { App.openFileDialog(xfunc, this) }
            function fileDialog() { return App.fileDialog }
        })",
                      QUrl(QStringLiteral("qrc:/ViewsTestHelper.qml")));
    helper = component.create();
    if (!helper) fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return helper;
}

QVariant Call(QObject* helper, const char* method, const QString& name = QString()) {
    QVariant result;
    if (name.isNull()) {
        QMetaObject::invokeMethod(helper, method, Q_RETURN_ARG(QVariant, result));
    } else {
        QMetaObject::invokeMethod(helper, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, name));
    }
    return result;
}

QObject* ObjectOf(const QVariant& v) {
    return v.value<QObject*>();
}

bool WaitForFrame(QQuickWindow* window) {
    bool swapped = false;
    const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window->update();
    const bool ok = QTest::qWaitFor([&] { return swapped; }, 5000);
    QObject::disconnect(c);
    return ok;
}

void Screenshot(QQuickWindow* window, const std::string& name) {
    WaitForFrame(window);
    const QImage image = window->grabWindow();
    EXPECT_FALSE(image.isNull()) << name;
    image.save(QString::fromStdString(ScreenshotPath(name)));
}

const char* const kOpenedViews[] = {"DeviceConfig",    "DeviceCust",    "DeviceWeiJu", "DeviceFixDist",  "DeviceCom",
                                    "DeviceUtilQ512K", "DeviceUtilDMV", "DeviceChart", "Basic/AppConfig"};

const char* const kViewPaths[] = {
    "/Views/App.qml",
    "/Views/Main.qml",
    "/Views/MainPreview.qml",
    "/Views/MainConfig.qml",
    "/Views/MeaToolList.qml",
    "/Views/DeviceConfig.qml",
    "/Views/DeviceCust.qml",
    "/Views/DeviceWeiJu.qml",
    "/Views/DeviceFixDist.qml",
    "/Views/DeviceCom.qml",
    "/Views/DeviceUtilQ512K.qml",
    "/Views/DeviceUtilDMV.qml",
    "/Views/DeviceChart.qml",
    "/Views/Basic/AppConfig.qml",
    "/Views/Basic/CameraNetworkInfoSimple.qml",
    "/Views/Basic/CameraBasicInfo.qml",
    "/Views/Basic/FixInfo.qml",
    "/Views/Basic/CameraNetworkInfo.qml",
    "/Views/Basic/CameraTimeInfo.qml",
    "/Views/Basic/FFCInfo.qml",
    "/Views/Basic/DestripInfo.qml",
    "/Views/Basic/DenoiseInfo.qml",
    "/Views/Basic/TvoutInfo.qml",
    "/Views/Basic/SerialPortInfo.qml",
    "/Views/Basic/GpioInfo.qml",
    "/Views/Basic/CameraOSDInfo.qml",
    "/Views/Basic/CameraPluginInfo.qml",
    "/Views/Basic/GB28181Info.qml",
    "/Views/Basic/TestInfo.qml",
    "/Views/Basic/ImageConfig.qml",
    "/Views/Basic/MeaConfig.qml",
    "/Views/Basic/DataState.qml",
    "/Views/Basic/CustFile.qml",
};

bool Cached(const QString& url) {
    QQmlMetaType::CachedUnitLookupError error = QQmlMetaType::CachedUnitLookupError::NoError;
    return QQmlMetaType::findCachedCompilationUnit(QUrl(url), &error) != nullptr;
}

// Runs body inside the event loop that appRun starts, then ends the loop.
int RunInMainWindow(const std::function<void(QQuickWindow*)>& body) {
    QTimer::singleShot(0, [body] {
        QQuickWindow* window = nullptr;
        const auto roots = appEngine->rootObjects();
        if (!roots.isEmpty()) window = qobject_cast<QQuickWindow*>(roots.last());
        EXPECT_NE(window, nullptr);
        if (window) body(window);
        QCoreApplication::exit(0);
    });
    return appRun("qrc:/Views/Main.qml");
}

TEST(AppGraph, SetupMakesTheWorkingFoldersAndTheApplicationObject) {
    ASSERT_NE(appInstance, nullptr);
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const char* folder : {"Ovaris-Config", "Ovaris-Data", "Ovaris-Log"}) {
        EXPECT_TRUE(QDir(exeDir + "/" + folder).exists()) << folder;
    }
    EXPECT_EQ(appInstance->parent(), appObject);
    EXPECT_EQ(appEngine->parent(), appObject);
    EXPECT_EQ(appInstance->configManager()->config()->saveDir(), exeDir + "/Ovaris-Data");
    EXPECT_FALSE(appInstance->debug_netdEnable());
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("SimSun"));
    EXPECT_EQ(QGuiApplication::font().pointSize(), 12);
    // A second set-up changes nothing.
    CApp* before = appInstance;
    int argc = 1;
    char name[] = "again";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(appSetup(&argc, argv), 0);
    EXPECT_EQ(appInstance, before);
}

TEST(AppGraph, EveryViewComesFromTheCompiledCache) {
    for (const char* path : kViewPaths) {
        EXPECT_TRUE(Cached(QStringLiteral("qrc:") + path)) << path;
    }
    EXPECT_TRUE(Cached(QStringLiteral("qrc:/Views/Basic/../DeviceCom.qml")));
    EXPECT_FALSE(Cached(QStringLiteral("file:///Views/DeviceCom.qml")));
    EXPECT_FALSE(Cached(QStringLiteral("qrc:/Views/qmldir")));
}

TEST(AppGraph, MainWindowOpensAndClosesEveryView) {
    double firstFrame = -1;
    const int result = RunInMainWindow([&](QQuickWindow* window) {
        ASSERT_TRUE(WaitForFrame(window));
        firstFrame = SecondsSinceProcessStart();
        EXPECT_EQ(window->title(), QStringLiteral("Ovaris v1.5.0.0922"));
        EXPECT_EQ(window->width(), 1200);
        EXPECT_EQ(window->height(), 800);
        Screenshot(window, "main");

        QObject* helper = MakeHelper();
        ASSERT_NE(helper, nullptr);
        EXPECT_EQ(ObjectOf(Call(helper, "mainWindow")), window);

        // No camera is selected: the device buttons open nothing.
        for (const char* button : {"btnDeviceConfig", "btnDeviceCust", "btnDeviceCali"}) {
            QObject* b = window->findChild<QObject*>(button);
            ASSERT_NE(b, nullptr) << button;
            QMetaObject::invokeMethod(b, "clicked");
        }
        EXPECT_EQ(Call(helper, "viewCount").toInt(), 0);
        QObject* caliPopup = window->findChild<QObject*>("caliPopup");
        ASSERT_NE(caliPopup, nullptr);
        EXPECT_FALSE(caliPopup->property("visible").toBool());

        for (int round = 0; round < 2; ++round) {
            for (const char* name : kOpenedViews) {
                SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
                QObject* created = ObjectOf(Call(helper, "getView", name));
                QObject* view = ObjectOf(Call(helper, "openView", name));
                ASSERT_NE(view, nullptr);
                // Created at the first opening, then reused.
                EXPECT_EQ(created, round == 0 ? nullptr : view);
                EXPECT_TRUE(QTest::qWaitFor([&] { return view->property("opened").toBool(); }, 3000));
                if (round == 0) {
                    std::string file = name;
                    for (char& c : file) c = c == '/' ? '_' : c;
                    Screenshot(window, "view_" + file);
                }
                Call(helper, "closeView", name);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !view->property("visible").toBool(); }, 3000));
            }
        }
        EXPECT_EQ(Call(helper, "viewCount").toInt(), static_cast<int>(std::size(kOpenedViews)));

        // The settings view is centred in the main window.
        QObject* settings = ObjectOf(Call(helper, "getView", "Basic/AppConfig"));
        EXPECT_DOUBLE_EQ(settings->property("x").toDouble(), (1200 - settings->property("width").toDouble()) / 2);
        EXPECT_DOUBLE_EQ(settings->property("y").toDouble(), (800 - settings->property("height").toDouble()) / 2);

        // Tabs: index 0 shows the preview page, any other the config tab.
        QObject* tab = window->findChild<QObject*>("mainTab");
        QQuickItem* preview = window->findChild<QQuickItem*>("previewPage");
        QQuickItem* config = window->findChild<QQuickItem*>("configPage");
        ASSERT_TRUE(tab && preview && config);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_FALSE(config->isVisible());
        for (int index : {1, 0, 1}) {
            tab->setProperty("xcurrentIndex", index);
            EXPECT_EQ(preview->isVisible(), index == 0);
            EXPECT_EQ(config->isVisible(), index != 0);
        }
        Screenshot(window, "config_tab");
        tab->setProperty("xcurrentIndex", 0);

        // The notification popup.
        QMetaObject::invokeMethod(window, "notifyError", Q_ARG(QVariant, 3), Q_ARG(QVariant, QStringLiteral("Fail -200")));
        QObject* notify = window->findChild<QObject*>("notifyPopup");
        ASSERT_NE(notify, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return notify->property("opened").toBool(); }, 3000));
        Screenshot(window, "notify");
        QMetaObject::invokeMethod(notify, "close");

        // The shared file dialog opens over the main window; an unknown xfunc opens nothing.
        QObject* dialog = ObjectOf(Call(helper, "fileDialog"));
        ASSERT_NE(dialog, nullptr);
        QMetaObject::invokeMethod(helper, "openFileDialog", Q_ARG(QVariant, 99));
        EXPECT_FALSE(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(helper, "openFileDialog", Q_ARG(QVariant, 3));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, 3000));
        // The bad-pixel list is offered as ".bad" only: the editor reads no other format.
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList({QStringLiteral("bad (*.bad)")}));
        EXPECT_EQ(dialog->property("fileMode").toInt(), 0);
        Screenshot(window, "file_dialog");
        QMetaObject::invokeMethod(dialog, "reject");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 3000));

        // A view that cannot be made: the error is logged, nothing is opened, and
        // the next call tries again.
        expected.setPattern(QStringLiteral("^openView NoSuchView: "));
        EXPECT_EQ(ObjectOf(Call(helper, "openView", "NoSuchView")), nullptr);
        EXPECT_EQ(ObjectOf(Call(helper, "openView", "NoSuchView")), nullptr);
        expected.setPattern(QString());
        EXPECT_EQ(Call(helper, "viewCount").toInt(), static_cast<int>(std::size(kOpenedViews)) + 1);

        // Qt's messages reach the tool's own log, with their category.
        QString log;
        const QDir logDir(QCoreApplication::applicationDirPath() + "/Ovaris-Log");
        for (const QString& name : logDir.entryList(QDir::Files)) {
            QFile f(logDir.filePath(name));
            if (f.open(QIODevice::ReadOnly)) log += QString::fromLocal8Bit(f.readAll());
        }
        EXPECT_TRUE(log.contains(QStringLiteral("WARN  [qml] openView NoSuchView: "))) << log.toStdString();
    });
    EXPECT_EQ(result, 0);
    if (firstFrame > 0) printf("start-up to the main window's first frame: %.3f s\n", firstFrame);
}

// A simulated camera on the default command port of a loopback address.
struct EditorCamera {
    EditorCamera(const std::string& address, const std::string& softwareId)
        : camera(Config(softwareId)), port(camera), transfers(camera) {
        transfers.Attach(port);
        camsim::CommandPortOptions options;
        options.address = address;
        started = port.Start(options);
    }
    ~EditorCamera() { port.Stop(); }
    static camsim::CameraConfig Config(const std::string& softwareId) {
        camsim::CameraConfig config;
        config.cameraId = "EDIT-1";
        config.softwareId = softwareId;
        return config;
    }
    // The block as the camera holds it once an upload has been stored.
    std::vector<uint8_t> StoredBlock(int memType, const std::vector<uint8_t>& before) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return transfers.Memory(memType) != before; }, 3000));
        return transfers.Memory(memType);
    }
    camsim::Camera camera;
    camsim::CommandPort port;
    camsim::Transfers transfers;
    bool started = false;
};

// The first shown item named name in root's visual tree (list delegates included).
QQuickItem* ShownItem(QQuickItem* root, const QString& name) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = ShownItem(child, name)) return found;
    }
    return nullptr;
}

QObject* Shown(QObject* root, const char* name) {
    auto* item = qobject_cast<QQuickItem*>(root);
    if (!item) item = root->property("contentItem").value<QQuickItem*>();  // a popup
    return ShownItem(item, QString::fromUtf8(name));
}

void Click(QObject* root, const char* name) {
    QObject* button = Shown(root, name);
    ASSERT_NE(button, nullptr) << name;
    QMetaObject::invokeMethod(button, "clicked");
}

// Types text into a table cell's box and finishes the edit.
void TypeInto(QObject* box, const QString& text) {
    box->setProperty("text", text);
    QMetaObject::invokeMethod(box, "editingFinished");
}

// The window a cached view was first created in.
QQuickWindow* ViewWindow(QObject* view) {
    auto* item = view->property("contentItem").value<QQuickItem*>();
    return item ? item->window() : nullptr;
}

QString NotifiedText(QQuickWindow* window) {
    QObject* notify = window->findChild<QObject*>("notifyPopup");
    return notify ? notify->property("xmessage").toString() : QString();
}

template <class Record>
Record AsRecord(const std::vector<uint8_t>& bytes) {
    Record r;
    memset(&r, 0, sizeof r);
    memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

TEST(AppGraph, CalibrationEditorViews) {
    EditorCamera cam("127.0.0.91", "XK-2");
    ASSERT_TRUE(cam.started);
    // Tables as a camera would hold them.
    CustFileStruct custTable;
    memset(&custTable, 0, sizeof custTable);
    custTable.timestamp = 134100000000000000ULL;
    snprintf(custTable.note, sizeof custTable.note, "blackbody run 3");
    custTable.itemCount = 5;
    for (int i = 0; i < 16; ++i) {
        custTable.items[i].blackbody = 20.0f + 15.0f * static_cast<float>(i);
        custTable.items[i].temp = custTable.items[i].blackbody + 0.4f;
    }
    FixDistFileStruct distTable;
    memset(&distTable, 0, sizeof distTable);
    distTable.distCount = 3;
    distTable.bbCount = 6;
    for (int d = 0; d < 5; ++d) {
        distTable.dist[d] = 5 * (d + 1);
        for (int i = 0; i < 10; ++i) {
            distTable.table[d][i].blackbody = 30.0f + 10.0f * static_cast<float>(i);
            distTable.table[d][i].temp = distTable.table[d][i].blackbody - 0.5f * static_cast<float>(d);
        }
    }
    WeiJuFileStruct lensTable;
    memset(&lensTable, 0, sizeof lensTable);
    lensTable.magic = WEIJU_FILE_MAGIC;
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
    const auto bytesOf = [](const auto& record) {
        const auto* p = reinterpret_cast<const uint8_t*>(&record);
        return std::vector<uint8_t>(p, p + sizeof record);
    };
    cam.transfers.SetMemory(3, bytesOf(custTable));
    cam.transfers.SetMemory(4, bytesOf(custTable));
    cam.transfers.SetMemory(5, bytesOf(lensTable));
    cam.transfers.SetMemory(7, bytesOf(distTable));
    const int result = RunInMainWindow([&](QQuickWindow* window) {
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
        WaitForFrame(ViewWindow(cust));
        QObject* box = Shown(file1, "cell_blackbody");
        ASSERT_NE(box, nullptr);
        const float shown = manager->custEditor()->cust()->item(0)->blackbody();
        TypeInto(box, QStringLiteral("abc"));
        EXPECT_EQ(manager->custEditor()->cust()->item(0)->blackbody(), shown);
        EXPECT_EQ(box->property("text").toString(), QString::number(shown, 'f', 1));
        TypeInto(box, QStringLiteral("37.5"));
        EXPECT_EQ(manager->custEditor()->cust()->item(0)->blackbody(), 37.5f);
        const std::vector<uint8_t> before = cam.transfers.Memory(3);
        Click(file1, "Cust2_set");
        const CustFileStruct sent = AsRecord<CustFileStruct>(cam.StoredBlock(3, before));
        EXPECT_EQ(sent.items[0].blackbody, 37.5f);
        EXPECT_EQ(NotifiedText(window), QStringLiteral("Success"));
        Screenshot(ViewWindow(cust), "view_DeviceCust_camera");
        // A refused Get reports the failure and leaves the rows as they were.
        camsim::TransferKnobs refuse;
        refuse.status = -1;
        cam.transfers.SetKnobs(refuse);
        Click(file1, "Cust2_get");
        EXPECT_EQ(NotifiedText(window), QStringLiteral("Fail"));
        EXPECT_EQ(box->property("text").toString(), QStringLiteral("37.5"));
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
        QMetaObject::invokeMethod(mode, "init", Q_ARG(QVariant, 3));
        EXPECT_FALSE(len1->isVisible());
        EXPECT_TRUE(len2->isVisible());
        EXPECT_NE(manager->weijuEditor()->file()->cali_mode(), 3);  // written only by Set or Save
        Click(weiju, "table_save");
        EXPECT_EQ(manager->weijuEditor()->file()->cali_mode(), 3);
        const QString local = manager->weijuEditor()->localFile();
        EXPECT_TRUE(QFile::exists(local)) << local.toStdString();
        QMetaObject::invokeMethod(mode, "init", Q_ARG(QVariant, 2));
        Click(weiju, "table_load");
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
        std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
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
        for (const char* row : {"DeviceCom_x", "DeviceCom_y"}) {
            QMetaObject::invokeMethod(com->findChild<QObject*>(row), "init", Q_ARG(QVariant, 7));
        }
        Click(com, "DeviceCom_add");
        Click(com, "DeviceCom_add");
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
        QByteArray bytes(48, 0);
        const int32_t huge = 0x40000001;
        memcpy(bytes.data() + 40, &huge, 4);
        crafted.write(bytes);
        crafted.close();
        QMetaObject::invokeMethod(com, "fn_openBad", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, crafted.fileName()));
        EXPECT_EQ(r.toInt(), THALOX_ERR_FILE_FORMAT);
        EXPECT_EQ(NotifiedText(window), QStringLiteral("Fail -194"));
        EXPECT_EQ(manager->comEditor()->points().size(), 1);
        // Delete takes the current row and leaves none current.
        QObject* comList = com->findChild<QObject*>("DeviceCom_list");
        comList->setProperty("xcurrentRow", 0);
        Click(com, "DeviceCom_delete");
        EXPECT_TRUE(manager->comEditor()->points().isEmpty());
        EXPECT_EQ(comList->property("xcurrentRow").toInt(), -1);
        Click(com, "DeviceCom_add");
        Screenshot(ViewWindow(com), "view_DeviceCom_points");
        Call(helper, "closeView", "DeviceCom");
    });
    EXPECT_EQ(result, 0);
}

// A main view that cannot be loaded ends the run with -1 instead of an event
// loop that nothing would end.
TEST(AppGraph, MainViewThatCannotLoadExits) {
    expected.setPattern(QStringLiteral("NoSuchMain\\.qml|failed to load component"));
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(99);
    });
    guard.start(10000);
    EXPECT_EQ(appRun("qrc:/Views/NoSuchMain.qml"), -1);
    EXPECT_FALSE(timedOut);
    expected.setPattern(QString());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static int appArgc = 1;
    static char* appArgv[] = {argv[0], nullptr};
    appSetup(&appArgc, appArgv);
    previousHandler = qInstallMessageHandler(recordingHandler);
    int result = RUN_ALL_TESTS();
    appCleanup();
    // The tool leaves the engine to the process's end; the test takes it and its
    // views down so that the leak checker at exit sees only real leaks. The
    // application object stays, so the system libraries it loaded stay mapped and
    // their own allocations can be told apart (tests/tool/lsan.supp).
    delete appEngine;
    appEngine = nullptr;
    if (!unexpected.empty()) {
        fprintf(stderr, "%zu unexpected Qt message(s); the first: %s\n", unexpected.size(), unexpected[0].c_str());
        result = 1;
    }
    return result;
}
