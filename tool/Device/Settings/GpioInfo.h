// Types of the camera's two inputs and two outputs. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

class CGpioInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int input0 MEMBER m_input0 NOTIFY input0Changed)
    Q_PROPERTY(int input1 MEMBER m_input1 NOTIFY input1Changed)
    Q_PROPERTY(int output0 MEMBER m_output0 NOTIFY output0Changed)
    Q_PROPERTY(int output1 MEMBER m_output1 NOTIFY output1Changed)

public:
    explicit CGpioInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    GpioInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void input0Changed();
    void input1Changed();
    void output0Changed();
    void output1Changed();

private:
    GpioInfoStruct m_info;
    int m_input0 = 0;
    int m_input1 = 0;
    int m_output0 = 0;
    int m_output1 = 0;
};
