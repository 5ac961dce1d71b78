/*
 * Connects the four GPIO settings with GpioInfoStruct through a single table that serves both
 * directions of conversion. Construction registers the record with the base class and then resets
 * it, so an object starts from a zeroed record.
 */
#include "tool/Device/Settings/GpioInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

const FieldTable& CGpioInfo::fields() {
    static const FieldDesc table[] = {
        {"input0", FieldKind::Unsigned, offsetof(GpioInfoStruct, input0), sizeof(GpioInfoStruct::input0), fieldMember(&CGpioInfo::m_input0)},
        {"input1", FieldKind::Unsigned, offsetof(GpioInfoStruct, input1), sizeof(GpioInfoStruct::input1), fieldMember(&CGpioInfo::m_input1)},
        {"output0", FieldKind::Unsigned, offsetof(GpioInfoStruct, output0), sizeof(GpioInfoStruct::output0), fieldMember(&CGpioInfo::m_output0)},
        {"output1", FieldKind::Unsigned, offsetof(GpioInfoStruct, output1), sizeof(GpioInfoStruct::output1), fieldMember(&CGpioInfo::m_output1)},
    };
    // Holds a pointer to the static array above, plus its row count and the full record size.
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(GpioInfoStruct)};
    return fields;
}

CGpioInfo::CGpioInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CGpioInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CGpioInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CGpioInfo::reset() {
    memset(&m_info, 0, sizeof m_info);
    // Runs the normal load on the zeroed record, so the members follow it instead of keeping their
    // earlier values.
    fromStruct(&m_info, sizeof m_info);
}
