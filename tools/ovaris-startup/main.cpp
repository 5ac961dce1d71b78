// Prints the seconds from the process's start to the first frame of the main
// window (then to the end of the set-up and to the window's creation), and quits. Start-up runs exactly as in the tool's entry function.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "tool/App/Startup.h"

static double secondsSinceProcessStart() {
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

static double setupDone = 0;
static double windowCreated = 0;

// Ends the run at the window's first frame; runs on the render thread.
static void quitAtFirstFrame(QQuickWindow* window) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        static std::atomic<bool> done{false};
        if (done.exchange(true)) return;
        // First frame, then the set-up's end and the main window's creation for the breakdown.
        printf("%.3f %.3f %.3f\n", secondsSinceProcessStart(), setupDone, windowCreated);
        fflush(stdout);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}

// The reference: a bare Qt Quick window of the same size, nothing of the tool.
static int runBare(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    setupDone = secondsSinceProcessStart();
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, [](QObject* object, const QUrl&) {
        windowCreated = secondsSinceProcessStart();
        if (auto* window = qobject_cast<QQuickWindow*>(object)) quitAtFirstFrame(window);
    });
    engine.loadData("import QtQuick\nWindow { width: 1200; height: 800; visible: true; color: \"#1e1f22\" }");
    return app.exec();
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--bare") == 0) return runBare(argc, argv);
    appSetup(&argc, argv);
    setupDone = secondsSinceProcessStart();
    QObject::connect(appEngine, &QQmlApplicationEngine::objectCreated, [](QObject* object, const QUrl&) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) return;
        windowCreated = secondsSinceProcessStart();
        quitAtFirstFrame(window);
    });
    const int result = appRun("qrc:/Views/Main.qml");
    appCleanup();
    return result;
}
