// Corrections of measured temperatures. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Offers ten float corrections and one switch to QML as properties, and keeps an SDK record of
// type FixInfoStruct beside them. A property write from QML stores the member and emits its
// changed signal when the value differs; it leaves m_info as it was. fromStruct() and toStruct()
// are the overrides through which values travel between these members and a record in the SDK's
// layout, so the two copies agree only after such a conversion.
class CFixInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float atmosphericTemperature MEMBER m_atmosphericTemperature NOTIFY atmosphericTemperatureChanged)
    Q_PROPERTY(float relativeHumidity MEMBER m_relativeHumidity NOTIFY relativeHumidityChanged)
    Q_PROPERTY(float visibility MEMBER m_visibility NOTIFY visibilityChanged)
    Q_PROPERTY(float rainfallIntensity MEMBER m_rainfallIntensity NOTIFY rainfallIntensityChanged)
    Q_PROPERTY(float snowfallIntensity MEMBER m_snowfallIntensity NOTIFY snowfallIntensityChanged)
    Q_PROPERTY(float targetDistance MEMBER m_targetDistance NOTIFY targetDistanceChanged)
    Q_PROPERTY(float globalEmissivity MEMBER m_globalEmissivity NOTIFY globalEmissivityChanged)
    Q_PROPERTY(float infraredWindowTrans MEMBER m_infraredWindowTrans NOTIFY infraredWindowTransChanged)
    Q_PROPERTY(float tempOffset MEMBER m_tempOffset NOTIFY tempOffsetChanged)
    Q_PROPERTY(bool enableAtmFix MEMBER m_enableAtmFix NOTIFY enableAtmFixChanged)
    Q_PROPERTY(float infraredWindowTempOffset MEMBER m_infraredWindowTempOffset NOTIFY infraredWindowTempOffsetChanged)

public:
    explicit CFixInfo(QObject* parent = nullptr);

    // Data and size describe a raw record, so the caller has to pass bytes laid out as a
    // FixInfoStruct.
    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // Hands out the record itself, not a copy. Writing through the reference changes no property
    // member and emits no signal.
    FixInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void atmosphericTemperatureChanged();
    void relativeHumidityChanged();
    void visibilityChanged();
    void rainfallIntensityChanged();
    void snowfallIntensityChanged();
    void targetDistanceChanged();
    void globalEmissivityChanged();
    void infraredWindowTransChanged();
    void tempOffsetChanged();
    void enableAtmFixChanged();
    void infraredWindowTempOffsetChanged();

private:
    FixInfoStruct m_info;
    // C++ code that assigns these members directly has to emit the matching signal itself, or QML
    // bindings keep showing the old value.
    float m_atmosphericTemperature = 0.0f;
    float m_relativeHumidity = 0.0f;
    float m_visibility = 0.0f;
    float m_rainfallIntensity = 0.0f;
    float m_snowfallIntensity = 0.0f;
    float m_targetDistance = 0.0f;
    float m_globalEmissivity = 0.0f;
    float m_infraredWindowTrans = 0.0f;
    float m_tempOffset = 0.0f;
    bool m_enableAtmFix = false;
    float m_infraredWindowTempOffset = 0.0f;
};
