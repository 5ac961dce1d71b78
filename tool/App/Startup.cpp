/*
 * Takes the process from a bare executable to a running Qt Quick application and back down.
 * appSetup() prepares folders and log, then the environment, SDK and renderer, and only then
 * creates the Qt objects; appRun() loads the view and blocks in the event loop; appCleanup() takes
 * the application object and the log down. A non-null appInstance is the shared sign that setup
 * has run, and all three test it. pathBuffer is scratch space, so a path in it lasts only until
 * the next formatPath() call on it.
 */
#include "tool/App/Startup.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTranslator>
#include <QUrl>
#include <QtQml>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "ThaloxSDK.h"
#include "shared/Log.h"
#include "shared/SysFile.h"
#include "tool/App/App.h"
#include "tool/KRD/RHIPainter.h"
#include "tool/Temp/TempCanvasPainter.h"

AppFolders appFolders;
// Replaced as a whole when readDebugSettings() accepts debug.json; until then all three values are
// zero.
DebugSettings debugSettings = {0, 0, 0};
char pathBuffer[1024];

QApplication* appObject = nullptr;
QQmlApplicationEngine* appEngine = nullptr;
QTranslator* appTranslator = nullptr;
CApp* appInstance = nullptr;

// The result is terminated as long as capacity is above zero, and a cut is not reported. No
// argument may point into buffer, because vsnprintf() does not allow overlap.
void formatPath(char* buffer, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, capacity, format, args);
    va_end(args);
}

void appSetFolders(const char* exeDir, int length) {
    if (length < 0) length = 0;
    // Leaves room for the terminator written below: a length of 2000 becomes 1023. The input
    // itself needs no terminator.
    if (length >= static_cast<int>(sizeof(appFolders.exeDir))) length = sizeof(appFolders.exeDir) - 1;
    memcpy(appFolders.exeDir, exeDir, static_cast<size_t>(length));
    appFolders.exeDir[length] = 0;

    const QByteArray utf8 = QString::fromLocal8Bit(appFolders.exeDir).toUtf8();
    // Clearing first supplies the terminator, since the copy takes at most 1023 bytes and adds
    // none.
    memset(appFolders.exeDirUtf8, 0, sizeof(appFolders.exeDirUtf8));
    memcpy(appFolders.exeDirUtf8, utf8.constData(),
           static_cast<size_t>(qMin<qsizetype>(utf8.size(), sizeof(appFolders.exeDirUtf8) - 1)));

    formatPath(appFolders.configDir, sizeof(appFolders.configDir), "%s/Ovaris-Config", appFolders.exeDirUtf8);
    formatPath(appFolders.dataDir, sizeof(appFolders.dataDir), "%s/Ovaris-Data", appFolders.exeDirUtf8);
    formatPath(pathBuffer, sizeof(pathBuffer), "%s/Ovaris-Log", appFolders.exeDirUtf8);
    appFolders.configDirText = QString::fromUtf8(appFolders.configDir);
    appFolders.dataDirText = QString::fromUtf8(appFolders.dataDir);
    // mkpath() creates missing parents too and succeeds when the folder already exists, so this
    // can run on every start.
    QDir().mkpath(appFolders.configDirText);
    QDir().mkpath(appFolders.dataDirText);
    QDir().mkpath(QString::fromUtf8(pathBuffer));

    // Uses the 8-bit form of the folder because this path does not pass through QString. The log
    // file is set only after its folder has been made.
    formatPath(pathBuffer, sizeof(pathBuffer), "%s/Ovaris-Log/Ovaris", appFolders.exeDir);
    Log_SetFile(Log_Default(), pathBuffer);
}

// Returns the length of the folder path, or -1 when it cannot be found; appFolders is then left as
// it was.
int appMakeFolders() {
    char dir[1024];
    const int length = Sys_ExeDir(dir, sizeof(dir));
    if (length <= 0) return -1;
    appSetFolders(dir, length);
    return length;
}

// Routes Qt's messages into the tool's log. After a fatal message Qt ends the process once this
// returns.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    int level;
    switch (type) {
    case QtDebugMsg: level = LOG_DEBUG; break;
    case QtInfoMsg: level = LOG_INFO; break;
    case QtWarningMsg: level = LOG_WARN; break;
    case QtCriticalMsg: level = LOG_ERROR; break;
    case QtFatalMsg: level = LOG_FATAL; break;
    default: return;
    }
    const QByteArray text = message.toLocal8Bit();
    // The message is passed as an argument and not as the format, so a percent sign in it is
    // printed as it is.
    Log_Print(Log_Default(), level, "[%s] %s\n\n", context.category ? context.category : "", text.constData());
}

namespace {

// One member of debug.json as an int: a boolean, an integer, or a number truncated toward zero.
bool debugValue(const nlohmann::json& object, const char* key, int* out) {
    const auto it = object.find(key);
    // A missing key counts as a failure, and out is not written.
    if (it == object.end()) return false;
    if (it->is_boolean()) {
        *out = it->get<bool>() ? 1 : 0;
        return true;
    }
    // Has to come before the integer test, which is also true for unsigned numbers. There
    // 18446744073709551615 would turn into -1 and pass the range check.
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(INT_MAX)) return false;
        *out = static_cast<int>(v);
        return true;
    }
    if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        if (v < INT_MIN || v > INT_MAX) return false;
        *out = static_cast<int>(v);
        return true;
    }
    if (it->is_number_float()) {
        const double v = std::trunc(it->get<double>());
        // 2.9 gives 2 and -2.9 gives -2, while 1e10 is refused. Written as a negated range so that
        // NaN, which fails every comparison, is refused as well.
        if (!(v >= INT_MIN && v <= INT_MAX)) return false;
        *out = static_cast<int>(v);
        return true;
    }
    return false;
}

}  // namespace

// Takes all three values or none: returns 0 after writing out, or -11 with out unchanged.
int readDebugJson(DebugSettings* out, const void* text, int length) {
    if (!out || !text || length < 0) return -11;
    const char* begin = static_cast<const char*>(text);
    // The two flags turn off exceptions and comment support, so malformed text, including empty
    // text, gives a discarded value that the next line catches. The end pointer means the text
    // needs no terminator.
    const nlohmann::json doc = nlohmann::json::parse(begin, begin + length, nullptr, false, false);
    if (doc.is_discarded() || !doc.is_object()) return -11;
    // Works on a copy, so a failure at the third key does not leave the first two changed.
    DebugSettings values = *out;
    if (!debugValue(doc, "netdEnable", &values.netdEnable) ||
        !debugValue(doc, "netdFrameCount", &values.netdFrameCount) ||
        !debugValue(doc, "netdCalcInterval", &values.netdCalcInterval)) {
        return -11;
    }
    *out = values;
    return 0;
}

static void prepareCanvasPainting() {
    TempCanvasPainter::initStatics();
}

// The renderer's resources, the scene-graph back end, the default font and the windows' format.
static void prepareRenderer() {
    RHIPainter::initStatics();
    // A window takes the default format when it is created, so this has to run before any view is
    // loaded.
    QSurfaceFormat::setDefaultFormat(RHIPainter::windowFormat(QSurfaceFormat::defaultFormat()));
}

static void readDebugSettings() {
    formatPath(pathBuffer, sizeof(pathBuffer), "%s/debug.json", appFolders.configDir);
    void* data = nullptr;
    int size = 0;
    // A file that cannot be read leaves the current settings in force, as does one that is
    // rejected below.
    if (Sys_ReadFileAll(pathBuffer, &data, &size) < 0) return;
    DebugSettings read = {0, 0, 0};
    if (readDebugJson(&read, data, size) >= 0) debugSettings = read;
    free(data);
}

// A repeated call returns 0 at once. QApplication keeps a reference to argc and uses argv for its
// whole life, so both must outlive it; this is why argc comes in as a pointer.
int appSetup(int* argc, char** argv) {
    if (appInstance) return 0;
    appMakeFolders();

    formatPath(pathBuffer, sizeof(pathBuffer), "%s/Ovaris-Config/qtlogging.ini", appFolders.exeDir);
    // Set before QApplication exists, because Qt reads such variables while starting. setenv()
    // copies the text, so pathBuffer can be reused, and the last argument 1 replaces a value
    // already present.
    setenv("QT_LOGGING_CONF", pathBuffer, 1);
    setenv("QT_MESSAGE_PATTERN", "%{time yyyy-MM-dd HH:mm:ss.zzz}, %{file}, %{line}: %{message}", 1);
    qInstallMessageHandler(qtMessageHandler);
    formatPath(pathBuffer, sizeof(pathBuffer), "%s/Ovaris-Config/qtquickcontrols2.conf", appFolders.exeDir);
    setenv("QT_QUICK_CONTROLS_CONF", pathBuffer, 1);
    // The font aliases apply from fontconfig's first use on, unless the user chose a configuration.
    formatPath(pathBuffer, sizeof(pathBuffer), "%s/Ovaris-Config/fonts.conf", appFolders.exeDir);
    if (access(pathBuffer, R_OK) == 0) setenv("FONTCONFIG_FILE", pathBuffer, 0);

    Thalox_InitSDK();
    readDebugSettings();
    prepareCanvasPainting();
    prepareRenderer();

    appObject = new QApplication(*argc, argv);
    appEngine = new QQmlApplicationEngine(appObject);
    // A loaded window is made before its scene graph first draws.
    QObject::connect(appEngine, &QQmlApplicationEngine::objectCreated, [](QObject* object, const QUrl&) {
        // A failed load reports a null object, for which the cast gives null and nothing is done.
        if (auto* window = qobject_cast<QQuickWindow*>(object)) RHIPainter::prepareWindow(window);
    });
    appTranslator = new QTranslator(appObject);
    appInstance = new CApp(appObject);
    // Must precede appRun(), since the views look CApp up while loading.
    qmlRegisterSingletonInstance<CApp>("Thalox", 1, 0, "CApp", appInstance);
    appInstance->init();
    return 0;
}

// Returns -7 without setup, -1 when the view cannot be loaded, and otherwise the exit code of the
// event loop.
int appRun(const char* url) {
    if (!appInstance) return -7;
    // load() returns nothing, so failure is recognised by the number of root objects staying the
    // same.
    const qsizetype before = appEngine->rootObjects().size();
    appEngine->load(QUrl(QString::fromUtf8(url)));
    if (appEngine->rootObjects().size() == before) {
        // Nothing would ever end an event loop without a window.
        Log_Print(Log_Default(), LOG_ERROR, "[appRun] cannot load %s, exiting\n\n", url);
        return -1;
    }
    return appObject->exec();
}

// Does nothing without setup or when called again, because the pointer is cleared. The live device
// is stopped while CApp still exists, and the log goes last so that the earlier steps can still
// write to it.
void appCleanup() {
    if (!appInstance) return;
    appInstance->stopLiveDevice();
    delete appInstance;
    appInstance = nullptr;
    Log_Destroy();
}
