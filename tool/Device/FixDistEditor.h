// The FixDist editor: a camera's distance calibration table (memory block 7),
// read and written over its own login and kept in a local file.
#pragma once

#include <QObject>
#include <QQmlListProperty>
#include <QString>

#include "ThaloxSDK.h"
#include "tool/Device/EditorSupport.h"

// One row of the table: a blackbody value and its reading at each of five distances. temp0 belongs
// to the file's dist0, temp1 to dist1, and so on.
class CFixDistItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(float blackbody READ blackbody WRITE setBlackbody NOTIFY blackbodyChanged)
    Q_PROPERTY(float temp0 READ temp0 WRITE setTemp0 NOTIFY temp0Changed)
    Q_PROPERTY(float temp1 READ temp1 WRITE setTemp1 NOTIFY temp1Changed)
    Q_PROPERTY(float temp2 READ temp2 WRITE setTemp2 NOTIFY temp2Changed)
    Q_PROPERTY(float temp3 READ temp3 WRITE setTemp3 NOTIFY temp3Changed)
    Q_PROPERTY(float temp4 READ temp4 WRITE setTemp4 NOTIFY temp4Changed)

public:
    explicit CFixDistItem(QObject* parent = nullptr) : QObject(parent) {}

    float blackbody() const { return m_blackbody; }
    float temp0() const { return m_temp[0]; }
    float temp1() const { return m_temp[1]; }
    float temp2() const { return m_temp[2]; }
    float temp3() const { return m_temp[3]; }
    float temp4() const { return m_temp[4]; }
    // Indexed access for the loop in propertiesToRecord; i must be 0 to 4 and is not checked.
    float temp(int i) const { return m_temp[i]; }
    // Edits use EditorAssignTyped; takeBlackbody and takeTemp use the plain EditorAssign for
    // record values.
    void setBlackbody(float v) { EditorAssignTyped(this, m_blackbody, v, &CFixDistItem::blackbodyChanged); }
    void setTemp0(float v) { EditorAssignTyped(this, m_temp[0], v, &CFixDistItem::temp0Changed); }
    void setTemp1(float v) { EditorAssignTyped(this, m_temp[1], v, &CFixDistItem::temp1Changed); }
    void setTemp2(float v) { EditorAssignTyped(this, m_temp[2], v, &CFixDistItem::temp2Changed); }
    void setTemp3(float v) { EditorAssignTyped(this, m_temp[3], v, &CFixDistItem::temp3Changed); }
    void setTemp4(float v) { EditorAssignTyped(this, m_temp[4], v, &CFixDistItem::temp4Changed); }

    // Values taken from a record, whatever they are.
    void takeBlackbody(float v) { EditorAssign(this, m_blackbody, v, &CFixDistItem::blackbodyChanged); }
    void takeTemp(int i, float v);

signals:
    void blackbodyChanged();
    void temp0Changed();
    void temp1Changed();
    void temp2Changed();
    void temp3Changed();
    void temp4Changed();

private:
    float m_blackbody = 0;
    // Five entries to match CFixDistFile::kDistances. A change there also needs this array, the
    // signals and the record changed.
    float m_temp[5] = {0, 0, 0, 0, 0};
};

// Holds the table twice, as the raw m_record and as properties with signals. Neither side follows
// the other by itself: one of the two conversions has to run.
class CFixDistFile : public QObject {
    Q_OBJECT
    Q_PROPERTY(int distCount READ distCount WRITE setDistCount NOTIFY distCountChanged)
    Q_PROPERTY(int bbCount READ bbCount WRITE setBbCount NOTIFY bbCountChanged)
    Q_PROPERTY(int dist0 READ dist0 WRITE setDist0 NOTIFY dist0Changed)
    Q_PROPERTY(int dist1 READ dist1 WRITE setDist1 NOTIFY dist1Changed)
    Q_PROPERTY(int dist2 READ dist2 WRITE setDist2 NOTIFY dist2Changed)
    Q_PROPERTY(int dist3 READ dist3 WRITE setDist3 NOTIFY dist3Changed)
    Q_PROPERTY(int dist4 READ dist4 WRITE setDist4 NOTIFY dist4Changed)
    Q_PROPERTY(QQmlListProperty<CFixDistItem> itemArray READ itemArray CONSTANT)

public:
    static constexpr int kDistances = 5;
    // Rows held whatever bbCount says: both conversions copy all ten. It is also the limit passed
    // for bbCount.
    static constexpr int kPoints = 10;
    explicit CFixDistFile(QObject* parent = nullptr);

    int distCount() const { return m_distCount; }
    int bbCount() const { return m_bbCount; }
    int dist0() const { return m_dist[0]; }
    int dist1() const { return m_dist[1]; }
    int dist2() const { return m_dist[2]; }
    int dist3() const { return m_dist[3]; }
    int dist4() const { return m_dist[4]; }
    void setDistCount(int v) { EditorAssignCount(this, m_distCount, v, kDistances, &CFixDistFile::distCountChanged); }
    void setBbCount(int v) { EditorAssignCount(this, m_bbCount, v, kPoints, &CFixDistFile::bbCountChanged); }
    // The five distance setters share setDist with recordToProperties, so an edited distance and
    // one from a record are treated alike.
    void setDist0(int v) { setDist(0, v); }
    void setDist1(int v) { setDist(1, v); }
    void setDist2(int v) { setDist(2, v); }
    void setDist3(int v) { setDist(3, v); }
    void setDist4(int v) { setDist(4, v); }
    QQmlListProperty<CFixDistItem> itemArray();
    // i must be 0 to 9 and is not checked; the file keeps ownership.
    CFixDistItem* item(int i) const { return m_items[i]; }

    // m_core keeps this address and the record's size. Bytes changed through it raise no signal,
    // so recordToProperties has to follow.
    FixDistFileStruct& record() { return m_record; }
    void recordToProperties();
    void propertiesToRecord();

signals:
    void distCountChanged();
    void bbCountChanged();
    void dist0Changed();
    void dist1Changed();
    void dist2Changed();
    void dist3Changed();
    void dist4Changed();

private:
    // Stores distance i, 0 to 4, and emits the signal of the same index.
    void setDist(int i, int v);

    // Has no initializer here; the constructor zeroes it.
    FixDistFileStruct m_record;
    int m_distCount = 0;
    int m_bbCount = 0;
    int m_dist[kDistances] = {0, 0, 0, 0, 0};
    // Children of this object, created in its constructor and deleted by Qt with it.
    CFixDistItem* m_items[kPoints];
};

// Joins the table to a camera: m_core does the work, while this class keeps the camera id and
// offers the calls to QML.
class CFixDistEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(CFixDistFile* file READ file CONSTANT)

public:
    explicit CFixDistEditor(QObject* parent = nullptr);

    QString deviceId() const { return m_deviceId; }
    CFixDistFile* file() { return &m_file; }


    // Logs in and reads block 7: the login's negative code, else the download's result.
    Q_INVOKABLE int init(QString deviceIp);
    // Closes the login and leaves deviceId as it was.
    Q_INVOKABLE void free();
    // memType is not used: the block number 7 was fixed when m_core was constructed.
    Q_INVOKABLE int downloadMem(int memType);
    // memType is not used here either. The result is that of m_core's upload.
    Q_INVOKABLE int uploadMem(int memType);
    // The local file "fixdist-<camera id>" in the save folder; fn is not used.
    Q_INVOKABLE int load(QString fn);
    // fn is not used; the camera id is passed on to name the file.
    Q_INVOKABLE int save(QString fn);
    QString localFile() const { return EditorLocalFile("fixdist-", m_deviceId); }

signals:
    void deviceIdChanged();

private:
    QString m_deviceId;
    // Must stay declared before m_core: members are constructed in this order, and m_core's
    // initializer takes the address of this object's record. It is also destroyed after m_core,
    // whose functions refer to it.
    CFixDistFile m_file;
    TableEditorCore m_core;
};
