/*
 * Stores readings, image settings and palette limits, and signals the changes. Nearly every write
 * goes through assign, which drops equal values, so a binding that writes back what it was just
 * told does not loop. Image settings leave here through toStruct, which narrows them to the field
 * widths of StrCtl.
 */
#include "TempViewState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Stores `v` and emits when it differs (a NaN always differs).
template <typename T, typename Obj, typename Sig>
void assign(Obj* obj, T& field, const T& v, Sig sig)
{
    if (field == v)
        return;
    field = v;
    emit(obj->*sig)();
}

uint32_t packColor(const QColor& c)
{
    // The colour's own alpha is dropped and replaced by 0xFF: pure red at any opacity gives
    // 0xFFFF0000.
    return 0xFF000000u | (uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8) | uint32_t(c.blue());
}

}  // namespace

int16_t TempPackTenths(float value)
{
    // Works on a double so that the int32_t limits below compare exactly. For example, -12.37
    // becomes -123.7 and then -123.
    const double t = std::trunc(double(value) * 10.0);
    int32_t i = 0;
    // NaN is handled first because it fails both range comparisons and would reach the integer
    // cast, which is undefined for it.
    if (std::isnan(t))
        i = 0;
    else if (t >= double(std::numeric_limits<int32_t>::max()))
        i = std::numeric_limits<int32_t>::max();
    else if (t <= double(std::numeric_limits<int32_t>::min()))
        i = std::numeric_limits<int32_t>::min();
    else
        i = int32_t(t);
    // Only the low 16 bits are kept, so results are faithful from -32768 to 32767 tenths; 4000
    // degrees, 40000 tenths, comes out as -25536.
    return int16_t(uint16_t(uint32_t(i) & 0xFFFFu));
}

// ---- TempDataState --------------------------------------------------------
void TempDataState::setFps(float v) { assign(this, m_fps, v, &TempDataState::fpsChanged); }
void TempDataState::setFpaTemp(float v) { assign(this, m_fpaTemp, v, &TempDataState::fpaTempChanged); }
void TempDataState::setShellTemp(float v) { assign(this, m_shellTemp, v, &TempDataState::shellTempChanged); }
void TempDataState::setShellTempHW(float v) { assign(this, m_shellTempHW, v, &TempDataState::shellTempHWChanged); }
void TempDataState::setGpioInput(int v) { assign(this, m_gpioInput, v, &TempDataState::gpioInputChanged); }
void TempDataState::setMaxTemp(float v) { assign(this, m_maxTemp, v, &TempDataState::maxTempChanged); }
void TempDataState::setAvgTemp(float v) { assign(this, m_avgTemp, v, &TempDataState::avgTempChanged); }
void TempDataState::setMinTemp(float v) { assign(this, m_minTemp, v, &TempDataState::minTempChanged); }
void TempDataState::setNetd(float v) { assign(this, m_netd, v, &TempDataState::netdChanged); }
void TempDataState::setSstd(float v) { assign(this, m_sstd, v, &TempDataState::sstdChanged); }

void TempDataState::updateFromHead(const FrameHead& head)
{
    // The head holds thousandths: 36500 becomes 36.5.
    setFpaTemp(float(head.fpaTemp) / 1000.0f);
    setShellTemp(float(head.shellTemp) / 1000.0f);
    setShellTempHW(float(head.shellTempHW) / 1000.0f);
    setGpioInput(head.gpioInput);
}

void TempDataState::reset()
{
    // Going through the setters means that only readings not already zero emit a signal.
    setFps(0);
    setFpaTemp(0);
    setShellTemp(0);
    setShellTempHW(0);
    setMaxTemp(0);
    setAvgTemp(0);
    setMinTemp(0);
    setGpioInput(0);
    setNetd(0);
    setSstd(0);
}

// ---- TempImageConfig ------------------------------------------------------
TempImageConfig::TempImageConfig(QObject* parent) : QObject(parent)
{
    std::memset(&m_ctl, 0, sizeof m_ctl);
}

// Generates one setter per entry of the field list. The signal's name is pasted from the field's
// name, so an entry without a matching signal fails to compile.
#define TEMP_STRETCH_SETTER(type, name, setter, value, kind) \
    void TempImageConfig::setter(const type& v) { assign(this, m_##name, v, &TempImageConfig::name##Changed); }
TEMP_STRETCH_FIELDS(TEMP_STRETCH_SETTER)
#undef TEMP_STRETCH_SETTER

int TempImageConfig::toStruct(StrCtl* ctl) const
{
    if (!ctl)
        return 0;
    // Integer settings keep their low 8 bits, so 257 is stored as 1. paletteType is not packed.
    ctl->strechType = uint8_t(m_strechType & 0xFF);
    ctl->gain = m_gain;
    ctl->man_temp0 = TempPackTenths(m_man_temp0);
    ctl->man_temp1 = TempPackTenths(m_man_temp1);
    ctl->man_enable = m_man_enable ? 1 : 0;
    ctl->temp2gray = uint8_t(m_temp2gray & 0xFF);
    ctl->ddeLevel = uint8_t(m_ddeLevel & 0xFF);
    ctl->ct_type = uint8_t(m_ct_type & 0xFF);
    ctl->ct_temp0 = TempPackTenths(m_ct_temp0);
    ctl->ct_temp1 = TempPackTenths(m_ct_temp1);
    ctl->ct_color0 = packColor(m_ct_color0);
    ctl->ct_color1 = packColor(m_ct_color1);
    return 0;
}

// ---- TempPaletteData ------------------------------------------------------
void TempPaletteData::setPaletteType(int v) { assign(this, m_paletteType, v, &TempPaletteData::paletteTypeChanged); }

void TempPaletteData::updateMan(bool manEnable, float manMin, float manMax)
{
    assign(this, m_manEnable, manEnable, &TempPaletteData::manEnableChanged);
    assign(this, m_manMin, manMin, &TempPaletteData::manMinChanged);
    assign(this, m_manMax, manMax, &TempPaletteData::manMaxChanged);
    // Emitted even if nothing changed, since flipping manEnable alone moves the effective limits:
    // with manMin 20 and gblMin 5, switching it on takes paletteMin from 5 to 20 without a
    // manMinChanged.
    emit paletteMinChanged();
    emit paletteMaxChanged();
}

void TempPaletteData::setGlobal(float gblMin, float gblMax)
{
    // Written as a negated equality so that NaN counts as a change, as in assign.
    if (!(m_gblMin == gblMin)) {
        m_gblMin = gblMin;
        emit gblMinChanged();
        // Also fires in manual mode, where paletteMin keeps its value; listeners just read the
        // same number again.
        emit paletteMinChanged();
    }
    if (!(m_gblMax == gblMax)) {
        m_gblMax = gblMax;
        emit gblMaxChanged();
        emit paletteMaxChanged();
    }
}
