/*
 * Creates the four managers, publishes them in appManagers and later initialises them in a fixed
 * order. Construction only wires them together; init then loads the settings on which the language
 * depends.
 */
#include "tool/App/App.h"

#include <QApplication>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTranslator>

#include "tool/App/Startup.h"

AppManagers appManagers;

// Members are initialised in the order of their declaration, so m_configManager exists by the time
// the device manager asks it for its settings.
CApp::CApp(QObject* parent)
    : QObject(parent),
      m_commonManager(new CCommonManager()),
      m_configManager(new CConfigManager()),
      m_tempCanvasManager(new TempCanvasManager()),
      m_deviceManager(new CDeviceManager(m_configManager->deviceSettings())) {
    appManagers.common = m_commonManager;
    appManagers.config = m_configManager;
    appManagers.tempCanvas = m_tempCanvasManager;
    appManagers.device = m_deviceManager;
}

bool CApp::debug_netdEnable() const {
    return debugSettings.netdEnable != 0;
}

// setLanguage reads the configuration that the first call loads, so it can't move ahead of it.
// Only the device manager's result is returned; a failed settings load doesn't stop the start.
int CApp::init() {
    m_configManager->init();
    setLanguage();
    m_commonManager->init();
    initTemperatureTypes();
    return initDeviceTypes();
}

int CApp::initTemperatureTypes() {
    return m_tempCanvasManager->init();
}

int CApp::initDeviceTypes() {
    return m_deviceManager->init();
}

bool CApp::stopLiveDevice(int timeoutMs) {
    return m_deviceManager->device()->stopAndWait(timeoutMs);
}

const char* CApp::localeName(int language) {
    return language == 1 ? "en_US" : "zh_CN";
}

const char* CApp::fontFamily(int language) {
    return language == 1 ? "Times New Roman" : "SimSun";
}

int CApp::setLanguage() {
    const int language = m_configManager->config()->language();
    QFont font(QString::fromUtf8(fontFamily(language)));
    font.setPointSize(12);
    QApplication::setFont(font);
    const QString file = QStringLiteral("%1/Ovaris.%2.qm").arg(appFolders.configDirText, localeName(language));
    // For language 1 the file is Ovaris.en_US.qm in the configuration folder. If it can't be
    // loaded, this call installs no translator and still returns 0.
    if (appTranslator && appTranslator->load(file)) QCoreApplication::installTranslator(appTranslator);
    return 0;
}
