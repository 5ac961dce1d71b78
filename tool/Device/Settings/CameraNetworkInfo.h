// The camera's IP settings. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Every property here can be written from QML. The generated setters store the text they are
// given, so a mistyped address is not noticed at that point; it meets the table's conversion only
// when toStruct runs.
class CCameraNetworkInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool useStaticIp MEMBER m_useStaticIp NOTIFY useStaticIpChanged)
    Q_PROPERTY(QString staticIp MEMBER m_staticIp NOTIFY staticIpChanged)
    Q_PROPERTY(QString subnetMask MEMBER m_subnetMask NOTIFY subnetMaskChanged)
    Q_PROPERTY(QString gateway MEMBER m_gateway NOTIFY gatewayChanged)
    Q_PROPERTY(QString macAddr MEMBER m_macAddr NOTIFY macAddrChanged)
    Q_PROPERTY(QString dns MEMBER m_dns NOTIFY dnsChanged)
    Q_PROPERTY(QString dns2 MEMBER m_dns2 NOTIFY dns2Changed)
    Q_PROPERTY(int mtu MEMBER m_mtu NOTIFY mtuChanged)

public:
    explicit CCameraNetworkInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // In this record the addresses are 32-bit numbers, while the properties hold them as text.
    // Changing the record here leaves the properties as they were until fromStruct is called.
    CameraNetworkInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void useStaticIpChanged();
    void staticIpChanged();
    void subnetMaskChanged();
    void gatewayChanged();
    void macAddrChanged();
    void dnsChanged();
    void dns2Changed();
    void mtuChanged();

private:
    CameraNetworkInfoStruct m_info;
    // These initial values last only until the constructor's reset converts the default record
    // into them.
    bool m_useStaticIp = false;
    QString m_staticIp;
    QString m_subnetMask;
    QString m_gateway;
    QString m_macAddr;
    QString m_dns;
    QString m_dns2;
    int m_mtu = 0;
};
