/*
 * Edits a table of temperatures measured at several distances and moves it between a raw record
 * and QML properties. The editor delegates login, transfer and file work to m_core, which was
 * given the record's address and the two conversion functions. Property edits reach the record
 * only through propertiesToRecord.
 */
#include "tool/Device/FixDistEditor.h"

#include <cstring>


void CFixDistItem::takeTemp(int i, float v) {
    // Signals in the order of m_temp, so i must be 0 to 4.
    static void (CFixDistItem::*const kChanged[5])() = {&CFixDistItem::temp0Changed, &CFixDistItem::temp1Changed,
                                                         &CFixDistItem::temp2Changed, &CFixDistItem::temp3Changed,
                                                         &CFixDistItem::temp4Changed};
    EditorAssign(this, m_temp[i], v, kChanged[i]);
}

CFixDistFile::CFixDistFile(QObject* parent) : QObject(parent) {
    memset(&m_record, 0, sizeof m_record);
    for (CFixDistItem*& item : m_items) item = new CFixDistItem(this);
}

QQmlListProperty<CFixDistItem> CFixDistFile::itemArray() {
    // Only count and at are supplied, so QML can read the list but not append, replace or clear.
    // The functions capture nothing and find the file through list->object.
    return QQmlListProperty<CFixDistItem>(
        this, nullptr, [](QQmlListProperty<CFixDistItem>*) -> qsizetype { return kPoints; },
        [](QQmlListProperty<CFixDistItem>* list, qsizetype i) {
            return static_cast<CFixDistFile*>(list->object)->m_items[i];
        });
}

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
        // Each row has one blackbody property for all distances, and distance 0 supplies it.
        // propertiesToRecord copies it to all five.
        m_items[i]->takeBlackbody(m_record.table[0][i].blackbody);
        for (int d = 0; d < kDistances; ++d) m_items[i]->takeTemp(d, m_record.table[d][i].temp);
    }
}

void CFixDistFile::propertiesToRecord() {
    // Clears the whole record first, so bytes without a property become zero.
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

CFixDistEditor::CFixDistEditor(QObject* parent)
    : QObject(parent),
      m_core({7, "fixdist-", &m_file.record(), sizeof(FixDistFileStruct), [this] { m_file.recordToProperties(); },
              [this] { m_file.propertiesToRecord(); }}) {}

int CFixDistEditor::init(QString deviceIp) {
    const int login = m_core.login().open(deviceIp);
    if (login < 0) return login;
    // Set after the login, which supplies the id, and before the download; load and save pass this
    // id on.
    EditorAssign(this, m_deviceId, m_core.login().cameraId(), &CFixDistEditor::deviceIdChanged);
    return m_core.initDownload();
}

void CFixDistEditor::free() { m_core.login().close(); }

int CFixDistEditor::downloadMem(int) { return m_core.download(); }

int CFixDistEditor::uploadMem(int) { return m_core.upload(); }

int CFixDistEditor::load(QString) { return m_core.load(m_deviceId); }

int CFixDistEditor::save(QString) { return m_core.save(m_deviceId); }
