/*
 * Maps the camera's basic record to Qt properties and back through one table of field
 * descriptions. A row ties a property name to a kind, a place in the record and the member that
 * holds the value; fromStruct and toStruct both give this table to the base class, so the two
 * directions cannot disagree about the layout. The constructor and reset start from an all-zero
 * record and convert it, which brings record and properties into step.
 */
#include "tool/Device/Settings/CameraBasicInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

// The tables are static because the returned reference and the row pointer inside it must outlive
// the call. The dataWHF row has no struct field of its own: it covers six bytes starting at
// dataWidth, so it depends on what the struct places there.
const FieldTable& CCameraBasicInfo::fields() {
    static const FieldDesc table[] = {
        {"cameraId", FieldKind::Text, offsetof(CameraBasicInfoStruct, cameraId), sizeof(CameraBasicInfoStruct::cameraId), fieldMember(&CCameraBasicInfo::m_cameraId)},
        {"cameraName", FieldKind::Text, offsetof(CameraBasicInfoStruct, cameraName), sizeof(CameraBasicInfoStruct::cameraName), fieldMember(&CCameraBasicInfo::m_cameraName)},
        {"cameraType", FieldKind::Text, offsetof(CameraBasicInfoStruct, cameraType), sizeof(CameraBasicInfoStruct::cameraType), fieldMember(&CCameraBasicInfo::m_cameraType)},
        {"fpaId", FieldKind::Text, offsetof(CameraBasicInfoStruct, fpaId), sizeof(CameraBasicInfoStruct::fpaId), fieldMember(&CCameraBasicInfo::m_fpaId)},
        {"hardwareId", FieldKind::Text, offsetof(CameraBasicInfoStruct, hardwareId), sizeof(CameraBasicInfoStruct::hardwareId), fieldMember(&CCameraBasicInfo::m_hardwareId)},
        {"softwareId", FieldKind::Text, offsetof(CameraBasicInfoStruct, softwareId), sizeof(CameraBasicInfoStruct::softwareId), fieldMember(&CCameraBasicInfo::m_softwareId)},
        {"dataWidth", FieldKind::Unsigned, offsetof(CameraBasicInfoStruct, dataWidth), sizeof(CameraBasicInfoStruct::dataWidth), fieldMember(&CCameraBasicInfo::m_dataWidth)},
        {"dataHeight", FieldKind::Unsigned, offsetof(CameraBasicInfoStruct, dataHeight), sizeof(CameraBasicInfoStruct::dataHeight), fieldMember(&CCameraBasicInfo::m_dataHeight)},
        {"dataFps", FieldKind::Unsigned, offsetof(CameraBasicInfoStruct, dataFps), sizeof(CameraBasicInfoStruct::dataFps), fieldMember(&CCameraBasicInfo::m_dataFps)},
        {"dataWHF", FieldKind::SizeRate, offsetof(CameraBasicInfoStruct, dataWidth), 6, fieldMember(&CCameraBasicInfo::m_dataWHF)},
        {"dataRatio", FieldKind::Unsigned, offsetof(CameraBasicInfoStruct, dataRatio), sizeof(CameraBasicInfoStruct::dataRatio), fieldMember(&CCameraBasicInfo::m_dataRatio)},
        {"sendRatio", FieldKind::Unsigned, offsetof(CameraBasicInfoStruct, sendRatio), sizeof(CameraBasicInfoStruct::sendRatio), fieldMember(&CCameraBasicInfo::m_sendRatio)},
        {"dataTransform", FieldKind::Unsigned, offsetof(CameraBasicInfoStruct, dataTransform), sizeof(CameraBasicInfoStruct::dataTransform), fieldMember(&CCameraBasicInfo::m_dataTransform)},
        {"desmearLevel", FieldKind::Unsigned, offsetof(CameraBasicInfoStruct, desmearLevel), sizeof(CameraBasicInfoStruct::desmearLevel), fieldMember(&CCameraBasicInfo::m_desmearLevel)},
        {"filterMedian", FieldKind::Flag, offsetof(CameraBasicInfoStruct, filterMedian), sizeof(CameraBasicInfoStruct::filterMedian), fieldMember(&CCameraBasicInfo::m_filterMedian)},
    };
    // The row count is computed from the array, so a new row needs no second edit here.
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(CameraBasicInfoStruct)};
    return fields;
}

CCameraBasicInfo::CCameraBasicInfo(QObject* parent) : CDeviceConfigBase(parent) {
    // The base class is given the record's address before reset runs the first conversion. The
    // record is a member, so the address holds as long as the object does.
    setRecord(&m_info, sizeof m_info);
    reset();
}

// No check is made here: data, size and the result code pass straight through the base class's
// conversion.
int CCameraBasicInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CCameraBasicInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CCameraBasicInfo::reset() {
    memset(&m_info, 0, sizeof m_info);
    // The zeroed record takes the same path as camera data, so no property has to be cleared by
    // hand and a new table row is covered by reset as well.
    fromStruct(&m_info, sizeof m_info);
}
