// The root of the tool's object model as QML sees it: the singleton CApp of the
// module Thalox 1.0. It lives on the GUI thread; its parent is the application object.
#pragma once

#include <QObject>
#include <QString>

#include "tool/App/AppConfig.h"
#include "tool/App/CommonManager.h"
#include "tool/Device/Live/DeviceManager.h"
#include "tool/Temp/TempCanvasManager.h"

// The managers have no parent and outlive CApp until the process ends; they stay
// reachable from here once CApp is gone.
struct AppManagers {
    CCommonManager* common = nullptr;
    CConfigManager* config = nullptr;
    TempCanvasManager* tempCanvas = nullptr;
    CDeviceManager* device = nullptr;
};
extern AppManagers appManagers;

class CApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(CCommonManager* commonManager READ commonManager CONSTANT)
    Q_PROPERTY(CConfigManager* configManager READ configManager CONSTANT)
    Q_PROPERTY(CDeviceManager* deviceManager READ deviceManager CONSTANT)
    Q_PROPERTY(TempCanvasManager* tempCanvasManager READ tempCanvasManager CONSTANT)
    Q_PROPERTY(bool debug_netdEnable READ debug_netdEnable CONSTANT)

public:
    explicit CApp(QObject* parent = nullptr);

    QString appName() const { return QStringLiteral("Ovaris"); }
    QString appVersion() const { return QStringLiteral("1.5.0.0922"); }
    CCommonManager* commonManager() const { return m_commonManager; }
    CConfigManager* configManager() const { return m_configManager; }
    CDeviceManager* deviceManager() const { return m_deviceManager; }
    TempCanvasManager* tempCanvasManager() const { return m_tempCanvasManager; }
    bool debug_netdEnable() const;

    // Second start-up stage: settings, language, then the remaining QML types.
    int init();
    // Applies the language of the current settings; returns 0.
    Q_INVOKABLE int setLanguage();
    // Stops the live device with a bounded wait, so that no preview thread is left
    // emitting while the process's static objects go. Runs at shutdown; true when
    // the device ended idle in time.
    bool stopLiveDevice(int timeoutMs = 10000);

    // The locale and font family that setLanguage picks for a language value.
    static const char* localeName(int language);
    static const char* fontFamily(int language);

private:
    int initTemperatureTypes();
    int initDeviceTypes();

    CCommonManager* m_commonManager;
    CConfigManager* m_configManager;
    TempCanvasManager* m_tempCanvasManager;
    CDeviceManager* m_deviceManager;
};
