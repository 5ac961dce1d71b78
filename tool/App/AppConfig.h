// The tool's own options: the record in AppConfig.bin, its QML face and the
// manager that loads, applies and saves it. Everything runs on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>

#include "tool/App/AppConfigRecord.h"
#include "tool/Device/Live/DeviceSettings.h"

class CAppConfig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString saveDir READ saveDir WRITE setSaveDir NOTIFY saveDirChanged)
    Q_PROPERTY(int transType READ transType WRITE setTransType NOTIFY transTypeChanged)
    Q_PROPERTY(int chartFifoSize READ chartFifoSize WRITE setChartFifoSize NOTIFY chartFifoSizeChanged)
    Q_PROPERTY(int chartUpdateInterval READ chartUpdateInterval WRITE setChartUpdateInterval
                   NOTIFY chartUpdateIntervalChanged)
    Q_PROPERTY(int displayFpsMax READ displayFpsMax WRITE setDisplayFpsMax NOTIFY displayFpsMaxChanged)

public:
    explicit CAppConfig(QObject* parent = nullptr);

    int language() const { return m_record.language; }
    QString saveDir() const { return m_saveDir; }
    int transType() const { return m_record.transType; }
    int chartFifoSize() const { return m_record.chartFifoSize; }
    int chartUpdateInterval() const { return m_record.chartUpdateInterval; }
    int displayFpsMax() const { return m_record.displayFpsMax; }

    void setLanguage(int value);
    void setSaveDir(const QString& value);
    void setTransType(int value);
    void setChartFifoSize(int value);
    void setChartUpdateInterval(int value);
    void setDisplayFpsMax(int value);

    // Copies rhs's record into this object; rhs's saveDir field gets its last byte forced to 0.
    Q_INVOKABLE void cls2cls(CAppConfig* rhs);
    // The same copy from a bare record, which is modified the same way.
    void copyRecord(AppConfigRecord& source);

    const AppConfigRecord& record() const { return m_record; }
    AppConfigRecord& record() { return m_record; }

signals:
    void languageChanged();
    void saveDirChanged();
    void transTypeChanged();
    void chartFifoSizeChanged();
    void chartUpdateIntervalChanged();
    void displayFpsMaxChanged();

private:
    bool storeSaveDir(const QString& value);

    AppConfigRecord m_record;
    QString m_saveDir;
};

class CConfigManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CAppConfig* config READ config CONSTANT)

public:
    explicit CConfigManager(QObject* parent = nullptr);

    CAppConfig* config() { return &m_config; }
    // What the camera side reads: the save folder and transport follow the
    // settings at once, the chart and display values from initConfig on.
    const DeviceSettings& deviceSettings() const { return m_deviceSettings; }

    // Registers the QML types and loads AppConfig.bin or the defaults.
    // Returns the byte comparison's result with the current record, or -5.
    int init();
    void initConfig();
    // 0 when nothing changed, else the write's result (1 written, or a negative code).
    Q_INVOKABLE int save(CAppConfig* cls);

private:
    CAppConfig m_config;
    DeviceSettings m_deviceSettings;
};

// The defaults with the Data folder as the save folder.
void makeDefaultAppConfig(AppConfigRecord& record);
