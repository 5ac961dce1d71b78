// Service utility of the Q512K family: reads the detector's bias record, shows it
// as a text report and sends a new voltage offset. It holds a camera login of its
// own. GUI thread only; every call blocks while its SDK request runs.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Service/UtilLogin.h"

class CDeviceUtilQ512K : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the device manager")
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QString fpaInfo READ fpaInfo NOTIFY fpaInfoChanged)
    Q_PROPERTY(double volOffset READ volOffset WRITE setVolOffset NOTIFY volOffsetChanged)

public:
    explicit CDeviceUtilQ512K(QObject* parent = nullptr);
    ~CDeviceUtilQ512K() override;

    QString deviceId() const { return m_deviceId; }
    QString fpaInfo() const { return m_fpaInfo; }
    double volOffset() const { return m_volOffset; }
    void setVolOffset(double v);

    // Logs in, checks the family ("HTB" in the software id) and reads the bias
    // record; 0 or more with the login open, else a negative code and no login.
    Q_INVOKABLE int init(QString deviceIp);
    Q_INVOKABLE void free();
    // Sends volOffset (volts) as ControlX 16; -7 without a login, -8 when the
    // value is not a number or its code does not fit the record's field.
    Q_INVOKABLE int applyVolOffset();

    // The report text of a bias record.
    static QString reportText(const FPAInfoJXStruct& record);
    // The ControlX word of an offset in volts: truncated toward zero; false when
    // the value is not a number or outside the int16 field.
    static bool volOffsetCode(double volts, int32_t* code);

signals:
    void deviceIdChanged();
    void fpaInfoChanged();
    void volOffsetChanged();

private:

    QString m_deviceId;
    QString m_fpaInfo;
    double m_volOffset = 0;
    CameraLogin m_login;
    FPAInfoJXStruct m_record;
};
