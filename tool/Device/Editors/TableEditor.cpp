/*
 * Moves one table, the one described by m_table, between a camera memory block, a local file and
 * the views. Bytes that arrive land in the raw record and are copied on to the properties; before
 * bytes leave, the record is rebuilt from the properties. init opens the login that the other
 * transfers require.
 */
#include "tool/Device/Editors/TableEditor.h"

#include <QByteArray>

#include <cstring>
#include <vector>

#include "shared/SysFile.h"

int CTableEditor::init(QString deviceIp) {
    const int login = m_login.open(deviceIp);
    if (login < 0) return login;
    EditorAssign(this, m_deviceId, m_login.cameraId(), &CTableEditor::deviceIdChanged);
    const int result = downloadMem(m_table.memType);
    if (result < 0) {
        // A failed download leaves the record alone, so the previous camera's values are wiped
        // here and the views emptied.
        memset(m_table.record, 0, static_cast<size_t>(m_table.size));
        m_table.recordToProperties();
    }
    return result;
}

void CTableEditor::free() { m_login.close(); }

int CTableEditor::downloadMem(int) {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    const int result = EditorDownload(m_login.handle(), m_table.memType, m_table.record, m_table.size);
    m_editEnable = result >= 0;
    if (result >= 0) m_table.recordToProperties();
    return result;
}

int CTableEditor::uploadMem(int) {
    // The flag is set by a successful download or load, so a table that was never read cannot
    // overwrite the camera's.
    if (!m_login.isOpen() || !m_editEnable) return THALOX_ERR_STATE;
    m_table.propertiesToRecord();
    return Thalox_UploadMem(m_login.handle(), m_table.memType, m_table.record, m_table.size);
}

int CTableEditor::load(QString) {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    // Read aside first, so a failed read leaves the record and the edit flag as they were.
    std::vector<uint8_t> scratch(static_cast<size_t>(m_table.size));
    const QByteArray path = localFile().toUtf8();
    const int result = Sys_ReadFile(path.constData(), scratch.data(), m_table.size);
    if (result != THALOX_OK) return result;
    memcpy(m_table.record, scratch.data(), scratch.size());
    m_table.recordToProperties();
    m_editEnable = true;
    return result;
}

int CTableEditor::save(QString) {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    m_table.propertiesToRecord();
    const QByteArray path = localFile().toUtf8();
    return Sys_WriteFile(path.constData(), m_table.record, m_table.size);
}
