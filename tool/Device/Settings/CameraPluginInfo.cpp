/*
 * Maps the camera's plug-in record to QML properties and back through one static field table. The
 * constructor registers m_info as the group's record, then reset puts defaults into it and passes
 * them through fromStruct into the properties. toStruct runs the same table the other way.
 * Comparing values and emitting change signals is left to the base, so a new field needs a table
 * row and a property of the same name.
 */
#include "tool/Device/Settings/CameraPluginInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

const FieldTable& CCameraPluginInfo::fields() {
    // Each name must match a Q_PROPERTY, because the base finds the change signal by that text; a
    // misspelt one would alter the member without telling QML. The kind must also agree with the
    // member's type, or std::get throws during conversion.
    static const FieldDesc table[] = {
        {"version", FieldKind::Signed, offsetof(CameraPluginInfoStruct, version), sizeof(CameraPluginInfoStruct::version), fieldMember(&CCameraPluginInfo::m_version)},
        {"onvif_version", FieldKind::Signed, offsetof(CameraPluginInfoStruct, onvif_version), sizeof(CameraPluginInfoStruct::onvif_version), fieldMember(&CCameraPluginInfo::m_onvif_version)},
        {"gb28181_version", FieldKind::Signed, offsetof(CameraPluginInfoStruct, gb28181_version), sizeof(CameraPluginInfoStruct::gb28181_version), fieldMember(&CCameraPluginInfo::m_gb28181_version)},
        {"modbus_version", FieldKind::Signed, offsetof(CameraPluginInfoStruct, modbus_version), sizeof(CameraPluginInfoStruct::modbus_version), fieldMember(&CCameraPluginInfo::m_modbus_version)},
        {"username", FieldKind::Text, offsetof(CameraPluginInfoStruct, username), sizeof(CameraPluginInfoStruct::username), fieldMember(&CCameraPluginInfo::m_username)},
        {"password", FieldKind::Text, offsetof(CameraPluginInfoStruct, password), sizeof(CameraPluginInfoStruct::password), fieldMember(&CCameraPluginInfo::m_password)},
        {"onvif_enable", FieldKind::Flag, offsetof(CameraPluginInfoStruct, onvif_enable), sizeof(CameraPluginInfoStruct::onvif_enable), fieldMember(&CCameraPluginInfo::m_onvif_enable)},
        {"gb28181_enable", FieldKind::Flag, offsetof(CameraPluginInfoStruct, gb28181_enable), sizeof(CameraPluginInfoStruct::gb28181_enable), fieldMember(&CCameraPluginInfo::m_gb28181_enable)},
        {"modbus_enable", FieldKind::Unsigned, offsetof(CameraPluginInfoStruct, modbus_enable), sizeof(CameraPluginInfoStruct::modbus_enable), fieldMember(&CCameraPluginInfo::m_modbus_enable)},
        {"wqdatavm_enable", FieldKind::Unsigned, offsetof(CameraPluginInfoStruct, wqdatavm_enable), sizeof(CameraPluginInfoStruct::wqdatavm_enable), fieldMember(&CCameraPluginInfo::m_wqdatavm_enable)},
        {"h5_enable", FieldKind::Flag, offsetof(CameraPluginInfoStruct, h5_enable), sizeof(CameraPluginInfoStruct::h5_enable), fieldMember(&CCameraPluginInfo::m_h5_enable)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(CameraPluginInfoStruct)};
    return fields;
}

CCameraPluginInfo::CCameraPluginInfo(QObject* parent) : CDeviceConfigBase(parent) {
    // Only the address and size are stored here, so m_info may still be uninitialised; reset fills
    // it next.
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CCameraPluginInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CCameraPluginInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CCameraPluginInfo::reset() {
    // Clearing first makes each field without a default below read as 0, false or empty text.
    memset(&m_info, 0, sizeof m_info);
    CameraPluginInfoStruct& r = m_info;
    const QByteArray account = deviceDefaultPluginAccount().toUtf8();
    // Defaults go into the record and not the members, so that fromStruct can compare them and
    // emit the signals.
    Rec_WriteText(r.username, sizeof r.username, account.constData());
    Rec_WriteText(r.password, sizeof r.password, account.constData());
    fromStruct(&m_info, sizeof m_info);
}
