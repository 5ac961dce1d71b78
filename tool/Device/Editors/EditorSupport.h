// Pieces the calibration editors and service utilities share: the
// store-when-changed rule of their properties, fixed item lists, checked
// downloads and the local table files.
#pragma once

#include <QQmlListProperty>
#include <QString>

#include <cmath>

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

// A QML list over a fixed array of items that owner keeps for its lifetime.
template <class Owner, class Item, int N>
QQmlListProperty<Item> EditorFixedList(Owner* owner, Item* const (&items)[N]) {
    return QQmlListProperty<Item>(
        owner, const_cast<void*>(static_cast<const void*>(items)),
        [](QQmlListProperty<Item>*) -> qsizetype { return N; },
        [](QQmlListProperty<Item>* list, qsizetype i) { return static_cast<Item* const*>(list->data)[i]; });
}

// Downloads block memType into record only when the camera delivers exactly
// size bytes: 0, the transfer's negative code, or THALOX_ERR_SIZE_MISMATCH.
int EditorDownload(int handle, int memType, void* record, int size);

// The local table file of a camera: folder, "/", prefix and the camera's id
// made safe for a file name.
QString EditorLocalFile(const QString& folder, const char* prefix, const QString& deviceId);
