/*
 * Maps six serial port settings between SerialPortInfoStruct and the members behind the QML
 * properties. The table from fields() is the one description of that mapping, and fromStruct() and
 * toStruct() hand it to the base class together with the caller's buffer. The constructor
 * registers m_info first and then resets it.
 */
#include "tool/Device/Settings/SerialPortInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

// Rows use the unsigned kind for the record side, while the members they fill are plain int.
const FieldTable& CSerialPortInfo::fields() {
    static const FieldDesc table[] = {
        {"usage", FieldKind::Unsigned, offsetof(SerialPortInfoStruct, usage), sizeof(SerialPortInfoStruct::usage), fieldMember(&CSerialPortInfo::m_usage)},
        {"portAddr", FieldKind::Unsigned, offsetof(SerialPortInfoStruct, portAddr), sizeof(SerialPortInfoStruct::portAddr), fieldMember(&CSerialPortInfo::m_portAddr)},
        {"baudRate", FieldKind::Unsigned, offsetof(SerialPortInfoStruct, baudRate), sizeof(SerialPortInfoStruct::baudRate), fieldMember(&CSerialPortInfo::m_baudRate)},
        {"dataBits", FieldKind::Unsigned, offsetof(SerialPortInfoStruct, dataBits), sizeof(SerialPortInfoStruct::dataBits), fieldMember(&CSerialPortInfo::m_dataBits)},
        {"stopBits", FieldKind::Unsigned, offsetof(SerialPortInfoStruct, stopBits), sizeof(SerialPortInfoStruct::stopBits), fieldMember(&CSerialPortInfo::m_stopBits)},
        {"parity", FieldKind::Unsigned, offsetof(SerialPortInfoStruct, parity), sizeof(SerialPortInfoStruct::parity), fieldMember(&CSerialPortInfo::m_parity)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(SerialPortInfoStruct)};
    return fields;
}

CSerialPortInfo::CSerialPortInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CSerialPortInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

// Only the table and the target buffer are passed; the base knows m_info from setRecord().
int CSerialPortInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

// There are no defaults besides zero, baud rate included, so usable settings have to arrive
// through a later fromStruct() or property writes.
void CSerialPortInfo::reset() {
    memset(&m_info, 0, sizeof m_info);
    fromStruct(&m_info, sizeof m_info);
}
