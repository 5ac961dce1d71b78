// The common base of the camera's settings groups: a byte copy of one settings
// record and one QML property per field the tool interprets. Each group
// describes its fields in one table; the same table fills the properties from
// the record and the record from the properties. GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <variant>

class CDeviceConfigBase;

enum class FieldKind : uint8_t {
    Text,      // UTF-8, zero-terminated inside the field
    Flag,      // non-zero is true; written as 1 or 0
    Unsigned,  // zero-extended; the low bytes written back
    Signed,    // sign-extended; the low bytes written back
    Float,
    Ipv4,      // word, first octet in the most significant byte, as dotted text
    Mac,       // six bytes as "xx:xx:xx:xx:xx:xx"
    Tenths,    // int16 tenths of a degree as a float
    Colour,    // 0xAARRGGBB word as an opaque colour
    SizeRate,  // three uint16 (width, height, rate) as "WxH@RHz"; read-only
};

using FieldMember = std::variant<QString CDeviceConfigBase::*, bool CDeviceConfigBase::*, int CDeviceConfigBase::*,
                                 float CDeviceConfigBase::*, QColor CDeviceConfigBase::*>;

struct FieldDesc {
    const char* name;  // the property
    FieldKind kind;
    uint16_t offset;   // in the record
    uint16_t size;     // field bytes
    FieldMember member;
};

struct FieldTable {
    const FieldDesc* fields;
    size_t count;
    unsigned recordSize;
};

class CDeviceConfigBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool edit_isvalid READ edit_isvalid WRITE setEdit_isvalid NOTIFY edit_isvalidChanged)

public:
    explicit CDeviceConfigBase(QObject* parent = nullptr);

    // Fills the properties from a record; -8 and nothing changed when size is too small.
    virtual int fromStruct(const void* data, unsigned size) = 0;
    // Writes the properties into a record, leaving bytes no property covers as
    // they are; -8 and nothing written when size is too small or a value does not fit.
    virtual int toStruct(void* out, unsigned size) = 0;
    // The class defaults into the group's own record, then into the properties.
    Q_INVOKABLE virtual void reset() = 0;

    bool edit_isvalid() const { return m_edit_isvalid; }
    void setEdit_isvalid(bool value);

    // The group's own record copy, which the configurator sends and receives.
    void* recordData() { return m_record; }
    unsigned recordSize() const { return m_recordSize; }

signals:
    void edit_isvalidChanged();

protected:
    void setRecord(void* record, unsigned size);
    int fieldsFromRecord(const FieldTable& table, const void* data, unsigned size);
    int fieldsToRecord(const FieldTable& table, void* out, unsigned size);

private:
    template <class T>
    void assign(T CDeviceConfigBase::*member, const T& value, const char* name);
    void emitChanged(const char* name);

    bool m_edit_isvalid = false;
    void* m_record = nullptr;
    unsigned m_recordSize = 0;
};

// A group's member as the field table holds it.
template <class T, class C>
FieldMember fieldMember(T C::*member) {
    return static_cast<T CDeviceConfigBase::*>(member);
}

// The tool's default plug-in account and SIP password: the environment
// variables OVARIS_PLUGIN_ACCOUNT and OVARIS_SIP_PASSWORD when set, else the
// build's defaults. Never logged.
QString deviceDefaultPluginAccount();
QString deviceDefaultSipPassword();
