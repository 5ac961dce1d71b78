/*
 * Translates between the distance table's raw record and the properties of its rows, and registers
 * that table with the base editor, which does the transfers.
 */
#include "tool/Device/Editors/FixDistEditor.h"

#include <cstring>

CBlackbodyItem::Signal CFixDistItem::tempSignal(int i) const {
    // The cast to the base's pointer type holds because the signal is emitted on this same item.
    return i == 4 ? static_cast<Signal>(&CFixDistItem::temp4Changed) : CBlackbodyItem::tempSignal(i);
}

CFixDistFile::CFixDistFile(QObject* parent) : QObject(parent) {
    memset(&m_record, 0, sizeof m_record);
    for (CFixDistItem*& item : m_items) item = new CFixDistItem(this);
}

QQmlListProperty<CFixDistItem> CFixDistFile::itemArray() { return EditorFixedList(this, m_items); }

void CFixDistFile::setDist(int i, int v) {
    static void (CFixDistFile::*const kChanged[kDistances])() = {
        &CFixDistFile::dist0Changed, &CFixDistFile::dist1Changed, &CFixDistFile::dist2Changed,
        &CFixDistFile::dist3Changed, &CFixDistFile::dist4Changed};
    EditorAssign(this, m_dist[i], v, kChanged[i]);
}

void CFixDistFile::recordToProperties() {
    setDistCount(m_record.distCount);
    setBbCount(m_record.bbCount);
    for (int d = 0; d < kDistances; ++d) setDist(d, m_record.dist[d]);
    for (int i = 0; i < kPoints; ++i) {
        // The record repeats the blackbody for each distance; the row takes the one of distance 0,
        // and propertiesToRecord writes it back to all five.
        m_items[i]->takeBlackbody(m_record.table[0][i].blackbody);
        for (int d = 0; d < kDistances; ++d) m_items[i]->takeTemp(d, m_record.table[d][i].temp);
    }
}

void CFixDistFile::propertiesToRecord() {
    // Bytes of the record that no property covers go out as zero.
    memset(&m_record, 0, sizeof m_record);
    m_record.distCount = m_distCount;
    m_record.bbCount = m_bbCount;
    for (int d = 0; d < kDistances; ++d) m_record.dist[d] = m_dist[d];
    for (int i = 0; i < kPoints; ++i) {
        for (int d = 0; d < kDistances; ++d) {
            m_record.table[d][i].blackbody = m_items[i]->blackbody();
            m_record.table[d][i].temp = m_items[i]->temp(d);
        }
    }
}

CFixDistEditor::CFixDistEditor(const DeviceSettings& settings, QObject* parent) : CTableEditor(settings, parent) {
    // Done in the body because m_file does not exist yet while the base is constructed.
    setTable(7, "fixdist-", m_file);
}
