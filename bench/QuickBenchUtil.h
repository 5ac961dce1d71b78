// What the benchmarks that open a Qt Quick window share: the application on the
// OpenGL scene graph, a wait that handles events and their --seconds=N option.
#pragma once

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bench {

// The program's application, made at the first call; name is the program's.
inline QGuiApplication* QuickApp(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QGuiApplication* app = nullptr;
    if (!app) {
        // The scene graph draws RHI items on OpenGL only.
        if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        app = new QGuiApplication(argc, argv);
    }
    return app;
}

inline void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Takes --seconds=N (at least 0.2) out of the arguments before the library reads the rest.
inline void TakeSecondsOption(int* argc, char** argv, double* seconds) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            *seconds = std::max(0.2, std::atof(argv[i] + 10));
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
}

}  // namespace bench
