// The FixDist editor: a camera's distance calibration table (memory block 7),
// read and written over its own login and kept in a local file.
#pragma once

#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Editors/BlackbodyItem.h"
#include "tool/Device/Editors/EditorSupport.h"
#include "tool/Device/Editors/TableEditor.h"

// A row of the table: the readings at the five distances.
class CFixDistItem : public CBlackbodyItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its table")
    Q_PROPERTY(float temp4 READ temp4 WRITE setTemp4 NOTIFY temp4Changed)

public:
    explicit CFixDistItem(QObject* parent = nullptr) : CBlackbodyItem(parent) {}

    float temp4() const { return temp(4); }
    // Goes through the base's setTemp, so a NaN or infinity is dropped, and tempSignal(4) supplies
    // the signal to emit.
    void setTemp4(float v) { setTemp(4, v); }

signals:
    void temp4Changed();

protected:
    // The base's setTemp and takeTemp call this for each reading, including index 4, which the
    // base's own signal list does not hold.
    Signal tempSignal(int i) const override;
};

// Holds one table twice: as the raw record that is transferred and as the properties the views
// edit. Neither follows the other by itself; recordToProperties and propertiesToRecord copy
// between them.
class CFixDistFile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its editor")
    Q_PROPERTY(int distCount READ distCount WRITE setDistCount NOTIFY distCountChanged)
    Q_PROPERTY(int bbCount READ bbCount WRITE setBbCount NOTIFY bbCountChanged)
    Q_PROPERTY(int dist0 READ dist0 WRITE setDist0 NOTIFY dist0Changed)
    Q_PROPERTY(int dist1 READ dist1 WRITE setDist1 NOTIFY dist1Changed)
    Q_PROPERTY(int dist2 READ dist2 WRITE setDist2 NOTIFY dist2Changed)
    Q_PROPERTY(int dist3 READ dist3 WRITE setDist3 NOTIFY dist3Changed)
    Q_PROPERTY(int dist4 READ dist4 WRITE setDist4 NOTIFY dist4Changed)
    Q_PROPERTY(QQmlListProperty<CFixDistItem> itemArray READ itemArray CONSTANT)

public:
    // Must not exceed the base row's kMaxTemps, also 5, because distance d uses reading d of a
    // row.
    static constexpr int kDistances = 5;
    // bbCount may be 0 to 10, but all ten rows are kept and copied whatever it says.
    static constexpr int kPoints = 10;
    explicit CFixDistFile(QObject* parent = nullptr);

    int distCount() const { return m_distCount; }
    int bbCount() const { return m_bbCount; }
    int dist0() const { return m_dist[0]; }
    int dist1() const { return m_dist[1]; }
    int dist2() const { return m_dist[2]; }
    int dist3() const { return m_dist[3]; }
    int dist4() const { return m_dist[4]; }
    // Values outside 0..5 are ignored without a signal, so 6 or -1 keeps the earlier count.
    void setDistCount(int v) { EditorAssignCount(this, m_distCount, v, kDistances, &CFixDistFile::distCountChanged); }
    void setBbCount(int v) { EditorAssignCount(this, m_bbCount, v, kPoints, &CFixDistFile::bbCountChanged); }
    void setDist0(int v) { setDist(0, v); }
    void setDist1(int v) { setDist(1, v); }
    void setDist2(int v) { setDist(2, v); }
    void setDist3(int v) { setDist(3, v); }
    void setDist4(int v) { setDist(4, v); }
    QQmlListProperty<CFixDistItem> itemArray();
    // i must be 0 to 9; the row stays owned by this object.
    CFixDistItem* item(int i) const { return m_items[i]; }

    // A change made through this reference shows in the properties only after recordToProperties.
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
    // i must be 0 to 4, as it selects both the stored distance and its change signal.
    void setDist(int i, int v);

    FixDistFileStruct m_record;
    int m_distCount = 0;
    int m_bbCount = 0;
    int m_dist[kDistances] = {0, 0, 0, 0, 0};
    // Created once in the constructor with this object as parent and not replaced later, which
    // lets itemArray be CONSTANT.
    CFixDistItem* m_items[kPoints];
};

// Adds only the FixDist record to the shared table editor; login, transfers and local file
// handling come from CTableEditor.
class CFixDistEditor : public CTableEditor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the device manager")
    Q_PROPERTY(CFixDistFile* file READ file CONSTANT)

public:
    explicit CFixDistEditor(const DeviceSettings& settings, QObject* parent = nullptr);

    CFixDistFile* file() { return &m_file; }

private:
    CFixDistFile m_file;
};
