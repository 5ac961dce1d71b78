// What the WeiJu and FixDist editors share: a login of their own and one table
// record kept in one camera memory block and in a local file named after the
// camera. The derived editor holds the record and says how it is shown.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "tool/Device/Live/DeviceSettings.h"
#include "tool/Device/Editors/EditorSupport.h"
#include "tool/Device/Service/UtilLogin.h"

class CTableEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)

public:
    QString deviceId() const { return m_deviceId; }

    // Logs in and reads the table's block: the login's negative code, else the
    // download's result. A failed download leaves an empty table that cannot be
    // uploaded (nothing of the previous camera's table stays).
    Q_INVOKABLE int init(QString deviceIp);
    Q_INVOKABLE void free();
    // memType is not used: -7 without a login; the download's result.
    Q_INVOKABLE int downloadMem(int memType);
    // -7 without a login or while the table came neither from this camera nor its file.
    Q_INVOKABLE int uploadMem(int memType);
    // The local file (localFile()); fn is not used: -7 without a login, else
    // the file functions' results.
    Q_INVOKABLE int load(QString fn);
    Q_INVOKABLE int save(QString fn);
    // The save folder, "/", the table's prefix and the camera id made safe.
    QString localFile() const { return EditorLocalFile(m_settings->saveDir, m_table.filePrefix, m_deviceId); }

signals:
    void deviceIdChanged();

protected:
    struct Table {
        int memType;
        const char* filePrefix;
        void* record;
        int size;
        std::function<void()> recordToProperties;
        std::function<void()> propertiesToRecord;
    };
    // settings outlives the editor.
    CTableEditor(const DeviceSettings& settings, QObject* parent) : QObject(parent), m_settings(&settings) {}
    // Called once by the derived editor's constructor: the table is file's record.
    template <class File>
    void setTable(int memType, const char* filePrefix, File& file) {
        m_table = {memType, filePrefix, &file.record(), static_cast<int>(sizeof file.record()),
                   [&file] { file.recordToProperties(); }, [&file] { file.propertiesToRecord(); }};
    }

private:
    const DeviceSettings* m_settings;
    QString m_deviceId;
    Table m_table{};
    CameraLogin m_login;
    bool m_editEnable = false;
};
