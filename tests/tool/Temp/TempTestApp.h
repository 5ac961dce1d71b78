#pragma once
// One QGuiApplication on the offscreen platform for tests of the canvas's
// logic (no display needed); fails a test on any Qt warning.
#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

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
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            static QByteArray dir = QByteArray("/tmp/temp_tests_runtime_") + QByteArray::number(qint64(getpid()));
            mkdir(dir.constData(), 0700);
            qputenv("XDG_RUNTIME_DIR", dir);
        }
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
