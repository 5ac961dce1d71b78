/*
 * Maps the record of the camera's drawn texts, their positions and their colour to editable
 * properties and back through one field table. reset puts defaults into the raw record and
 * converts it, and the constructor ends with that same call. The conversions themselves are done
 * by the base class, from the table this class supplies.
 */
#include "tool/Device/Settings/CameraOSDInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

// The first call builds the table and later calls return the same one, so objects of this class
// share it. Each row's kind must fit its member, such as Colour with the QColor.
const FieldTable& CCameraOSDInfo::fields() {
    static const FieldDesc table[] = {
        {"loc_enable", FieldKind::Flag, offsetof(CameraOSDInfoStruct, loc_enable), sizeof(CameraOSDInfoStruct::loc_enable), fieldMember(&CCameraOSDInfo::m_loc_enable)},
        {"loc_x", FieldKind::Unsigned, offsetof(CameraOSDInfoStruct, loc_x), sizeof(CameraOSDInfoStruct::loc_x), fieldMember(&CCameraOSDInfo::m_loc_x)},
        {"loc_y", FieldKind::Unsigned, offsetof(CameraOSDInfoStruct, loc_y), sizeof(CameraOSDInfoStruct::loc_y), fieldMember(&CCameraOSDInfo::m_loc_y)},
        {"time_enable", FieldKind::Flag, offsetof(CameraOSDInfoStruct, time_enable), sizeof(CameraOSDInfoStruct::time_enable), fieldMember(&CCameraOSDInfo::m_time_enable)},
        {"time_x", FieldKind::Unsigned, offsetof(CameraOSDInfoStruct, time_x), sizeof(CameraOSDInfoStruct::time_x), fieldMember(&CCameraOSDInfo::m_time_x)},
        {"time_y", FieldKind::Unsigned, offsetof(CameraOSDInfoStruct, time_y), sizeof(CameraOSDInfoStruct::time_y), fieldMember(&CCameraOSDInfo::m_time_y)},
        {"loc_name", FieldKind::Text, offsetof(CameraOSDInfoStruct, loc_name), sizeof(CameraOSDInfoStruct::loc_name), fieldMember(&CCameraOSDInfo::m_loc_name)},
        {"color", FieldKind::Colour, offsetof(CameraOSDInfoStruct, color), sizeof(CameraOSDInfoStruct::color), fieldMember(&CCameraOSDInfo::m_color)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(CameraOSDInfoStruct)};
    return fields;
}

CCameraOSDInfo::CCameraOSDInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CCameraOSDInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CCameraOSDInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CCameraOSDInfo::reset() {
    // Clears both enable flags as well, so after a reset neither text is switched on, although
    // positions, name and colour are set.
    memset(&m_info, 0, sizeof m_info);
    CameraOSDInfoStruct& r = m_info;
    r.loc_x = 300;
    r.loc_y = 400;
    r.time_x = 200;
    r.time_y = 100;
    // The field's size goes along as the limit for the text written.
    Rec_WriteText(r.loc_name, sizeof r.loc_name, "loc");
    r.color = 0x0000FFFFu;
    // Has to come last: fields set after it would be in the record but not in the properties.
    fromStruct(&m_info, sizeof m_info);
}
