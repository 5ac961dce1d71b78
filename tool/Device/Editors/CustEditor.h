// The custom-point editor: a camera's custom-point tables (memory blocks 3 and
// 4) read, edited and written back over its own login.
#pragma once

#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Editors/EditorSupport.h"
#include "tool/Device/Service/UtilLogin.h"

class CCustPoint : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its table")
    Q_PROPERTY(float blackbody READ blackbody WRITE setBlackbody NOTIFY blackbodyChanged)
    Q_PROPERTY(float temp READ temp WRITE setTemp NOTIFY tempChanged)
    Q_PROPERTY(float emmi READ emmi WRITE setEmmi NOTIFY emmiChanged)

public:
    explicit CCustPoint(QObject* parent = nullptr) : QObject(parent) {}

    float blackbody() const { return m_blackbody; }
    float temp() const { return m_temp; }
    float emmi() const { return m_emmi; }
    void setBlackbody(float v) { EditorAssignTyped(this, m_blackbody, v, &CCustPoint::blackbodyChanged); }
    void setTemp(float v) { EditorAssignTyped(this, m_temp, v, &CCustPoint::tempChanged); }
    void setEmmi(float v) { EditorAssignTyped(this, m_emmi, v, &CCustPoint::emmiChanged); }

    void fromRecord(const CustPointStruct& point);
    void toRecord(CustPointStruct& point) const;

signals:
    void blackbodyChanged();
    void tempChanged();
    void emmiChanged();

private:
    float m_blackbody = 0;
    float m_temp = 0;
    float m_emmi = 0.97f;
};

class CCustFile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its editor")
    Q_PROPERTY(bool editEnable READ editEnable NOTIFY editEnableChanged)
    Q_PROPERTY(QString timestamp READ timestamp NOTIFY timestampChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    Q_PROPERTY(int itemCount READ itemCount WRITE setItemCount NOTIFY itemCountChanged)
    Q_PROPERTY(QQmlListProperty<CCustPoint> itemList READ itemListProperty CONSTANT)

public:
    static constexpr int kPoints = 16;
    explicit CCustFile(QObject* parent = nullptr);

    bool editEnable() const { return m_editEnable; }
    QString timestamp() const { return m_timestamp; }
    QString note() const { return m_note; }
    int itemCount() const { return m_itemCount; }
    void setNote(const QString& v) { EditorAssign(this, m_note, v, &CCustFile::noteChanged); }
    void setItemCount(int v) { EditorAssignCount(this, m_itemCount, v, kPoints, &CCustFile::itemCountChanged); }
    QQmlListProperty<CCustPoint> itemListProperty();
    CCustPoint* item(int i) const { return m_items[i]; }

    CustFileStruct& record() { return m_record; }
    // The record's values into the properties (after a download).
    void recordToProperties();
    // The properties into the record, stamped with the current time (before an upload).
    void propertiesToRecord();
    void setEditEnable(bool v) { EditorAssign(this, m_editEnable, v, &CCustFile::editEnableChanged); }
    // What a failed download leaves: an empty table that cannot be uploaded.
    void clearAfterFailedDownload();

signals:
    void editEnableChanged();
    void timestampChanged();
    void noteChanged();
    void itemCountChanged();

private:
    CustFileStruct m_record;
    bool m_editEnable = false;
    QString m_timestamp;
    QString m_note;
    int m_itemCount = 0;
    CCustPoint* m_items[kPoints];
};

class CCustEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the device manager")
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(bool tempRangeSingle READ tempRangeSingle NOTIFY tempRangeSingleChanged)
    Q_PROPERTY(CCustFile* cust READ cust CONSTANT)
    Q_PROPERTY(CCustFile* cust2 READ cust2 CONSTANT)

public:
    explicit CCustEditor(QObject* parent = nullptr);

    QString deviceId() const { return m_deviceId; }
    bool tempRangeSingle() const { return m_tempRangeSingle; }
    CCustFile* cust() { return &m_cust; }
    CCustFile* cust2() { return &m_cust2; }

    // Logs in to the camera and reads its tables: 0 or the login's code.
    Q_INVOKABLE int init(QString deviceIp);
    Q_INVOKABLE void free();
    // Block 3 into cust, 4 into cust2: 0, -7 without a login, -8 another block, or the transfer's code.
    Q_INVOKABLE int downloadMem(int memType);
    // cust or cust2 to block 3 or 4: 0, -7 without a login or while the table is not editable, -8, or the transfer's code.
    Q_INVOKABLE int uploadMem(int memType);

signals:
    void deviceIdChanged();
    void tempRangeSingleChanged();

private:
    CCustFile* fileOf(int memType);

    QString m_deviceId;
    bool m_tempRangeSingle = true;
    CameraLogin m_login;
    CCustFile m_cust;
    CCustFile m_cust2;
};
