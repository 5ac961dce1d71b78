/*
 * Moves a two-lens calibration table between the record, which is exchanged as raw bytes, and the
 * properties that QML edits. The two are separate copies: recordToProperties overwrites the
 * properties from the record, and an edited property reaches the record only when
 * propertiesToRecord runs. The editor hands both functions to its base through setTable.
 */
#include "tool/Device/Editors/WeiJuEditor.h"

#include <cstring>

CWeiJuFile::CWeiJuFile(QObject* parent) : QObject(parent) {
    memset(&m_record, 0, sizeof m_record);
    for (int i = 0; i < kPoints; ++i) {
        m_len1[i] = new CWeiJuItem(this);
        m_len2[i] = new CWeiJuItem(this);
    }
}

QQmlListProperty<CWeiJuItem> CWeiJuFile::len1_bb_array() { return EditorFixedList(this, m_len1); }
QQmlListProperty<CWeiJuItem> CWeiJuFile::len2_bb_array() { return EditorFixedList(this, m_len2); }

void CWeiJuFile::takeShell(int i, float v) {
    // Signals in the order of m_shell, so i must be 0 to 3; neither array is bounds-checked.
    static void (CWeiJuFile::*const kChanged[4])() = {&CWeiJuFile::len1_shell0Changed, &CWeiJuFile::len1_shell1Changed,
                                                       &CWeiJuFile::len1_shell2Changed, &CWeiJuFile::len1_shell3Changed};
    EditorAssign(this, m_shell[i], v, kChanged[i]);
}

void CWeiJuFile::recordToProperties() {
    setCali_mode(m_record.cali_mode);
    setLen1_env_count(m_record.len1_env_count);
    setLen1_bb_count(m_record.len1_bb_count);
    for (int i = 0; i < 4; ++i) takeShell(i, m_record.len1_shell[i]);
    setLen2_bb_count(m_record.len2_bb_count);
    for (int i = 0; i < kPoints; ++i) {
        // The four tables share one blackbody property per row, and table 0 supplies it.
        // propertiesToRecord writes it back to all four.
        m_len1[i]->takeBlackbody(m_record.len1_table[0][i].blackbody);
        for (int t = 0; t < 4; ++t) m_len1[i]->takeTemp(t, m_record.len1_table[t][i].temp);
        m_len2[i]->takeBlackbody(m_record.len2_table[i].blackbody);
        m_len2[i]->takeTemp(0, m_record.len2_table[i].temp);
    }
}

void CWeiJuFile::propertiesToRecord() {
    // Clears bytes 4 to 127, so that bytes no property holds become zero. It has to come before
    // the assignments below; bytes from 128 on are not cleared here.
    memset(reinterpret_cast<uint8_t*>(&m_record) + 4, 0, 124);
    m_record.magic = WEIJU_FILE_MAGIC;
    m_record.cali_mode = static_cast<uint8_t>(m_caliMode);
    m_record.len1_env_count = static_cast<uint8_t>(m_len1EnvCount);
    m_record.len1_bb_count = static_cast<uint8_t>(m_len1BbCount);
    m_record.len2_bb_count = static_cast<uint8_t>(m_len2BbCount);
    for (int i = 0; i < 4; ++i) m_record.len1_shell[i] = m_shell[i];
    for (int i = 0; i < kPoints; ++i) {
        for (int t = 0; t < 4; ++t) {
            m_record.len1_table[t][i].blackbody = m_len1[i]->blackbody();
            m_record.len1_table[t][i].temp = m_len1[i]->temp(t);
        }
        m_record.len2_table[i].blackbody = m_len2[i]->blackbody();
        m_record.len2_table[i].temp = m_len2[i]->temp0();
    }
}

CWeiJuEditor::CWeiJuEditor(const DeviceSettings& settings, QObject* parent) : CTableEditor(settings, parent) {
    // Done in the body because m_file does not exist yet while the base is constructed.
    setTable(5, "weiju-", m_file);
    m_caliModes = {new CNameValue(this, QStringLiteral("Cali1"), 1), new CNameValue(this, QStringLiteral("Len1_Cali2"), 2),
                   new CNameValue(this, QStringLiteral("Len2_Cali2"), 3)};
}

QQmlListProperty<CNameValue> CWeiJuEditor::caliModeList() { return QQmlListProperty<CNameValue>(this, &m_caliModes); }
