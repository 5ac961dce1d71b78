// Timing of the flat-field correction. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Each setting exists twice: as a raw field in m_info and as a decoded member behind a property. A
// write from QML goes to the decoded member alone and leaves m_info as it was; toStruct() is the
// way back into a record. A new setting needs a property, a signal, a member and a table row.
class CFFCInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int frames_skipped_after_close MEMBER m_frames_skipped_after_close NOTIFY frames_skipped_after_closeChanged)
    Q_PROPERTY(int frames_accumlated_when_closed MEMBER m_frames_accumlated_when_closed NOTIFY frames_accumlated_when_closedChanged)
    Q_PROPERTY(int frames_skipped_after_open MEMBER m_frames_skipped_after_open NOTIFY frames_skipped_after_openChanged)
    Q_PROPERTY(bool nst_enable MEMBER m_nst_enable NOTIFY nst_enableChanged)
    Q_PROPERTY(int time_interval MEMBER m_time_interval NOTIFY time_intervalChanged)
    Q_PROPERTY(int temp_interval MEMBER m_temp_interval NOTIFY temp_intervalChanged)
    Q_PROPERTY(int af_rebound MEMBER m_af_rebound NOTIFY af_reboundChanged)
    Q_PROPERTY(int fpa_shutter MEMBER m_fpa_shutter NOTIFY fpa_shutterChanged)
    Q_PROPERTY(int time_interval_sec MEMBER m_time_interval_sec NOTIFY time_interval_secChanged)

public:
    explicit CFFCInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // Gives write access to the raw record. Changing a field through it neither updates the
    // properties nor emits a signal; fromStruct() has to run afterwards.
    FFCInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    // For MEMBER properties Qt emits these signals when a write through the property system
    // changes the value. C++ code that assigns a member directly has to emit the signal itself.
    void frames_skipped_after_closeChanged();
    void frames_accumlated_when_closedChanged();
    void frames_skipped_after_openChanged();
    void nst_enableChanged();
    void time_intervalChanged();
    void temp_intervalChanged();
    void af_reboundChanged();
    void fpa_shutterChanged();
    void time_interval_secChanged();

private:
    // Has no initializer here; the constructor's reset() zeroes it.
    FFCInfoStruct m_info;
    int m_frames_skipped_after_close = 0;
    int m_frames_accumlated_when_closed = 0;
    int m_frames_skipped_after_open = 0;
    bool m_nst_enable = false;
    int m_time_interval = 0;
    int m_temp_interval = 0;
    int m_af_rebound = 0;
    int m_fpa_shutter = 0;
    int m_time_interval_sec = 0;
};
