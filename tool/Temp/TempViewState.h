/*
 * Three QObject classes expose values to QML as properties with change signals. C++ code feeds
 * TempDataState through its setters or updateFromHead, and QML can only read it. TempImageConfig
 * can be written from QML, and toStruct turns its properties into an StrCtl. TempPaletteData keeps
 * a manual and a global range and presents one of them as the effective range. The classes hold no
 * references to each other, so carrying a value from one to another is up to the code that uses
 * them.
 */
#pragma once
// State shown and edited next to a temperature canvas: the live readings, the
// user's image settings and one canvas's palette range. GUI thread only.

#include "StretchFields.h"
#include "ThaloxSDK.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Packs a temperature as signed 16-bit tenths of a degree, truncated toward
// zero; values outside the 32-bit range are clamped first and NaN packs as 0.
int16_t TempPackTenths(float value);

// No property has a WRITE and no setter is invokable, which is what keeps QML from altering a
// reading. A new reading also needs a line in reset, or it keeps its old value when the others are
// cleared.
class TempDataState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float fps READ fps NOTIFY fpsChanged)
    Q_PROPERTY(float fpaTemp READ fpaTemp NOTIFY fpaTempChanged)
    Q_PROPERTY(float shellTemp READ shellTemp NOTIFY shellTempChanged)
    Q_PROPERTY(float shellTempHW READ shellTempHW NOTIFY shellTempHWChanged)
    Q_PROPERTY(int gpioInput READ gpioInput NOTIFY gpioInputChanged)
    Q_PROPERTY(float maxTemp READ maxTemp NOTIFY maxTempChanged)
    Q_PROPERTY(float avgTemp READ avgTemp NOTIFY avgTempChanged)
    Q_PROPERTY(float minTemp READ minTemp NOTIFY minTempChanged)
    Q_PROPERTY(float netd READ netd NOTIFY netdChanged)
    Q_PROPERTY(float sstd READ sstd NOTIFY sstdChanged)
public:
    explicit TempDataState(QObject* parent = nullptr) : QObject(parent) {}

    float fps() const { return m_fps; }
    float fpaTemp() const { return m_fpaTemp; }
    float shellTemp() const { return m_shellTemp; }
    float shellTempHW() const { return m_shellTempHW; }
    int gpioInput() const { return m_gpioInput; }
    float maxTemp() const { return m_maxTemp; }
    float avgTemp() const { return m_avgTemp; }
    float minTemp() const { return m_minTemp; }
    float netd() const { return m_netd; }
    float sstd() const { return m_sstd; }

    void setFps(float v);
    void setFpaTemp(float v);
    void setShellTemp(float v);
    void setShellTempHW(float v);
    void setGpioInput(int v);
    void setMaxTemp(float v);
    void setAvgTemp(float v);
    void setMinTemp(float v);
    void setNetd(float v);
    void setSstd(float v);

    // Covers just the three sensor temperatures and the GPIO input; the frame rate, the max,
    // average and min temperatures, netd and sstd must come through their own setters.
    void updateFromHead(const FrameHead& head);
    // Zero is also the start value of each reading, so this restores the state after construction.
    void reset();

signals:
    void fpsChanged();
    void fpaTempChanged();
    void shellTempChanged();
    void shellTempHWChanged();
    void gpioInputChanged();
    void maxTempChanged();
    void avgTempChanged();
    void minTempChanged();
    void netdChanged();
    void sstdChanged();

private:
    float m_fps = 0, m_fpaTemp = 0, m_shellTemp = 0, m_shellTempHW = 0;
    int m_gpioInput = 0;
    float m_maxTemp = 0, m_avgTemp = 0, m_minTemp = 0, m_netd = 0, m_sstd = 0;
};

// The properties and signals are written out by hand, while accessors, setters and members come
// from TEMP_STRETCH_FIELDS. Keep the two in step: a new list entry needs its signal here, and a
// Q_PROPERTY if QML is to see it.
class TempImageConfig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int paletteType READ paletteType WRITE setPaletteType NOTIFY paletteTypeChanged)
    Q_PROPERTY(int strechType READ strechType WRITE setStrechType NOTIFY strechTypeChanged)
    Q_PROPERTY(float gain READ gain WRITE setGain NOTIFY gainChanged)
    Q_PROPERTY(int temp2gray READ temp2gray WRITE setTemp2gray NOTIFY temp2grayChanged)
    Q_PROPERTY(int ddeLevel READ ddeLevel WRITE setDdeLevel NOTIFY ddeLevelChanged)
    Q_PROPERTY(bool man_enable READ man_enable WRITE setMan_enable NOTIFY man_enableChanged)
    Q_PROPERTY(float man_temp0 READ man_temp0 WRITE setMan_temp0 NOTIFY man_temp0Changed)
    Q_PROPERTY(float man_temp1 READ man_temp1 WRITE setMan_temp1 NOTIFY man_temp1Changed)
    Q_PROPERTY(int ct_type READ ct_type WRITE setCt_type NOTIFY ct_typeChanged)
    Q_PROPERTY(float ct_temp0 READ ct_temp0 WRITE setCt_temp0 NOTIFY ct_temp0Changed)
    Q_PROPERTY(float ct_temp1 READ ct_temp1 WRITE setCt_temp1 NOTIFY ct_temp1Changed)
    Q_PROPERTY(QColor ct_color0 READ ct_color0 WRITE setCt_color0 NOTIFY ct_color0Changed)
    Q_PROPERTY(QColor ct_color1 READ ct_color1 WRITE setCt_color1 NOTIFY ct_color1Changed)
public:
    explicit TempImageConfig(QObject* parent = nullptr);

// Declares a getter named like the field and the setter named in the list, as gain() and
// setGain(). The value and kind arguments are not used here.
#define TEMP_STRETCH_ACCESSORS(type, name, setter, value, kind) \
    type name() const { return m_##name; }                      \
    void setter(const type& v);
    TEMP_STRETCH_FIELDS(TEMP_STRETCH_ACCESSORS)
#undef TEMP_STRETCH_ACCESSORS

    // Packs the properties into `ctl` (only their bytes); returns 0.
    int toStruct(StrCtl* ctl) const;
    // Refers to storage inside this object, so it must not outlive it. The property setters do not
    // touch that storage; toStruct(&strCtl()) packs the current values into it.
    StrCtl& strCtl() { return m_ctl; }

signals:
    void paletteTypeChanged();
    void strechTypeChanged();
    void gainChanged();
    void temp2grayChanged();
    void ddeLevelChanged();
    void man_enableChanged();
    void man_temp0Changed();
    void man_temp1Changed();
    void ct_typeChanged();
    void ct_temp0Changed();
    void ct_temp1Changed();
    void ct_color0Changed();
    void ct_color1Changed();

private:
    // Must yield members named m_ plus the field's name, since the getters, setters and toStruct
    // all spell them that way.
    TEMP_STRETCH_FIELDS(TEMP_STRETCH_MEMBER)
    StrCtl m_ctl;
};

// Both ranges are held side by side, so leaving manual mode brings back the latest global limits
// without another setGlobal call.
class TempPaletteData : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int paletteType READ paletteType WRITE setPaletteType NOTIFY paletteTypeChanged)
    Q_PROPERTY(bool manEnable READ manEnable NOTIFY manEnableChanged)
    Q_PROPERTY(float manMin READ manMin NOTIFY manMinChanged)
    Q_PROPERTY(float manMax READ manMax NOTIFY manMaxChanged)
    Q_PROPERTY(float gblMin READ gblMin NOTIFY gblMinChanged)
    Q_PROPERTY(float gblMax READ gblMax NOTIFY gblMaxChanged)
    Q_PROPERTY(float paletteMin READ paletteMin NOTIFY paletteMinChanged)
    Q_PROPERTY(float paletteMax READ paletteMax NOTIFY paletteMaxChanged)
public:
    explicit TempPaletteData(QObject* parent = nullptr) : QObject(parent) {}

    int paletteType() const { return m_paletteType; }
    void setPaletteType(int v);
    bool manEnable() const { return m_manEnable; }
    float manMin() const { return m_manMin; }
    float manMax() const { return m_manMax; }
    float gblMin() const { return m_gblMin; }
    float gblMax() const { return m_gblMax; }
    // Computed on each read, not stored, so whatever changes manEnable, manMin or gblMin has to
    // emit paletteMinChanged as well, or bindings go stale. The same holds for paletteMax.
    float paletteMin() const { return m_manEnable ? m_manMin : m_gblMin; }
    float paletteMax() const { return m_manEnable ? m_manMax : m_gblMax; }

    // QML's one way to change the manual range, as those properties have no WRITE. The limits are
    // taken as given; a minimum above the maximum is not swapped.
    Q_INVOKABLE void updateMan(bool manEnable, float manMin, float manMax);
    void setGlobal(float gblMin, float gblMax);

signals:
    void paletteTypeChanged();
    void manEnableChanged();
    void manMinChanged();
    void manMaxChanged();
    void gblMinChanged();
    void gblMaxChanged();
    void paletteMinChanged();
    void paletteMaxChanged();

private:
    int m_paletteType = 5;
    bool m_manEnable = false;
    // Both ranges start as 0 to 0, so paletteMin equals paletteMax until limits arrive; code that
    // divides by the span has to allow for that.
    float m_manMin = 0, m_manMax = 0, m_gblMin = 0, m_gblMax = 0;
};
