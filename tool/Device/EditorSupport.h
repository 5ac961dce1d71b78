// Pieces the calibration editors share: their own camera login and the
// store-when-changed rule of their properties.
#pragma once

#include <QString>

#include <cmath>
#include <functional>

#include "ThaloxSDK.h"

// Stores value when it differs and emits the property's signal. A NaN never
// equals anything, so it always counts as different.
template <class Obj, class T>
void EditorAssign(Obj* obj, T& field, T value, void (Obj::*changed)()) {
    if (value == field) return;
    field = value;
    emit(obj->*changed)();
}

// A count property's rule: values outside 0..limit (compared unsigned, so
// negatives too) are ignored.
template <class Obj>
void EditorAssignCount(Obj* obj, int& field, int value, int limit, void (Obj::*changed)()) {
    if (static_cast<unsigned>(value) > static_cast<unsigned>(limit)) return;
    EditorAssign(obj, field, value, changed);
}

// Values typed into the views: only finite numbers are taken.
template <class Obj>
void EditorAssignTyped(Obj* obj, float& field, float value, void (Obj::*changed)()) {
    if (!std::isfinite(value)) return;
    EditorAssign(obj, field, value, changed);
}

// One editor's login, separate from the live device and the other editors.
class EditorLogin {
public:
    EditorLogin();
    ~EditorLogin();
    EditorLogin(const EditorLogin&) = delete;
    EditorLogin& operator=(const EditorLogin&) = delete;

    // Closes an open login, then logs in to ip: the handle, or the login's negative code.
    int open(const QString& ip);
    void close();
    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }
    // The basic record's texts, their last byte forced to zero.
    QString cameraId();
    QString softwareId();

private:
    int m_handle = -1;
    LoginInfo m_info;
    CameraBasicInfoStruct m_basic;
};

// Downloads block memType into record only when the camera delivers exactly
// size bytes: 0, the transfer's negative code, or THALOX_ERR_SIZE_MISMATCH.
int EditorDownload(int handle, int memType, void* record, int size);

// The local table file of a camera: the save folder, "/", prefix and the
// camera's id made safe for a file name.
QString EditorLocalFile(const char* prefix, const QString& deviceId);

// What the WeiJu and FixDist editors share: one table record kept in one
// camera memory block and in a local file named after the camera.
class TableEditorCore {
public:
    struct Table {
        int memType;
        const char* filePrefix;
        void* record;
        int size;
        std::function<void()> recordToProperties;
        std::function<void()> propertiesToRecord;
    };
    explicit TableEditorCore(Table table) : m_table(std::move(table)) {}

    EditorLogin& login() { return m_login; }
    // After a login: reads the table; a failure leaves an empty table that
    // cannot be uploaded (nothing of the previous camera's table stays).
    int initDownload();
    // -7 without a login; the download's result.
    int download();
    // -7 without a login or while the table came neither from this camera nor its file.
    int upload();
    // The local file of deviceId: -7 without a login, else the file functions' results.
    int load(const QString& deviceId);
    int save(const QString& deviceId);

private:
    Table m_table;
    EditorLogin m_login;
    bool m_editEnable = false;
};
