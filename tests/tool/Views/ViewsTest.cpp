// Builds the real application graph in the folder the program was copied to,
// loads the main window and drives every view. Any Qt warning, critical or fatal
// message that a case does not expect fails the run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QtQml/private/qqmlmetatype_p.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ViewsTestUtil.h"
#include "platform/Process.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"

namespace {

// Names as the QML helper's getView, openView and closeView take them. The main-window case opens
// them in this order for three rounds and expects viewCount to equal this list's length, so a name
// must not appear twice.
const char* const kOpenedViews[] = {"DeviceConfig",    "DeviceCust",    "DeviceWeiJu", "DeviceFixDist",  "DeviceCom",
                                    "DeviceUtilQ512K", "DeviceUtilDMV", "DeviceChart", "Basic/AppConfig"};

// Resource paths without their scheme; the cache case puts "qrc:" in front. Besides the views
// opened by name, the list holds the pages and parts they are built from. A view left out here
// goes unchecked.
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

// Asks Qt's private QML type registry for a compilation unit built ahead of time for this URL.
// Null means that the engine would have to load and compile the source instead. The lookup demands
// an error variable, but only the pointer decides.
bool Cached(const QString& url) {
    QQmlMetaType::CachedUnitLookupError error = QQmlMetaType::CachedUnitLookupError::NoError;
    return QQmlMetaType::findCachedCompilationUnit(QUrl(url), &error) != nullptr;
}

// Set-up has already run in main before the tests start, so this case looks at its results and
// then calls it once more.
TEST(AppGraph, SetupMakesTheWorkingFoldersAndTheApplicationObject) {
    ASSERT_NE(appInstance, nullptr);
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const char* folder : {"Ovaris-Config", "Ovaris-Data", "Ovaris-Log"}) {
        EXPECT_TRUE(QDir(exeDir + "/" + folder).exists()) << folder;
    }
    // Having appObject as parent makes it the owner: by Qt's rules, deleting it deletes the
    // application object and the engine too.
    EXPECT_EQ(appInstance->parent(), appObject);
    EXPECT_EQ(appEngine->parent(), appObject);
    EXPECT_EQ(appInstance->configManager()->config()->saveDir(), exeDir + "/Ovaris-Data");
    EXPECT_FALSE(appInstance->debug_netdEnable());
    const int language = appInstance->configManager()->config()->language();
    // Compared with the family for the configured language, not with a fixed name, so the check
    // holds whichever language the settings hold.
    EXPECT_EQ(QGuiApplication::font().family(), QString::fromLatin1(CApp::fontFamily(language)));
    EXPECT_EQ(QGuiApplication::font().pointSize(), 12);
    // A second set-up changes nothing.
    CApp* before = appInstance;
    // A well-formed argument list: one writable name, then the null pointer that ends argv.
    int argc = 1;
    char name[] = "again";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(appSetup(&argc, argv), 0);
    // The same pointer shows that the second call returned 0 without building a new application
    // object.
    EXPECT_EQ(appInstance, before);
}

TEST(AppGraph, EveryViewComesFromTheCompiledCache) {
    for (const char* path : kViewPaths) {
        EXPECT_TRUE(Cached(QStringLiteral("qrc:") + path)) << path;
    }
    // The lookup has to normalise the path: "/Views/Basic/../DeviceCom.qml" becomes
    // "/Views/DeviceCom.qml", which is in the list above. The two misses that follow show that
    // Cached can also say no, for another scheme and for a resource that is no view.
    EXPECT_TRUE(Cached(QStringLiteral("qrc:/Views/Basic/../DeviceCom.qml")));
    EXPECT_FALSE(Cached(QStringLiteral("file:///Views/DeviceCom.qml")));
    EXPECT_FALSE(Cached(QStringLiteral("qrc:/Views/qmldir")));
}

// The steps run inside a lambda given to RunInMainWindow, and they build on each other: views left
// open or a tab left switched would disturb what follows. A failed ASSERT leaves only the lambda,
// so the checks after it still run.
TEST(AppGraph, MainWindowOpensAndClosesEveryView) {
    double firstFrame = -1;
    const int result = RunInMainWindow([&](QQuickWindow* window) {
        ASSERT_TRUE(WaitForFrame(window));
        // Read straight after the first frame, before screenshots and dialogs add their own time.
        firstFrame = plat::SecondsSinceProcessStart();
        EXPECT_EQ(window->title(), QStringLiteral("Ovaris v1.5.0.0922"));
        EXPECT_EQ(window->width(), 1200);
        EXPECT_EQ(window->height(), 800);
        // A 2D scene without depth and stencil buffers, drawn back to front.
        EXPECT_EQ(window->format().depthBufferSize(), 0);
        EXPECT_EQ(window->format().stencilBufferSize(), 0);
        // The format describes the window's buffers, while this flag tells whether the scene graph
        // may use depth for 2D items, so both are checked.
        EXPECT_FALSE(window->graphicsConfiguration().isDepthBufferEnabledFor2D());
        Screenshot(window, "main");

        QObject* helper = MakeHelper();
        ASSERT_NE(helper, nullptr);
        EXPECT_EQ(ObjectOf(Call(helper, "mainWindow")), window);

        // No camera is selected: the device buttons open nothing.
        for (const char* button : {"btnDeviceConfig", "btnDeviceCust", "btnDeviceCali"}) {
            // Found by objectName. Invoking "clicked" emits the signal directly, without a pointer
            // event, so the handler itself must refuse when no camera is selected.
            QObject* b = window->findChild<QObject*>(button);
            ASSERT_NE(b, nullptr) << button;
            QMetaObject::invokeMethod(b, "clicked");
        }
        // Zero here is also the baseline for the two later counts.
        EXPECT_EQ(Call(helper, "viewCount").toInt(), 0);
        QObject* caliPopup = window->findChild<QObject*>("caliPopup");
        ASSERT_NE(caliPopup, nullptr);
        EXPECT_FALSE(caliPopup->property("visible").toBool());

        for (int round = 0; round < 3; ++round) {
            for (const char* name : kOpenedViews) {
                SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
                // Must come before openView: it reports what exists already, so it is expected to
                // give null in round 0 and the same object as openView in rounds 1 and 2.
                QObject* created = ObjectOf(Call(helper, "getView", name));
                QObject* view = ObjectOf(Call(helper, "openView", name));
                ASSERT_NE(view, nullptr);
                // Created at the first opening, then reused.
                EXPECT_EQ(created, round == 0 ? nullptr : view);
                // "opened" turns true only once the popup has finished opening, hence a wait
                // instead of a direct check.
                EXPECT_TRUE(QTest::qWaitFor([&] { return view->property("opened").toBool(); }, 3000));
                // A dialog's panel, title bar included, lies inside the window.
                if (QQuickItem* panel = FindItem(view->property("contentItem").value<QQuickItem*>(),
                                                 QStringLiteral("xpopup_panel"))) {
                    // One more frame lets the layout settle before the panel is measured. Views
                    // without an item of this name skip the measurement.
                    WaitForFrame(window);
                    const QRectF r = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
                    EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(r))
                        << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
                }
                if (round == 0) {
                    std::string file = name;
                    // A slash would point into a subfolder, so "Basic/AppConfig" is saved as
                    // "view_Basic_AppConfig".
                    for (char& c : file) c = c == '/' ? '_' : c;
                    Screenshot(window, "view_" + file);
                }
                // Escape closes every dialog, at its first opening as at every later one;
                // the last round closes through the views' own call.
                if (round < 2) {
                    QTest::keyClick(window, Qt::Key_Escape);
                } else {
                    Call(helper, "closeView", name);
                }
                EXPECT_TRUE(QTest::qWaitFor([&] { return !view->property("visible").toBool(); }, 3000));
                // The check above does not stop the case, so a view that ignored Escape is closed
                // here and cannot cover the next one.
                if (view->property("visible").toBool()) Call(helper, "closeView", name);
            }
        }
        // Closing keeps a view for reuse: 27 openings over three rounds leave 9 views, not 27.
        EXPECT_EQ(Call(helper, "viewCount").toInt(), static_cast<int>(std::size(kOpenedViews)));

        // The settings view is centred in the main window.
        QObject* settings = ObjectOf(Call(helper, "getView", "Basic/AppConfig"));
        // With the 1200 x 800 window checked earlier, a view 600 wide would have to stand at x =
        // (1200 - 600) / 2 = 300.
        EXPECT_DOUBLE_EQ(settings->property("x").toDouble(), (1200 - settings->property("width").toDouble()) / 2);
        EXPECT_DOUBLE_EQ(settings->property("y").toDouble(), (800 - settings->property("height").toDouble()) / 2);

        // Tabs: index 0 shows the preview page, any other the config tab.
        QObject* tab = window->findChild<QObject*>("mainTab");
        QQuickItem* preview = window->findChild<QQuickItem*>("previewPage");
        QQuickItem* config = window->findChild<QQuickItem*>("configPage");
        ASSERT_TRUE(tab && preview && config);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_FALSE(config->isVisible());
        // Starts with 1 because 0 is already current, goes back once, and ends on 1 for the
        // screenshot of the config tab.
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
        // Untyped parameters of a QML function are seen from C++ as QVariant, so the number has to
        // be passed as one for the call to be found.
        QMetaObject::invokeMethod(helper, "openFileDialog", Q_ARG(QVariant, 99));
        EXPECT_FALSE(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(helper, "openFileDialog", Q_ARG(QVariant, 3));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, 3000));
        // The bad-pixel list is offered as ".bad" only: the editor reads no other format.
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList({QStringLiteral("bad (*.bad)")}));
        // In Qt's FileDialog 0 is OpenFile; the saving case below expects 2, SaveFile.
        EXPECT_EQ(dialog->property("fileMode").toInt(), 0);
        // It starts in the save folder, its buttons in the tool's language.
        const QUrl saveFolder = QUrl::fromLocalFile(appInstance->configManager()->config()->saveDir());
        EXPECT_EQ(dialog->property("currentFolder").toUrl().toString().toStdString(), saveFolder.toString().toStdString());
        EXPECT_EQ(dialog->property("acceptLabel").toString(), qtTrId("Open"));
        EXPECT_EQ(dialog->property("rejectLabel").toString(), qtTrId("Cancel"));
        Screenshot(window, "file_dialog");
        QMetaObject::invokeMethod(dialog, "reject");
        // The same dialog object is used again below. Were it still visible, the next wait would
        // succeed at once on the old state.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 3000));
        // Saving a bad-pixel list: a save dialog that says so, in the save folder.
        QMetaObject::invokeMethod(helper, "openFileDialog", Q_ARG(QVariant, 4));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, 3000));
        EXPECT_EQ(dialog->property("fileMode").toInt(), 2);
        EXPECT_EQ(dialog->property("acceptLabel").toString(), qtTrId("Save"));
        // The proposal is a URL; as a local path, its folder and its ending can be checked apart,
        // whatever the file name between them.
        const QString proposed = dialog->property("selectedFile").toUrl().toLocalFile();
        EXPECT_EQ(QFileInfo(proposed).absolutePath(), saveFolder.toLocalFile()) << proposed.toStdString();
        EXPECT_TRUE(proposed.endsWith(QStringLiteral(".bad"))) << proposed.toStdString();
        EXPECT_EQ(dialog->property("currentFolder").toUrl().toString().toStdString(), saveFolder.toString().toStdString());
        Screenshot(window, "file_dialog_save");
        QMetaObject::invokeMethod(dialog, "reject");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 3000));

        // A view that cannot be made: the error is logged, nothing is opened, and
        // the next call tries again.
        expected.setPattern(QStringLiteral("^openView NoSuchView: "));
        EXPECT_EQ(ObjectOf(Call(helper, "openView", "NoSuchView")), nullptr);
        EXPECT_EQ(ObjectOf(Call(helper, "openView", "NoSuchView")), nullptr);
        // Reset at once, so that the pattern covers just the two failing openings.
        expected.setPattern(QString());
        // The failed name counts as one entry although it was tried twice: 9 + 1 = 10.
        EXPECT_EQ(Call(helper, "viewCount").toInt(), static_cast<int>(std::size(kOpenedViews)) + 1);

        // Qt's messages reach the tool's own log, with their category.
        QString log;
        const QDir logDir(QCoreApplication::applicationDirPath() + "/Ovaris-Log");
        // All files of the folder are joined, so it does not matter which of them holds the
        // message; one that cannot be opened is skipped.
        for (const QString& name : logDir.entryList(QDir::Files)) {
            QFile f(logDir.filePath(name));
            if (f.open(QIODevice::ReadOnly)) log += QString::fromLocal8Bit(f.readAll());
        }
        EXPECT_TRUE(log.contains(QStringLiteral("WARN  [qml] openView NoSuchView: "))) << log.toStdString();
    });
    EXPECT_EQ(result, 0);
    // firstFrame stays at -1 when no frame came, and then no time is printed.
    if (firstFrame > 0) printf("start-up to the main window's first frame: %.3f s\n", firstFrame);
}

// A main view that cannot be loaded ends the run with -1 instead of an event
// loop that nothing would end.
TEST(AppGraph, MainViewThatCannotLoadExits) {
    // Set before the run, since the messages come while loading. Either the missing file's name or
    // the engine's general message matches.
    expected.setPattern(QStringLiteral("NoSuchMain\\.qml|failed to load component"));
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    // Fires only if appRun enters an event loop after all. After 10 s it ends that loop with 99,
    // so the case fails on both checks below instead of hanging.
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

// GoogleTest goes first to take its own options out of the arguments. The program is started
// before the tests because they use appInstance and appEngine, and EndViewsProgram receives the
// test result and gives the exit code.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    StartViewsProgram(argv[0], "tool_views");
    return EndViewsProgram(RUN_ALL_TESTS());
}
