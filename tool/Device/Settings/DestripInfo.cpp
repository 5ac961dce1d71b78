/*
 * Binds the destriping record's unsigned fields to int properties. One static table gives each
 * field's place and width in the record and the member that holds it, and the base walks that
 * table for both directions. The constructor registers the record before reset clears it and
 * reloads the properties.
 */
#include "tool/Device/Settings/DestripInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

const FieldTable& CDestripInfo::fields() {
    // Offsets and widths come from the SDK struct itself, so a changed layout is picked up on
    // rebuild. A renamed property must be renamed here too, since its signal is looked up by this
    // text.
    static const FieldDesc table[] = {
        {"type", FieldKind::Unsigned, offsetof(DestripInfoStruct, type), sizeof(DestripInfoStruct::type), fieldMember(&CDestripInfo::m_type)},
        {"s0_radius", FieldKind::Unsigned, offsetof(DestripInfoStruct, s0_radius), sizeof(DestripInfoStruct::s0_radius), fieldMember(&CDestripInfo::m_s0_radius)},
        {"s0_regular", FieldKind::Unsigned, offsetof(DestripInfoStruct, s0_regular), sizeof(DestripInfoStruct::s0_regular), fieldMember(&CDestripInfo::m_s0_regular)},
        {"s1_radius", FieldKind::Unsigned, offsetof(DestripInfoStruct, s1_radius), sizeof(DestripInfoStruct::s1_radius), fieldMember(&CDestripInfo::m_s1_radius)},
        {"s1_regular", FieldKind::Unsigned, offsetof(DestripInfoStruct, s1_regular), sizeof(DestripInfoStruct::s1_regular), fieldMember(&CDestripInfo::m_s1_regular)},
        {"sub_y", FieldKind::Unsigned, offsetof(DestripInfoStruct, sub_y), sizeof(DestripInfoStruct::sub_y), fieldMember(&CDestripInfo::m_sub_y)},
        {"sub_t", FieldKind::Unsigned, offsetof(DestripInfoStruct, sub_t), sizeof(DestripInfoStruct::sub_t), fieldMember(&CDestripInfo::m_sub_t)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(DestripInfoStruct)};
    return fields;
}

CDestripInfo::CDestripInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CDestripInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CDestripInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CDestripInfo::reset() {
    // The record is cleared before the properties, so that both agree when the change signals run.
    memset(&m_info, 0, sizeof m_info);
    fromStruct(&m_info, sizeof m_info);
}
