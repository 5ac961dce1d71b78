#include "tool/App/App.h"

#include <QApplication>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTranslator>

#include "tool/App/Startup.h"
#include "tool/Device/DeviceUtilDMV.h"
#include "tool/Device/DeviceUtilQ512K.h"

AppManagers appManagers;

CApp::CApp(QObject* parent)
    : QObject(parent),
      m_commonManager(new CCommonManager()),
      m_configManager(new CConfigManager()),
      m_utilQ512K(new CDeviceUtilQ512K()),
      m_utilDMV(new CDeviceUtilDMV()) {
    appManagers.common = m_commonManager;
    appManagers.config = m_configManager;
    appManagers.utilQ512K = m_utilQ512K;
    appManagers.utilDMV = m_utilDMV;
}

bool CApp::debug_netdEnable() const {
    return debugSettings.netdEnable != 0;
}

int CApp::init() {
    m_configManager->init();
    setLanguage();
    m_commonManager->init();
    initTemperatureTypes();
    return initDeviceTypes();
}

// The temperature canvas manager registers its types here once it exists.
int CApp::initTemperatureTypes() {
    return 0;
}

// The device manager registers its types and prepares the live device's chart
// here once it exists.
int CApp::initDeviceTypes() {
    qmlRegisterType<CDeviceUtilQ512K>("Thalox", 1, 0, "CDeviceUtilQ512K");
    qmlRegisterType<CDeviceUtilDMV>("Thalox", 1, 0, "CDeviceUtilDMV");
    // The preview page and the service dialogs reach the utilities by these names.
    if (appEngine) {
        appEngine->rootContext()->setContextProperty(QStringLiteral("utilQ512K"), m_utilQ512K);
        appEngine->rootContext()->setContextProperty(QStringLiteral("utilDMV"), m_utilDMV);
    }
    return 0;
}

// Nothing runs a live device yet; the device manager's stop joins here.
void CApp::stopLiveDevice() {}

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
    if (appTranslator && appTranslator->load(file)) QCoreApplication::installTranslator(appTranslator);
    return 0;
}
