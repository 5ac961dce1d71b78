#pragma once
// One QGuiApplication on the offscreen platform for tests of the canvas's
// logic (no display needed); fails a test on any Qt warning.
#include <QGuiApplication>

#include <atomic>
#include <cstdio>

inline std::atomic<int>& TempQtWarnings()
{
    static std::atomic<int> n{0};
    return n;
}

inline void TempEnsureApp()
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtDebugMsg || type == QtInfoMsg)
                return;
            ++TempQtWarnings();
            std::fprintf(stderr, "Qt warning: %s\n", qPrintable(msg));
        });
        static int argc = 1;
        static char name[] = "temp_tests";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}
