/*
 * Binds the denoising record's unsigned fields to int properties through a static table used for
 * both reading and writing. Construction registers the record and then resets it, so a new object
 * starts with its properties equal to its record.
 */
#include "tool/Device/Settings/DenoiseInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

const FieldTable& CDenoiseInfo::fields() {
    static const FieldDesc table[] = {
        {"type", FieldKind::Unsigned, offsetof(DenoiseInfoStruct, type), sizeof(DenoiseInfoStruct::type), fieldMember(&CDenoiseInfo::m_type)},
        {"gf_radius", FieldKind::Unsigned, offsetof(DenoiseInfoStruct, gf_radius), sizeof(DenoiseInfoStruct::gf_radius), fieldMember(&CDenoiseInfo::m_gf_radius)},
        {"gf_regular", FieldKind::Unsigned, offsetof(DenoiseInfoStruct, gf_regular), sizeof(DenoiseInfoStruct::gf_regular), fieldMember(&CDenoiseInfo::m_gf_regular)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(DenoiseInfoStruct)};
    return fields;
}

CDenoiseInfo::CDenoiseInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CDenoiseInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CDenoiseInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CDenoiseInfo::reset() {
    // There are no defaults besides zero. On a new object the members are zero already, so the
    // fromStruct call below emits nothing; later it signals just the fields that change.
    memset(&m_info, 0, sizeof m_info);
    fromStruct(&m_info, sizeof m_info);
}
