#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

// Gives the cases the folder for their screenshots, and checks for leaks while
// the libraries Qt loaded are still mapped (the check at exit is turned off by
// the test's LSAN_OPTIONS: by then they are unloaded and cannot be told apart).
class Setup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        const QString dir = qEnvironmentVariable("THALOX_SCREENSHOTS", QStringLiteral("."));
        QDir().mkpath(dir);
        engine->rootContext()->setContextProperty("screenshotDir", dir);
    }
    void cleanupTestCase() {
#ifdef __SANITIZE_ADDRESS__
        if (__lsan_do_recoverable_leak_check() != 0) {
            fprintf(stderr, "memory leaks found\n");
            fflush(stderr);
            _Exit(1);
        }
#endif
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ukt, Setup)

#include "tst_ukt.moc"
