// The camera's clock sources. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

class CCameraTimeInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ntpServer MEMBER m_ntpServer NOTIFY ntpServerChanged)
    Q_PROPERTY(QString ntpServer2 MEMBER m_ntpServer2 NOTIFY ntpServer2Changed)
    Q_PROPERTY(QString timeZone MEMBER m_timeZone NOTIFY timeZoneChanged)

public:
    explicit CCameraTimeInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    CameraTimeInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void ntpServerChanged();
    void ntpServer2Changed();
    void timeZoneChanged();

private:
    CameraTimeInfoStruct m_info;
    QString m_ntpServer;
    QString m_ntpServer2;
    QString m_timeZone;
};
