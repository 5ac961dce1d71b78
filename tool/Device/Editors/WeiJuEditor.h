// The WeiJu editor: a camera's two-lens calibration table (memory block 5),
// read and written over its own login and kept in a local file.
#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Live/NameValue.h"
#include "tool/Device/Editors/BlackbodyItem.h"
#include "tool/Device/Editors/EditorSupport.h"
#include "tool/Device/Editors/TableEditor.h"

// A row of the first lens's table (four readings) or of the second's (one).
class CWeiJuItem : public CBlackbodyItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its table")

public:
    explicit CWeiJuItem(QObject* parent = nullptr) : CBlackbodyItem(parent) {}
};

// Keeps the table in two forms: m_record as bytes for transfer, and properties with signals for
// QML. The setters change the property side only; each conversion copies one whole form over the
// other.
class CWeiJuFile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its editor")
    Q_PROPERTY(int cali_mode READ cali_mode WRITE setCali_mode NOTIFY cali_modeChanged)
    Q_PROPERTY(int len1_env_count READ len1_env_count WRITE setLen1_env_count NOTIFY len1_env_countChanged)
    Q_PROPERTY(float len1_shell0 READ len1_shell0 WRITE setLen1_shell0 NOTIFY len1_shell0Changed)
    Q_PROPERTY(float len1_shell1 READ len1_shell1 WRITE setLen1_shell1 NOTIFY len1_shell1Changed)
    Q_PROPERTY(float len1_shell2 READ len1_shell2 WRITE setLen1_shell2 NOTIFY len1_shell2Changed)
    Q_PROPERTY(float len1_shell3 READ len1_shell3 WRITE setLen1_shell3 NOTIFY len1_shell3Changed)
    Q_PROPERTY(int len1_bb_count READ len1_bb_count WRITE setLen1_bb_count NOTIFY len1_bb_countChanged)
    Q_PROPERTY(QQmlListProperty<CWeiJuItem> len1_bb_array READ len1_bb_array CONSTANT)
    Q_PROPERTY(int len2_bb_count READ len2_bb_count WRITE setLen2_bb_count NOTIFY len2_bb_countChanged)
    Q_PROPERTY(QQmlListProperty<CWeiJuItem> len2_bb_array READ len2_bb_array CONSTANT)

public:
    // Rows held per lens, whatever the two bb counts say: both conversions copy all 16. It is also
    // the limit passed for those counts.
    static constexpr int kPoints = 16;
    explicit CWeiJuFile(QObject* parent = nullptr);

    int cali_mode() const { return m_caliMode; }
    int len1_env_count() const { return m_len1EnvCount; }
    float len1_shell0() const { return m_shell[0]; }
    float len1_shell1() const { return m_shell[1]; }
    float len1_shell2() const { return m_shell[2]; }
    float len1_shell3() const { return m_shell[3]; }
    int len1_bb_count() const { return m_len1BbCount; }
    int len2_bb_count() const { return m_len2BbCount; }
    void setCali_mode(int v) { EditorAssign(this, m_caliMode, v, &CWeiJuFile::cali_modeChanged); }
    // The limit 4 equals the number of temperature tables that len1_table holds for the first
    // lens.
    void setLen1_env_count(int v) { EditorAssignCount(this, m_len1EnvCount, v, 4, &CWeiJuFile::len1_env_countChanged); }
    // Edits go through EditorAssignTyped, while values coming from a record use the plain
    // EditorAssign in takeShell.
    void setLen1_shell0(float v) { EditorAssignTyped(this, m_shell[0], v, &CWeiJuFile::len1_shell0Changed); }
    void setLen1_shell1(float v) { EditorAssignTyped(this, m_shell[1], v, &CWeiJuFile::len1_shell1Changed); }
    void setLen1_shell2(float v) { EditorAssignTyped(this, m_shell[2], v, &CWeiJuFile::len1_shell2Changed); }
    void setLen1_shell3(float v) { EditorAssignTyped(this, m_shell[3], v, &CWeiJuFile::len1_shell3Changed); }
    void setLen1_bb_count(int v) { EditorAssignCount(this, m_len1BbCount, v, kPoints, &CWeiJuFile::len1_bb_countChanged); }
    void setLen2_bb_count(int v) { EditorAssignCount(this, m_len2BbCount, v, kPoints, &CWeiJuFile::len2_bb_countChanged); }
    QQmlListProperty<CWeiJuItem> len1_bb_array();
    QQmlListProperty<CWeiJuItem> len2_bb_array();
    // i must be 0 to 15 and is not checked. The item stays owned by this object.
    CWeiJuItem* len1Item(int i) const { return m_len1[i]; }
    CWeiJuItem* len2Item(int i) const { return m_len2[i]; }

    // The base editor keeps this record's address and size, so the bytes can change without a
    // signal. Run recordToProperties afterwards to make QML see them.
    WeiJuFileStruct& record() { return m_record; }
    void recordToProperties();
    void propertiesToRecord();

signals:
    void cali_modeChanged();
    void len1_env_countChanged();
    void len1_shell0Changed();
    void len1_shell1Changed();
    void len1_shell2Changed();
    void len1_shell3Changed();
    void len1_bb_countChanged();
    void len2_bb_countChanged();

private:
    // Sets one shell value from a record and emits the signal that belongs to index i, 0 to 3.
    void takeShell(int i, float v);

    // Has no initializer here; the constructor zeroes it.
    WeiJuFileStruct m_record;
    // Starts at 2, the "Len1_Cali2" entry of caliModeList, while the zeroed record holds 0. The
    // two agree once a conversion has run.
    int m_caliMode = 2;
    int m_len1EnvCount = 0;
    float m_shell[4] = {0, 0, 0, 0};
    int m_len1BbCount = 0;
    // Created in the constructor as children of this object, so Qt deletes them with it.
    CWeiJuItem* m_len1[kPoints];
    int m_len2BbCount = 0;
    CWeiJuItem* m_len2[kPoints];
};

// Supplies the base editor with its record and adds the list of calibration modes for QML.
class CWeiJuEditor : public CTableEditor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the device manager")
    Q_PROPERTY(QQmlListProperty<CNameValue> caliModeList READ caliModeList CONSTANT)
    Q_PROPERTY(CWeiJuFile* file READ file CONSTANT)

public:
    explicit CWeiJuEditor(const DeviceSettings& settings, QObject* parent = nullptr);

    QQmlListProperty<CNameValue> caliModeList();
    CWeiJuFile* file() { return &m_file; }

private:
    // caliModeList hands QML a pointer to this list, not a copy, so it has to live as long as the
    // editor. The entries are children of the editor.
    QList<CNameValue*> m_caliModes;
    // The functions given to setTable refer to this object, so it must keep its address for the
    // editor's whole life.
    CWeiJuFile m_file;
};
