/*
 * Converts the two NTP server names and the time zone between the camera's time record and QML
 * text properties. The constructor registers m_info first and then calls reset, which writes the
 * default names into the record and loads the properties from it. Both directions share the one
 * table of fields.
 */
#include "tool/Device/Settings/CameraTimeInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

const FieldTable& CCameraTimeInfo::fields() {
    static const FieldDesc table[] = {
        {"ntpServer", FieldKind::Text, offsetof(CameraTimeInfoStruct, ntpServer), sizeof(CameraTimeInfoStruct::ntpServer), fieldMember(&CCameraTimeInfo::m_ntpServer)},
        {"ntpServer2", FieldKind::Text, offsetof(CameraTimeInfoStruct, ntpServer2), sizeof(CameraTimeInfoStruct::ntpServer2), fieldMember(&CCameraTimeInfo::m_ntpServer2)},
        {"timeZone", FieldKind::Text, offsetof(CameraTimeInfoStruct, timeZone), sizeof(CameraTimeInfoStruct::timeZone), fieldMember(&CCameraTimeInfo::m_timeZone)},
    };
    // The rows are static because FieldTable keeps just a pointer to them. The struct's size is
    // the smallest record either conversion accepts.
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(CameraTimeInfoStruct)};
    return fields;
}

CCameraTimeInfo::CCameraTimeInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CCameraTimeInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CCameraTimeInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CCameraTimeInfo::reset() {
    memset(&m_info, 0, sizeof m_info);
    CameraTimeInfoStruct& r = m_info;
    Rec_WriteText(r.ntpServer, sizeof r.ntpServer, "pool.ntp.org");
    Rec_WriteText(r.ntpServer2, sizeof r.ntpServer2, "time.nist.gov");
    Rec_WriteText(r.timeZone, sizeof r.timeZone, "Asia/Shanghai");
    fromStruct(&m_info, sizeof m_info);
}
