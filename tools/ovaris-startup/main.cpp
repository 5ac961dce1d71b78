// Prints the seconds from the process's start to the first frame of the main
// window, then quits. Start-up runs exactly as in the tool's entry function.
#include <QCoreApplication>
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

int main(int argc, char** argv) {
    appSetup(&argc, argv);
    QObject::connect(appEngine, &QQmlApplicationEngine::objectCreated, [](QObject* object, const QUrl&) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) return;
        // Runs on the render thread, right after the frame was swapped.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
            static std::atomic<bool> done{false};
            if (done.exchange(true)) return;
            printf("%.3f\n", secondsSinceProcessStart());
            fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }, Qt::DirectConnection);
    });
    const int result = appRun("qrc:/Views/Main.qml");
    appCleanup();
    return result;
}
