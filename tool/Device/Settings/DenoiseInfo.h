// Denoising settings. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

class CDenoiseInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int type MEMBER m_type NOTIFY typeChanged)
    Q_PROPERTY(int gf_radius MEMBER m_gf_radius NOTIFY gf_radiusChanged)
    Q_PROPERTY(int gf_regular MEMBER m_gf_regular NOTIFY gf_regularChanged)

public:
    explicit CDenoiseInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    DenoiseInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void typeChanged();
    void gf_radiusChanged();
    void gf_regularChanged();

private:
    DenoiseInfoStruct m_info;
    int m_type = 0;
    int m_gf_radius = 0;
    int m_gf_regular = 0;
};
