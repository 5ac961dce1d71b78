// The camera's serial port. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Presents the serial port settings to QML as six integer properties backed by an SDK record. The
// members are the copy QML edits; fromStruct() fills them from a record and toStruct() writes a
// record out, so an edit reaches the SDK's layout only through toStruct().
class CSerialPortInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int usage MEMBER m_usage NOTIFY usageChanged)
    Q_PROPERTY(int portAddr MEMBER m_portAddr NOTIFY portAddrChanged)
    Q_PROPERTY(int baudRate MEMBER m_baudRate NOTIFY baudRateChanged)
    Q_PROPERTY(int dataBits MEMBER m_dataBits NOTIFY dataBitsChanged)
    Q_PROPERTY(int stopBits MEMBER m_stopBits NOTIFY stopBitsChanged)
    Q_PROPERTY(int parity MEMBER m_parity NOTIFY parityChanged)

public:
    explicit CSerialPortInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // Exposes the live record; changes made here stay invisible to the properties until
    // fromStruct() loads them.
    SerialPortInfoStruct& info() { return m_info; }
    // Static, so the field layout can be read without creating an object.
    static const FieldTable& fields();

signals:
    void usageChanged();
    void portAddrChanged();
    void baudRateChanged();
    void dataBitsChanged();
    void stopBitsChanged();
    void parityChanged();

private:
    SerialPortInfoStruct m_info;
    int m_usage = 0;
    int m_portAddr = 0;
    int m_baudRate = 0;
    int m_dataBits = 0;
    int m_stopBits = 0;
    int m_parity = 0;
};
