// Analogue output, its colour mapping and the H.264 encoder. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"
#include "tool/Temp/StretchFields.h"

// Offers the output, stretch and encoder settings to QML and holds the SDK record they are
// converted from. Members such as m_gain and m_ct_color0 are not spelled out in the class:
// TEMP_STRETCH_FIELDS expands to them, and the source file expands the same list into their table
// rows. fromStruct() and toStruct() then treat both groups alike. Property writes reach the
// members alone, so toStruct() is needed to get them into a record.
class CTvoutInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enableTvout MEMBER m_enableTvout NOTIFY enableTvoutChanged)
    Q_PROPERTY(int zoom MEMBER m_zoom NOTIFY zoomChanged)
    Q_PROPERTY(int paletteType MEMBER m_paletteType NOTIFY paletteTypeChanged)
    Q_PROPERTY(int strechType MEMBER m_strechType NOTIFY strechTypeChanged)
    Q_PROPERTY(float gain MEMBER m_gain NOTIFY gainChanged)
    Q_PROPERTY(int temp2gray MEMBER m_temp2gray NOTIFY temp2grayChanged)
    Q_PROPERTY(int ddeLevel MEMBER m_ddeLevel NOTIFY ddeLevelChanged)
    Q_PROPERTY(int xuiDisplayFlags MEMBER m_xuiDisplayFlags NOTIFY xuiDisplayFlagsChanged)
    Q_PROPERTY(bool man_enable MEMBER m_man_enable NOTIFY man_enableChanged)
    Q_PROPERTY(float man_temp0 MEMBER m_man_temp0 NOTIFY man_temp0Changed)
    Q_PROPERTY(float man_temp1 MEMBER m_man_temp1 NOTIFY man_temp1Changed)
    Q_PROPERTY(int ct_type MEMBER m_ct_type NOTIFY ct_typeChanged)
    Q_PROPERTY(float ct_temp0 MEMBER m_ct_temp0 NOTIFY ct_temp0Changed)
    Q_PROPERTY(float ct_temp1 MEMBER m_ct_temp1 NOTIFY ct_temp1Changed)
    Q_PROPERTY(QColor ct_color0 MEMBER m_ct_color0 NOTIFY ct_color0Changed)
    Q_PROPERTY(QColor ct_color1 MEMBER m_ct_color1 NOTIFY ct_color1Changed)
    Q_PROPERTY(int h264_bitrate MEMBER m_h264_bitrate NOTIFY h264_bitrateChanged)
    Q_PROPERTY(int h264_gopSize MEMBER m_h264_gopSize NOTIFY h264_gopSizeChanged)

public:
    explicit CTvoutInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // Writing through this reference bypasses the members and their signals; fromStruct() brings
    // them back in step.
    TvoutInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void enableTvoutChanged();
    void zoomChanged();
    void paletteTypeChanged();
    void strechTypeChanged();
    void gainChanged();
    void temp2grayChanged();
    void ddeLevelChanged();
    void xuiDisplayFlagsChanged();
    void man_enableChanged();
    void man_temp0Changed();
    void man_temp1Changed();
    void ct_typeChanged();
    void ct_temp0Changed();
    void ct_temp1Changed();
    void ct_color0Changed();
    void ct_color1Changed();
    void h264_bitrateChanged();
    void h264_gopSizeChanged();

private:
    // The constructor clears it through reset() before anything is read from it.
    TvoutInfoStruct m_info;
    bool m_enableTvout = false;
    int m_zoom = 0;
    int m_xuiDisplayFlags = 0;
    // A field added to the shared list gains its member here and its table row in the source file,
    // but its property and signal have to be written by hand. TvoutInfoStruct needs a field of the
    // same name, or the row does not compile.
    TEMP_STRETCH_FIELDS(TEMP_STRETCH_MEMBER)  // reset() replaces the defaults
    int m_h264_bitrate = 0;
    int m_h264_gopSize = 0;
};
