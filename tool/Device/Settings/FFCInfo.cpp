/*
 * Describes the record FFCInfoStruct to the shared field code and connects it to the QML
 * properties. One static table pairs each interpreted struct field with a class member. The two
 * conversion methods hand that same table to the generic readers and writers, so both directions
 * agree on offset, width and kind. The constructor must register the record before reset() fills
 * it and loads the properties from it.
 */
#include "tool/Device/Settings/FFCInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

// Function-local statics are built on the first call and then shared by all instances. The table
// has to be static too, because the returned FieldTable points into it.
const FieldTable& CFFCInfo::fields() {
    // A field's kind must match its declared type in the struct: in one byte, 0xFF is 255 as
    // Unsigned but -1 as Signed, which is why af_rebound differs from its neighbours.
    static const FieldDesc table[] = {
        {"frames_skipped_after_close", FieldKind::Unsigned, offsetof(FFCInfoStruct, frames_skipped_after_close), sizeof(FFCInfoStruct::frames_skipped_after_close), fieldMember(&CFFCInfo::m_frames_skipped_after_close)},
        {"frames_accumlated_when_closed", FieldKind::Unsigned, offsetof(FFCInfoStruct, frames_accumlated_when_closed), sizeof(FFCInfoStruct::frames_accumlated_when_closed), fieldMember(&CFFCInfo::m_frames_accumlated_when_closed)},
        {"frames_skipped_after_open", FieldKind::Unsigned, offsetof(FFCInfoStruct, frames_skipped_after_open), sizeof(FFCInfoStruct::frames_skipped_after_open), fieldMember(&CFFCInfo::m_frames_skipped_after_open)},
        {"nst_enable", FieldKind::Flag, offsetof(FFCInfoStruct, nst_enable), sizeof(FFCInfoStruct::nst_enable), fieldMember(&CFFCInfo::m_nst_enable)},
        {"time_interval", FieldKind::Unsigned, offsetof(FFCInfoStruct, time_interval), sizeof(FFCInfoStruct::time_interval), fieldMember(&CFFCInfo::m_time_interval)},
        {"temp_interval", FieldKind::Unsigned, offsetof(FFCInfoStruct, temp_interval), sizeof(FFCInfoStruct::temp_interval), fieldMember(&CFFCInfo::m_temp_interval)},
        {"af_rebound", FieldKind::Signed, offsetof(FFCInfoStruct, af_rebound), sizeof(FFCInfoStruct::af_rebound), fieldMember(&CFFCInfo::m_af_rebound)},
        {"fpa_shutter", FieldKind::Unsigned, offsetof(FFCInfoStruct, fpa_shutter), sizeof(FFCInfoStruct::fpa_shutter), fieldMember(&CFFCInfo::m_fpa_shutter)},
        {"time_interval_sec", FieldKind::Unsigned, offsetof(FFCInfoStruct, time_interval_sec), sizeof(FFCInfoStruct::time_interval_sec), fieldMember(&CFFCInfo::m_time_interval_sec)},
    };
    // The row count follows the array, here 9, so a new row needs no other change in this
    // function.
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(FFCInfoStruct)};
    return fields;
}

CFFCInfo::CFFCInfo(QObject* parent) : CDeviceConfigBase(parent) {
    // The base class gets the address of the member itself, so the registration holds for this
    // object only.
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CFFCInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CFFCInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

// Clears the whole record first, including padding and any bytes without a table row, then decodes
// it so that the properties show the same zeros.
void CFFCInfo::reset() {
    memset(&m_info, 0, sizeof m_info);
    fromStruct(&m_info, sizeof m_info);
}
