// Prints the seconds from the process's start to the first frame of the main
// window (then to the end of the set-up and to the window's creation), and quits.
// Start-up runs exactly as in the tool's entry function. --stages prints each
// step's time instead (--stages --bare: the reference's steps).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/Process.h"
#include "tool/App/Startup.h"

static double setupDone = 0;
static double windowCreated = 0;

// Ends the run at the window's first frame, after the report; runs on the render thread.
static void quitAtFirstFrame(QQuickWindow* window, void (*report)()) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [report] {
        static std::atomic<bool> done{false};
        if (done.exchange(true)) return;
        report();
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}

// First frame, then the set-up's end and the main window's creation for the breakdown.
static void printTimes() {
    printf("%.3f %.3f %.3f\n", plat::SecondsSinceProcessStart(), setupDone, windowCreated);
    fflush(stdout);
}

static const char kBareWindow[] = "import QtQuick\nWindow { width: 1200; height: 800; visible: true; color: \"#1e1f22\" }";

// The reference: a bare Qt Quick window of the same size, nothing of the tool.
static int runBare(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    setupDone = plat::SecondsSinceProcessStart();
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, [](QObject* object, const QUrl&) {
        windowCreated = plat::SecondsSinceProcessStart();
        if (auto* window = qobject_cast<QQuickWindow*>(object)) quitAtFirstFrame(window, printTimes);
    });
    engine.loadData(kBareWindow);
    return app.exec();
}

static double threadCpu() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The step's time since the process's start and the CPU time of the thread that reached it.
static void stage(const char* name) {
    fprintf(stderr, "  %-26s %.3f s (CPU of its thread %.3f s)\n", name, plat::SecondsSinceProcessStart(), threadCpu());
}

// The same start-up (or the reference's with --bare) in steps, each printed:
// compiling the main window's component (its imports' types) and creating it
// are timed apart; the frame's steps run on the render thread.
static int runStages(int argc, char** argv, bool bare) {
    stage("main entered");
    QGuiApplication* bareApp = nullptr;
    QQmlApplicationEngine* engine = nullptr;
    if (bare) {
        bareApp = new QGuiApplication(argc, argv);
        engine = new QQmlApplicationEngine(bareApp);
    } else {
        appSetup(&argc, argv);
        engine = appEngine;
    }
    stage("set-up done");
    QQmlComponent component(engine);
    if (bare)
        component.setData(kBareWindow, QUrl());
    else
        component.loadUrl(QUrl(QStringLiteral("qrc:/Views/Main.qml")));
    stage("main window compiled");
    QObject* object = component.create();
    stage("main window created");
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) return -1;
    QObject::connect(window, &QQuickWindow::sceneGraphInitialized, [] { stage("scene graph initialised"); });
    QObject::connect(window, &QQuickWindow::beforeRendering, [] {
        static std::atomic<bool> once{false};
        if (!once.exchange(true)) stage("first frame rendering");
    });
    quitAtFirstFrame(window, [] { stage("first frame swapped"); });
    const int result = QCoreApplication::exec();
    delete object;
    if (bare)
        delete bareApp;
    else
        appCleanup();
    return result;
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--bare") == 0) return runBare(argc, argv);
    if (argc > 1 && strcmp(argv[1], "--stages") == 0) return runStages(argc, argv, argc > 2 && strcmp(argv[2], "--bare") == 0);
    appSetup(&argc, argv);
    setupDone = plat::SecondsSinceProcessStart();
    QObject::connect(appEngine, &QQmlApplicationEngine::objectCreated, [](QObject* object, const QUrl&) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) return;
        windowCreated = plat::SecondsSinceProcessStart();
        quitAtFirstFrame(window, printTimes);
    });
    const int result = appRun("qrc:/Views/Main.qml");
    appCleanup();
    return result;
}
