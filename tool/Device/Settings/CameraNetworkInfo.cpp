/*
 * Maps the camera's network record to editable properties and back through one field table used in
 * both directions. reset writes default addresses into the raw record and then converts it, so the
 * defaults reach the properties on the same path as data given to fromStruct. The constructor
 * registers the record with the base class and then calls reset, so a new object already shows
 * these defaults.
 */
#include "tool/Device/Settings/CameraNetworkInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

// Offsets and sizes are taken from the struct, so moving a field there needs no edit here. The
// kind has to suit the member: Ipv4 and Mac rows lead to QString members, the Flag row to a bool
// and the Unsigned row to an int.
const FieldTable& CCameraNetworkInfo::fields() {
    static const FieldDesc table[] = {
        {"useStaticIp", FieldKind::Flag, offsetof(CameraNetworkInfoStruct, useStaticIp), sizeof(CameraNetworkInfoStruct::useStaticIp), fieldMember(&CCameraNetworkInfo::m_useStaticIp)},
        {"staticIp", FieldKind::Ipv4, offsetof(CameraNetworkInfoStruct, staticIp), sizeof(CameraNetworkInfoStruct::staticIp), fieldMember(&CCameraNetworkInfo::m_staticIp)},
        {"subnetMask", FieldKind::Ipv4, offsetof(CameraNetworkInfoStruct, subnetMask), sizeof(CameraNetworkInfoStruct::subnetMask), fieldMember(&CCameraNetworkInfo::m_subnetMask)},
        {"gateway", FieldKind::Ipv4, offsetof(CameraNetworkInfoStruct, gateway), sizeof(CameraNetworkInfoStruct::gateway), fieldMember(&CCameraNetworkInfo::m_gateway)},
        {"macAddr", FieldKind::Mac, offsetof(CameraNetworkInfoStruct, macAddr), sizeof(CameraNetworkInfoStruct::macAddr), fieldMember(&CCameraNetworkInfo::m_macAddr)},
        {"dns", FieldKind::Ipv4, offsetof(CameraNetworkInfoStruct, dns), sizeof(CameraNetworkInfoStruct::dns), fieldMember(&CCameraNetworkInfo::m_dns)},
        {"dns2", FieldKind::Ipv4, offsetof(CameraNetworkInfoStruct, dns2), sizeof(CameraNetworkInfoStruct::dns2), fieldMember(&CCameraNetworkInfo::m_dns2)},
        {"mtu", FieldKind::Unsigned, offsetof(CameraNetworkInfoStruct, mtu), sizeof(CameraNetworkInfoStruct::mtu), fieldMember(&CCameraNetworkInfo::m_mtu)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(CameraNetworkInfoStruct)};
    return fields;
}

CCameraNetworkInfo::CCameraNetworkInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CCameraNetworkInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CCameraNetworkInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CCameraNetworkInfo::reset() {
    // useStaticIp, macAddr and mtu get no default below and stay zero.
    memset(&m_info, 0, sizeof m_info);
    CameraNetworkInfoStruct& r = m_info;
    // The first octet sits in the top byte: 0xC0, 0xA8, 0x01, 0xC9 are 192, 168, 1, 201.
    r.staticIp = 0xC0A801C9u;  // 192.168.1.201
    r.gateway = 0xC0A80101u;   // 192.168.1.1
    r.subnetMask = 0xFFFFFF00u;  // 255.255.255.0
    r.dns = 0x08080808u;       // 8.8.8.8
    r.dns2 = 0x72727272u;      // 114.114.114.114
    fromStruct(&m_info, sizeof m_info);
}
