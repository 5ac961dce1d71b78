/*
 * Edits up to two tables of one camera over a login of its own. A download fills a table's raw
 * record, which is then copied into the properties; an upload goes the opposite way, from the
 * properties through the record to the camera. init comes first, since it opens the login the
 * transfers need. A successful download sets a table's edit flag and a failed one clears it, and
 * uploadMem refuses a table without the flag.
 */
#include "tool/Device/Editors/CustEditor.h"

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <cstring>

#include "shared/SysFile.h"

namespace {

constexpr int64_t kFileTimeUnitsPerMs = 10000;
constexpr int64_t kMsFrom1601To1970 = 11644473600000LL;

// Counts of 100 ns since 1601 become milliseconds since 1970, shown in local time:
// 116444736000000000 / 10000 - 11644473600000 gives 0, the start of 1970 in UTC.
QString TimestampText(uint64_t fileTime) {
    const int64_t ms = static_cast<int64_t>(fileTime) / kFileTimeUnitsPerMs - kMsFrom1601To1970;
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

// Takes the record's values even when they are not finite, unlike the setters the views use.
void CCustPoint::fromRecord(const CustPointStruct& point) {
    EditorAssign(this, m_blackbody, point.blackbody, &CCustPoint::blackbodyChanged);
    EditorAssign(this, m_temp, point.temp, &CCustPoint::tempChanged);
}

void CCustPoint::toRecord(CustPointStruct& point) const {
    point.blackbody = m_blackbody;
    point.temp = m_temp;
}

CCustFile::CCustFile(QObject* parent) : QObject(parent) {
    memset(&m_record, 0, sizeof m_record);
    for (CCustPoint*& item : m_items) item = new CCustPoint(this);
}

QQmlListProperty<CCustPoint> CCustFile::itemListProperty() { return EditorFixedList(this, m_items); }

void CCustFile::recordToProperties() {
    EditorAssign(this, m_timestamp, TimestampText(m_record.timestamp), &CCustFile::timestampChanged);
    // fromUtf8 reads up to a zero byte, which the camera's data need not contain.
    m_record.note[sizeof m_record.note - 1] = 0;
    EditorAssign(this, m_note, QString::fromUtf8(m_record.note), &CCustFile::noteChanged);
    // A count outside 0..16 is ignored here: 17 leaves the earlier count in place.
    setItemCount(m_record.itemCount);
    for (int i = 0; i < kPoints; ++i) m_items[i]->fromRecord(m_record.items[i]);
}

void CCustFile::propertiesToRecord() {
    // Only the record gets the new time; the timestamp property keeps its text until the next
    // recordToProperties.
    m_record.timestamp = Sys_NowFileTime();
    const QByteArray note = m_note.toUtf8();
    // Clears the old text, so a shorter note leaves no tail of it; the copy stops one byte early
    // to keep an ending zero.
    memset(m_record.note, 0, sizeof m_record.note);
    memcpy(m_record.note, note.constData(), std::min<size_t>(note.size(), sizeof m_record.note - 1));
    m_record.itemCount = m_itemCount;
    for (int i = 0; i < kPoints; ++i) m_items[i]->toRecord(m_record.items[i]);
}

void CCustFile::clearAfterFailedDownload() {
    memset(&m_record, 0, sizeof m_record);
    recordToProperties();
    setEditEnable(false);
}

CCustEditor::CCustEditor(QObject* parent) : QObject(parent) {}

CCustFile* CCustEditor::fileOf(int memType) {
    if (memType == 3) return &m_cust;
    if (memType == 4) return &m_cust2;
    return nullptr;
}

int CCustEditor::init(QString deviceIp) {
    const int login = m_login.open(deviceIp);
    if (login < 0) return login;
    EditorAssign(this, m_deviceId, m_login.cameraId(), &CCustEditor::deviceIdChanged);
    const QString software = m_login.softwareId();
    const bool twoTables = software.contains(QLatin1String("QZ")) || software.contains(QLatin1String("XK")) ||
                           software.contains(QLatin1String("VQ"));
    EditorAssign(this, m_tempRangeSingle, !twoTables, &CCustEditor::tempRangeSingleChanged);
    // Nothing of the previous camera's tables may stay uploadable to this one.
    if (downloadMem(3) < 0) m_cust.clearAfterFailedDownload();
    // Block 4 is not requested from a single-range camera; the short circuit goes straight to
    // clearing cust2.
    if (!twoTables || downloadMem(4) < 0) m_cust2.clearAfterFailedDownload();
    // A failed table download does not fail init; it shows as editEnable being false.
    return 0;
}

void CCustEditor::free() { m_login.close(); }

int CCustEditor::downloadMem(int memType) {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    CCustFile* file = fileOf(memType);
    if (!file) return THALOX_ERR_ARGUMENT;
    // The record changes only on an exact-size transfer, so after a failure the old values remain
    // but the table is locked.
    const int result = EditorDownload(m_login.handle(), memType, &file->record(), sizeof(CustFileStruct));
    if (result < 0) {
        file->setEditEnable(false);
        return result;
    }
    file->recordToProperties();
    file->setEditEnable(true);
    return 0;
}

int CCustEditor::uploadMem(int memType) {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    CCustFile* file = fileOf(memType);
    if (!file) return THALOX_ERR_ARGUMENT;
    if (!file->editEnable()) return THALOX_ERR_STATE;
    file->propertiesToRecord();
    return Thalox_UploadMem(m_login.handle(), memType, &file->record(), sizeof(CustFileStruct));
}
