// Registration with a GB28181 platform. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Gives QML the GB28181 settings as properties and keeps the matching SDK record in m_info.
// Property writes change the members and emit their signals when a value differs, without touching
// m_info. fromStruct() loads the members from a record and toStruct() fills a caller's buffer,
// both driven by the table from fields().
class CGB28181Info : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int headVersion READ headVersion NOTIFY headVersionChanged)
    Q_PROPERTY(bool headEnable MEMBER m_headEnable NOTIFY headEnableChanged)
    Q_PROPERTY(QString serverId MEMBER m_serverId NOTIFY serverIdChanged)
    Q_PROPERTY(QString serverIp MEMBER m_serverIp NOTIFY serverIpChanged)
    Q_PROPERTY(int serverPort MEMBER m_serverPort NOTIFY serverPortChanged)
    Q_PROPERTY(QString deviceId MEMBER m_deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(int devicePort MEMBER m_devicePort NOTIFY devicePortChanged)
    Q_PROPERTY(int devicePortRtp MEMBER m_devicePortRtp NOTIFY devicePortRtpChanged)
    Q_PROPERTY(QString streamId MEMBER m_streamId NOTIFY streamIdChanged)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY usernameChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY passwordChanged)
    Q_PROPERTY(int keepAliveInterval MEMBER m_keepAliveInterval NOTIFY keepAliveIntervalChanged)

public:
    explicit CGB28181Info(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    // Invokable so that QML can restore the defaults; edits held in the members are overwritten.
    Q_INVOKABLE void reset() override;

    // A caller that edits the record through this reference has to run fromStruct() on it before
    // the properties can follow.
    GB28181InfoStruct& info() { return m_info; }
    // The property has READ but no WRITE, so QML can show this value and not change it; it comes
    // in from the record.
    int headVersion() const { return m_headVersion; }
    static const FieldTable& fields();

signals:
    void headVersionChanged();
    void headEnableChanged();
    void serverIdChanged();
    void serverIpChanged();
    void serverPortChanged();
    void deviceIdChanged();
    void devicePortChanged();
    void devicePortRtpChanged();
    void streamIdChanged();
    void usernameChanged();
    void passwordChanged();
    void keepAliveIntervalChanged();

private:
    // Has no initialiser here; the constructor fills it through reset().
    GB28181InfoStruct m_info;
    int m_headVersion = 0;
    bool m_headEnable = false;
    QString m_serverId;
    QString m_serverIp;
    int m_serverPort = 0;
    QString m_deviceId;
    int m_devicePort = 0;
    int m_devicePortRtp = 0;
    QString m_streamId;
    QString m_username;
    QString m_password;
    int m_keepAliveInterval = 0;
};
