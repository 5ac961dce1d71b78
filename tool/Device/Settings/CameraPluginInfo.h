// The camera's add-on services and their shared account. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Shows QML one CameraPluginInfoStruct, which is held twice: as the raw record and as one member
// per property. fromStruct refreshes the members from a record and toStruct writes them into one,
// so an edit made in QML reaches m_info only when toStruct is called on it. The version numbers
// are read-only for QML; the other properties use MEMBER, so Qt itself stores the new value and
// emits the signal.
class CCameraPluginInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
    Q_PROPERTY(int onvif_version READ onvif_version NOTIFY onvif_versionChanged)
    Q_PROPERTY(int gb28181_version READ gb28181_version NOTIFY gb28181_versionChanged)
    Q_PROPERTY(int modbus_version READ modbus_version NOTIFY modbus_versionChanged)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY usernameChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY passwordChanged)
    Q_PROPERTY(bool onvif_enable MEMBER m_onvif_enable NOTIFY onvif_enableChanged)
    Q_PROPERTY(bool gb28181_enable MEMBER m_gb28181_enable NOTIFY gb28181_enableChanged)
    Q_PROPERTY(int modbus_enable MEMBER m_modbus_enable NOTIFY modbus_enableChanged)
    Q_PROPERTY(int wqdatavm_enable MEMBER m_wqdatavm_enable NOTIFY wqdatavm_enableChanged)
    Q_PROPERTY(bool h5_enable MEMBER m_h5_enable NOTIFY h5_enableChanged)

public:
    explicit CCameraPluginInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // Code that writes through this reference must call fromStruct afterwards, or the properties
    // keep their old values.
    CameraPluginInfoStruct& info() { return m_info; }
    int version() const { return m_version; }
    int onvif_version() const { return m_onvif_version; }
    int gb28181_version() const { return m_gb28181_version; }
    int modbus_version() const { return m_modbus_version; }
    static const FieldTable& fields();

signals:
    void versionChanged();
    void onvif_versionChanged();
    void gb28181_versionChanged();
    void modbus_versionChanged();
    void usernameChanged();
    void passwordChanged();
    void onvif_enableChanged();
    void gb28181_enableChanged();
    void modbus_enableChanged();
    void wqdatavm_enableChanged();
    void h5_enableChanged();

private:
    // Bytes that no table row covers stay here as last received, and toStruct leaves them alone.
    CameraPluginInfoStruct m_info;
    int m_version = 0;
    int m_onvif_version = 0;
    int m_gb28181_version = 0;
    int m_modbus_version = 0;
    QString m_username;
    QString m_password;
    bool m_onvif_enable = false;
    bool m_gb28181_enable = false;
    // An int where onvif_enable is a bool, so a value such as 2 survives the round trip instead of
    // coming back as 1.
    int m_modbus_enable = 0;
    int m_wqdatavm_enable = 0;
    bool m_h5_enable = false;
};
