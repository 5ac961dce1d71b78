/*
 * Keeps the correction parameters of FixInfoStruct as a raw record and as decoded members, linked
 * by one static field table. Reading and writing both go through that table, so a field is
 * described in a single place. Unlike an all-zero reset, the one here first writes working
 * defaults into the record and then decodes them, which makes the record the source of the default
 * property values.
 */
#include "tool/Device/Settings/FixInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

const FieldTable& CFixInfo::fields() {
    // Offsets and widths are taken from the struct, so a reordered layout is followed without
    // edits here. All rows are Float except enableAtmFix, which is a Flag.
    static const FieldDesc table[] = {
        {"atmosphericTemperature", FieldKind::Float, offsetof(FixInfoStruct, atmosphericTemperature), sizeof(FixInfoStruct::atmosphericTemperature), fieldMember(&CFixInfo::m_atmosphericTemperature)},
        {"relativeHumidity", FieldKind::Float, offsetof(FixInfoStruct, relativeHumidity), sizeof(FixInfoStruct::relativeHumidity), fieldMember(&CFixInfo::m_relativeHumidity)},
        {"visibility", FieldKind::Float, offsetof(FixInfoStruct, visibility), sizeof(FixInfoStruct::visibility), fieldMember(&CFixInfo::m_visibility)},
        {"rainfallIntensity", FieldKind::Float, offsetof(FixInfoStruct, rainfallIntensity), sizeof(FixInfoStruct::rainfallIntensity), fieldMember(&CFixInfo::m_rainfallIntensity)},
        {"snowfallIntensity", FieldKind::Float, offsetof(FixInfoStruct, snowfallIntensity), sizeof(FixInfoStruct::snowfallIntensity), fieldMember(&CFixInfo::m_snowfallIntensity)},
        {"targetDistance", FieldKind::Float, offsetof(FixInfoStruct, targetDistance), sizeof(FixInfoStruct::targetDistance), fieldMember(&CFixInfo::m_targetDistance)},
        {"globalEmissivity", FieldKind::Float, offsetof(FixInfoStruct, globalEmissivity), sizeof(FixInfoStruct::globalEmissivity), fieldMember(&CFixInfo::m_globalEmissivity)},
        {"infraredWindowTrans", FieldKind::Float, offsetof(FixInfoStruct, infraredWindowTrans), sizeof(FixInfoStruct::infraredWindowTrans), fieldMember(&CFixInfo::m_infraredWindowTrans)},
        {"tempOffset", FieldKind::Float, offsetof(FixInfoStruct, tempOffset), sizeof(FixInfoStruct::tempOffset), fieldMember(&CFixInfo::m_tempOffset)},
        {"enableAtmFix", FieldKind::Flag, offsetof(FixInfoStruct, enableAtmFix), sizeof(FixInfoStruct::enableAtmFix), fieldMember(&CFixInfo::m_enableAtmFix)},
        {"infraredWindowTempOffset", FieldKind::Float, offsetof(FixInfoStruct, infraredWindowTempOffset), sizeof(FixInfoStruct::infraredWindowTempOffset), fieldMember(&CFixInfo::m_infraredWindowTempOffset)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(FixInfoStruct)};
    return fields;
}

CFixInfo::CFixInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    // The virtual call resolves to this class's reset() during construction, and m_info already
    // exists by then. The base constructor could not do this, since the derived members are not
    // yet built when it runs.
    reset();
}

// The size is passed on with the data so that the field code can compare it with the record size
// held in the table.
int CFixInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CFixInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CFixInfo::reset() {
    // Must come before the assignments, or it would wipe the defaults. Fields not named below stay
    // zero: rainfall, snowfall and both temperature offsets, with enableAtmFix off.
    memset(&m_info, 0, sizeof m_info);
    FixInfoStruct& r = m_info;
    r.atmosphericTemperature = 20.0f;
    r.relativeHumidity = 50.0f;
    r.visibility = 20.0f;
    r.targetDistance = 1000.0f;
    r.globalEmissivity = 0.97f;
    // A transmittance of 1 stands for a window that passes everything; the zero left by memset
    // would mean an opaque one.
    r.infraredWindowTrans = 1.0f;
    // Has to come last: a default set after this call would be in the record but not in its
    // property.
    fromStruct(&m_info, sizeof m_info);
}
