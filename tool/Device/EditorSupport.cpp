/*
 * Moves one editable record between a device, a local file and the properties shown to the user.
 * Incoming data goes into m_table.record and then to the properties; upload() and save() first go
 * the other way, so they use what the user edited. Each transfer needs an open login, and upload()
 * also needs m_editEnable, which a successful download or load sets.
 */
#include "tool/Device/EditorSupport.h"

#include <QByteArray>

#include <cstring>
#include <vector>

#include "shared/SysFile.h"
#include "tool/App/App.h"
#include "tool/App/AppConfig.h"

namespace {

// Writes a zero into the last byte, so the field must be writable and at least one byte long. Text
// ends at the first zero.
QString FieldText(char* field, size_t size) {
    field[size - 1] = 0;
    return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

}  // namespace

EditorLogin::EditorLogin() {
    memset(&m_info, 0, sizeof m_info);
    memset(&m_basic, 0, sizeof m_basic);
}

EditorLogin::~EditorLogin() { close(); }

// Any earlier login is closed first, so a failure leaves none open. Returns the handle, or a
// negative code.
int EditorLogin::open(const QString& ip) {
    close();
    const QByteArray text = ip.toUtf8();
    memset(m_info.ip, 0, sizeof m_info.ip);
    // Copies at most one byte less than the field, which was just zeroed, so the address stays
    // terminated; a longer one is cut.
    memcpy(m_info.ip, text.constData(), std::min<size_t>(text.size(), sizeof m_info.ip - 1));
    const int result = Thalox_Login(&m_info, &m_basic);
    if (result < 0) return result;
    m_handle = result;
    return result;
}

void EditorLogin::close() {
    if (m_handle < 0) return;
    Thalox_Logout(m_handle);
    m_handle = -1;
}

QString EditorLogin::cameraId() { return FieldText(m_basic.cameraId, sizeof m_basic.cameraId); }

QString EditorLogin::softwareId() { return FieldText(m_basic.softwareId, sizeof m_basic.softwareId); }

// The record is written only after a complete transfer of exactly size bytes. For a size of 100
// the call offers 101 bytes, so a reply of 101 is refused instead of passing for a fit.
int EditorDownload(int handle, int memType, void* record, int size) {
    // A scratch one byte larger shows a block longer than the record too.
    std::vector<uint8_t> scratch(static_cast<size_t>(size) + 1);
    int got = static_cast<int>(scratch.size());
    const int result = Thalox_DownloadMem(handle, memType, scratch.data(), &got);
    if (result < 0) return result;
    if (got != size) return THALOX_ERR_SIZE_MISMATCH;
    memcpy(record, scratch.data(), static_cast<size_t>(size));
    return result;
}

// Joins folder, prefix and cleaned id: "/data", "lut_" and "A1" give "/data/lut_A1".
QString EditorLocalFile(const char* prefix, const QString& deviceId) {
    const QByteArray id = deviceId.toUtf8();
    const std::string part = Sys_SafeNamePart(id.constData(), static_cast<size_t>(id.size()));
    QString folder;
    if (appManagers.config) folder = appManagers.config->config()->saveDir();
    return folder + QLatin1Char('/') + QString::fromUtf8(prefix) + QString::fromStdString(part);
}

// On failure the record and properties are zeroed, so no values from before stay visible. A plain
// download() keeps them.
int TableEditorCore::initDownload() {
    const int result = download();
    if (result < 0) {
        memset(m_table.record, 0, static_cast<size_t>(m_table.size));
        m_table.recordToProperties();
    }
    return result;
}

int TableEditorCore::download() {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    const int result = EditorDownload(m_login.handle(), m_table.memType, m_table.record, m_table.size);
    // A failed download also withdraws the permission that an earlier one gave, which blocks
    // upload() until data arrives again.
    m_editEnable = result >= 0;
    if (result >= 0) m_table.recordToProperties();
    return result;
}

int TableEditorCore::upload() {
    if (!m_login.isOpen() || !m_editEnable) return THALOX_ERR_STATE;
    m_table.propertiesToRecord();
    return Thalox_UploadMem(m_login.handle(), m_table.memType, m_table.record, m_table.size);
}

// Reads into a scratch block, so a failed read leaves the record and the properties as they were.
int TableEditorCore::load(const QString& deviceId) {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    std::vector<uint8_t> scratch(static_cast<size_t>(m_table.size));
    const QByteArray path = EditorLocalFile(m_table.filePrefix, deviceId).toUtf8();
    const int result = Sys_ReadFile(path.constData(), scratch.data(), m_table.size);
    if (result != THALOX_OK) return result;
    memcpy(m_table.record, scratch.data(), scratch.size());
    m_table.recordToProperties();
    // A loaded file is enough to allow an upload, even if no download succeeded before.
    m_editEnable = true;
    return result;
}

// Does not ask for m_editEnable, so saving works after a failed download too.
int TableEditorCore::save(const QString& deviceId) {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    m_table.propertiesToRecord();
    const QByteArray path = EditorLocalFile(m_table.filePrefix, deviceId).toUtf8();
    return Sys_WriteFile(path.constData(), m_table.record, m_table.size);
}
