/*
 * Reads the detector's bias record over its own login, turns it into a text report and sends an
 * edited voltage offset back. init leaves the login open only when the software id matches and the
 * record was read. applyVolOffset needs that login and sends whatever offset init or setVolOffset
 * stored last. Voltages travel as integer codes with 4095 standing for 5 V; volts and
 * volOffsetCode convert in opposite directions.
 */
#include "tool/Device/Service/DeviceUtilQ512K.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tool/Device/Editors/EditorSupport.h"

namespace {

constexpr uint32_t kControlVolOffset = 16;

// Code 819 gives 1.0 V, and a negative code gives a negative voltage.
double volts(int code) {
    return code * 5.0 / 4095.0;
}

void appendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needed, not what it stored, so the minimum keeps
    // append inside the buffer: a 300-character line is added as its first 255.
    if (n > 0) out->append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

CDeviceUtilQ512K::CDeviceUtilQ512K(QObject* parent) : QObject(parent) {
    memset(&m_record, 0, sizeof m_record);
}

CDeviceUtilQ512K::~CDeviceUtilQ512K() {
    m_login.close();
}

void CDeviceUtilQ512K::setVolOffset(double v) {
    if (v == m_volOffset) return;
    m_volOffset = v;
    emit volOffsetChanged();
}

QString CDeviceUtilQ512K::reportText(const FPAInfoJXStruct& r) {
    std::string text;
    appendFormat(&text, "gsk %3.3f, gfid %3.3f, vsk %3.3f, vbus %3.3f, tint %d, cint %d\n", volts(r.gsk),
                 volts(r.gfid), volts(r.vsk), volts(r.vbus), r.tint, r.cint);
    appendFormat(&text,
                 "check_time_min %d, check_vol_min %d[%3.3f], check_tint_min %d,\nvol_offset %d[%3.3f], item_count %d\n",
                 r.check_time_min, r.check_vol_min, volts(r.check_vol_min), r.check_tint_min, r.vol_offset,
                 volts(r.vol_offset), r.item_count);
    // Every row, whatever item_count says.
    for (const FPAInfoJXRow& row : r.rows) {
        appendFormat(&text, "fpa %d, gsk %d[%3.3f], gfid %d[%3.3f], tint %d\n", row.fpa, row.gsk, volts(row.gsk),
                     row.gfid, volts(row.gfid), row.tint);
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool CDeviceUtilQ512K::volOffsetCode(double v, int32_t* code) {
    // The range is tested on the double, because converting a double that does not fit an integer
    // is undefined. 1.001 V scales to 819.819 and becomes 819; -1.001 V becomes -819.
    const double scaled = std::trunc(v * 4095.0 / 5.0);
    // NaN fails both comparisons.
    if (!(scaled >= INT16_MIN && scaled <= INT16_MAX)) return false;
    *code = static_cast<int32_t>(scaled);
    return true;
}

int CDeviceUtilQ512K::init(QString deviceIp) {
    const int handle = m_login.open(deviceIp);
    if (handle < 0) return handle;
    EditorAssign(this, m_deviceId, m_login.cameraId(), &CDeviceUtilQ512K::deviceIdChanged);

    const CameraBasicInfoStruct& basic = m_login.basic();
    // The length is bounded by the field size, since a text that fills the field has no
    // terminating zero.
    const std::string softwareId(basic.softwareId, strnlen(basic.softwareId, sizeof basic.softwareId));
    if (softwareId.find("HTB") == std::string::npos) {
        m_login.close();
        return THALOX_ERR_UNSUPPORTED;
    }
    // Reading into a local record keeps the previous record, report and offset when the request
    // fails.
    FPAInfoJXStruct record;
    memset(&record, 0, sizeof record);
    const int result = Thalox_GetFPAInfoJX(m_login.handle(), &record);
    if (result < 0) {
        m_login.close();
        return result;
    }
    m_record = record;
    m_fpaInfo = reportText(m_record);
    emit fpaInfoChanged();
    // Set directly and not through setVolOffset, so the signal goes out even for an equal value.
    // An offset edited but not yet applied is replaced by the camera's.
    m_volOffset = volts(m_record.vol_offset);
    emit volOffsetChanged();
    return result;
}

void CDeviceUtilQ512K::free() {
    m_login.close();
}

int CDeviceUtilQ512K::applyVolOffset() {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    int32_t code = 0;
    if (!volOffsetCode(m_volOffset, &code)) return THALOX_ERR_ARGUMENT;
    ControlXInfo info;
    memset(&info, 0, sizeof info);
    info.code = kControlVolOffset;
    // A negative code is sent as its 32-bit two's complement: -1 goes out as 0xFFFFFFFF.
    info.words[0] = static_cast<uint32_t>(code);
    return Thalox_SendControlX(m_login.handle(), &info);
}
