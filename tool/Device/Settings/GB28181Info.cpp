/*
 * Binds the GB28181 registration settings to the SDK record through one field table. fields()
 * pairs a place in GB28181InfoStruct with a member of the class, and fromStruct() and toStruct()
 * pass that same table to the shared conversion routines, so both directions follow one
 * description. The constructor registers m_info with the base class and then calls reset(), which
 * writes the defaults into the record and loads the members from it.
 */
#include "tool/Device/Settings/GB28181Info.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

// Offset and size come from the same struct member, so a row follows the SDK's layout when that
// changes. A new setting needs a row here as well as its member, property and signal in the
// header.
const FieldTable& CGB28181Info::fields() {
    static const FieldDesc table[] = {
        {"headVersion", FieldKind::Signed, offsetof(GB28181InfoStruct, headVersion), sizeof(GB28181InfoStruct::headVersion), fieldMember(&CGB28181Info::m_headVersion)},
        {"headEnable", FieldKind::Flag, offsetof(GB28181InfoStruct, headEnable), sizeof(GB28181InfoStruct::headEnable), fieldMember(&CGB28181Info::m_headEnable)},
        {"serverId", FieldKind::Text, offsetof(GB28181InfoStruct, serverId), sizeof(GB28181InfoStruct::serverId), fieldMember(&CGB28181Info::m_serverId)},
        {"serverIp", FieldKind::Text, offsetof(GB28181InfoStruct, serverIp), sizeof(GB28181InfoStruct::serverIp), fieldMember(&CGB28181Info::m_serverIp)},
        {"serverPort", FieldKind::Signed, offsetof(GB28181InfoStruct, serverPort), sizeof(GB28181InfoStruct::serverPort), fieldMember(&CGB28181Info::m_serverPort)},
        {"deviceId", FieldKind::Text, offsetof(GB28181InfoStruct, deviceId), sizeof(GB28181InfoStruct::deviceId), fieldMember(&CGB28181Info::m_deviceId)},
        {"devicePort", FieldKind::Signed, offsetof(GB28181InfoStruct, devicePort), sizeof(GB28181InfoStruct::devicePort), fieldMember(&CGB28181Info::m_devicePort)},
        {"devicePortRtp", FieldKind::Signed, offsetof(GB28181InfoStruct, devicePortRtp), sizeof(GB28181InfoStruct::devicePortRtp), fieldMember(&CGB28181Info::m_devicePortRtp)},
        {"streamId", FieldKind::Text, offsetof(GB28181InfoStruct, streamId), sizeof(GB28181InfoStruct::streamId), fieldMember(&CGB28181Info::m_streamId)},
        {"username", FieldKind::Text, offsetof(GB28181InfoStruct, username), sizeof(GB28181InfoStruct::username), fieldMember(&CGB28181Info::m_username)},
        {"password", FieldKind::Text, offsetof(GB28181InfoStruct, password), sizeof(GB28181InfoStruct::password), fieldMember(&CGB28181Info::m_password)},
        {"keepAliveInterval", FieldKind::Signed, offsetof(GB28181InfoStruct, keepAliveInterval), sizeof(GB28181InfoStruct::keepAliveInterval), fieldMember(&CGB28181Info::m_keepAliveInterval)},
    };
    // This table points at the array above, so both are static and the returned reference stays
    // valid after the call. The row count is computed, so added rows are counted without further
    // edits.
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(GB28181InfoStruct)};
    return fields;
}

CGB28181Info::CGB28181Info(QObject* parent) : CDeviceConfigBase(parent) {
    // The base gets the record's address and size before reset() runs the first conversion. Called
    // from a constructor, reset() resolves to this class's own version, even if a class derives
    // from it.
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CGB28181Info::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CGB28181Info::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CGB28181Info::reset() {
    // Clearing first gives the fields without a default below, such as headEnable, the value zero
    // and leaves no stale text behind shorter strings.
    memset(&m_info, 0, sizeof m_info);
    GB28181InfoStruct& r = m_info;
    r.headVersion = 20230222;
    Rec_WriteText(r.serverId, sizeof r.serverId, "34020000002000000001");
    Rec_WriteText(r.serverIp, sizeof r.serverIp, "192.168.1.12");
    r.serverPort = 15060;
    Rec_WriteText(r.deviceId, sizeof r.deviceId, "34020000002220000001");
    r.devicePort = 5060;
    r.devicePortRtp = 5070;
    Rec_WriteText(r.streamId, sizeof r.streamId, "34020000002220000002");
    Rec_WriteText(r.username, sizeof r.username, "34020000002000000001");
    // The byte array owns what constData() points to, so it has to live until the text is written.
    const QByteArray password = deviceDefaultSipPassword().toUtf8();
    Rec_WriteText(r.password, sizeof r.password, password.constData());
    r.keepAliveInterval = 60;
    // The defaults exist only in the record up to here; this conversion carries them to the
    // members that QML sees.
    fromStruct(&m_info, sizeof m_info);
}
