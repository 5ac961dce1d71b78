#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQuickTest>

// Gives the cases the folder for their screenshots.
class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        // Qt warns without a private runtime folder.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QString dir = QDir::tempPath() + "/ovaris-ukt-runtime";
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
        }
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        const QString dir = qEnvironmentVariable("THALOX_SCREENSHOTS", QStringLiteral("."));
        QDir().mkpath(dir);
        engine->rootContext()->setContextProperty("screenshotDir", dir);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ukt, Setup)

#include "tst_ukt.moc"
