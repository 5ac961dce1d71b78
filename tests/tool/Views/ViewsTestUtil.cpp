/*
 * Support code that brackets a gtest run with the application's QML engine. StartViewsProgram
 * comes first, since the other helpers reach windows and QML objects through appEngine, and
 * EndViewsProgram comes last because it deletes that engine. In between, recordingHandler gathers
 * Qt messages in the background, while cases find windows and items, click them and take
 * screenshots. A case sets the shared pattern in expected before provoking a message, and what it
 * doesn't cover turns the final result into a failure.
 */
#include "ViewsTestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "ViewsLanguage.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"

QRegularExpression expected;  // messages a case announces; invalid or empty: none
std::string screenshotPrefix;

namespace {

QtMessageHandler previousHandler = nullptr;
std::vector<std::string> unexpected;

// Both kinds of message are printed and passed on to the earlier handler; only the unannounced
// ones are stored and count against the run.
void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        // An empty pattern matches every text, so without the first test a case that announces
        // nothing would excuse all messages.
        const bool announced = !expected.pattern().isEmpty() && expected.match(message).hasMatch();
        if (!announced) unexpected.push_back(message.toStdString());
        fprintf(stderr, "%s: %s\n", announced ? "expected" : "QT MESSAGE", qPrintable(message));
    }
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

// Pair each call with StopRecordingQtMessages: a second call in a row would store recordingHandler
// as its own predecessor, and it would then call itself without end.
void RecordQtMessages() {
    unexpected.clear();
    previousHandler = qInstallMessageHandler(recordingHandler);
}

std::vector<std::string> StopRecordingQtMessages() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    std::vector<std::string> out;
    // The swap also leaves the shared list empty for a later recording.
    out.swap(unexpected);
    return out;
}

void StartViewsProgram(const char* argv0, const std::string& program) {
    // Static because a Qt application object goes on using argc and argv for its whole life, long
    // after this function returns.
    static int appArgc = 1;
    static char* appArgv[] = {const_cast<char*>(argv0), nullptr};
    PrepareLanguage();
    appSetup(&appArgc, appArgv);
    screenshotPrefix = program + "_" + RunLocale() + "_";
    // Recording starts after appSetup, so messages from the setup itself don't count.
    RecordQtMessages();
}

int EndViewsProgram(int result) {
    appCleanup();
    // The tool leaves the engine to the process's end; the test takes it and its
    // views down so that the leak checker at exit sees only real leaks. The
    // application object stays, so the system libraries it loaded stay mapped and
    // their own allocations can be told apart (tests/tool/lsan.supp).
    delete appEngine;
    appEngine = nullptr;
    // Taken after the engine is gone, so warnings raised while the views are torn down still fail
    // the run. With no messages the caller's result passes through unchanged.
    const std::vector<std::string> messages = StopRecordingQtMessages();
    if (!messages.empty()) {
        fprintf(stderr, "%zu unexpected Qt message(s); the first: %s\n", messages.size(), messages[0].c_str());
        result = 1;
    }
    return result;
}

// Reaches the views' App singleton through the views' own folder.
QObject* MakeHelper() {
    // One helper serves all calls. A failed creation leaves it null, so the next call tries again.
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

// A null name calls the function without arguments, while an empty but non-null one such as
// QString("") is passed as an argument. QML functions take and return QVariant, hence the wrapping
// on both sides. If the call fails, the result stays an invalid QVariant.
QVariant Call(QObject* helper, const char* method, const QString& name) {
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
    // An idle window draws nothing, so a frame has to be requested, and only after the connection
    // exists, or its swap could be missed.
    window->update();
    const bool ok = QTest::qWaitFor([&] { return swapped; }, 5000);
    // The lambda refers to the local flag and must not outlive this call, even when the 5 seconds
    // ran out.
    QObject::disconnect(c);
    return ok;
}

void Screenshot(QQuickWindow* window, const std::string& name) {
    EXPECT_TRUE(WaitForFrame(window)) << name;
    const QImage image = window->grabWindow();
    // A missing frame is only noted above, but without an image the function ends here and writes
    // no file.
    ASSERT_FALSE(image.isNull()) << name;
    const char* dir = getenv("THALOX_SCREENSHOTS");
    const QString base = QString::fromUtf8(dir && *dir ? dir : ".");
    QDir().mkpath(base);
    const QString path = base + "/" + QString::fromStdString(screenshotPrefix + name) + ".png";
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// Searches the loaded roots by object name first, so that repeated calls don't open a second
// window. A newly loaded root is appended, which is why the last one is taken.
QQuickWindow* MainWindow() {
    for (QObject* root : appEngine->rootObjects()) {
        if (root->objectName() == QStringLiteral("mainWindow")) return qobject_cast<QQuickWindow*>(root);
    }
    appEngine->load(QUrl(QStringLiteral("qrc:/Views/Main.qml")));
    const auto roots = appEngine->rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.last());
}

int RunInMainWindow(const std::function<void(QQuickWindow*)>& body) {
    // Queued before appRun so that it fires once the event loop turns; exit has no effect without
    // a running loop. The lambda holds its own copy of body and calls exit even when no window was
    // found, so the run can't hang there.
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

// Depth-first over the visual children, each item before its descendants. This tree can differ
// from the QObject tree that Child searches.
QQuickItem* FindItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = FindItem(child, name)) return found;
    }
    return nullptr;
}

void ClickItem(QQuickItem* item) {
    if (!item || !item->window()) {
        ADD_FAILURE() << "no item to click";
        return;
    }
    // The mouse event needs window coordinates: an unscaled 100 x 40 item at scene position (10,
    // 20) is clicked at (60, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Searches all levels of the QObject tree below root, non-visual objects included, but not root
// itself.
QObject* Child(QObject* root, const char* name) {
    QObject* found = root ? root->findChild<QObject*>(QString::fromUtf8(name)) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void Click(QObject* button) {
    ASSERT_NE(button, nullptr);
    // Emits the signal directly, so the button needs no position on screen and no frame drawn.
    QMetaObject::invokeMethod(button, "clicked");
}

QString Say(const char* chinese, const char* english) {
    const char* language = getenv("THALOX_VIEWS_LANGUAGE");
    // Unset, "2" or "en" all select the Chinese text, as atoi gives 0 for non-numeric input.
    return QString::fromUtf8(language && atoi(language) == 1 ? english : chinese);
}
