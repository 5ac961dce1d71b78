// Destriping settings. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Holds the destriping record next to an int copy of each field that QML can bind to and edit.
// Edits change only the int copies; toStruct carries them into a record, and fromStruct or reset
// replaces them from one. Each property has its own signal, emitted when its value changes.
class CDestripInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int type MEMBER m_type NOTIFY typeChanged)
    Q_PROPERTY(int s0_radius MEMBER m_s0_radius NOTIFY s0_radiusChanged)
    Q_PROPERTY(int s0_regular MEMBER m_s0_regular NOTIFY s0_regularChanged)
    Q_PROPERTY(int s1_radius MEMBER m_s1_radius NOTIFY s1_radiusChanged)
    Q_PROPERTY(int s1_regular MEMBER m_s1_regular NOTIFY s1_regularChanged)
    Q_PROPERTY(int sub_y MEMBER m_sub_y NOTIFY sub_yChanged)
    Q_PROPERTY(int sub_t MEMBER m_sub_t NOTIFY sub_tChanged)

public:
    explicit CDestripInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // Filling the record through this reference does not touch the properties; a fromStruct call
    // on it has to follow.
    DestripInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void typeChanged();
    void s0_radiusChanged();
    void s0_regularChanged();
    void s1_radiusChanged();
    void s1_regularChanged();
    void sub_yChanged();
    void sub_tChanged();

private:
    DestripInfoStruct m_info;
    int m_type = 0;
    int m_s0_radius = 0;
    int m_s0_regular = 0;
    int m_s1_radius = 0;
    int m_s1_regular = 0;
    int m_sub_y = 0;
    int m_sub_t = 0;
};
