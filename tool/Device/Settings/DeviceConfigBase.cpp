/*
 * Converts settings records to Qt properties and back for the groups derived from this class. A
 * group passes its field table to fieldsFromRecord or fieldsToRecord, which go through the rows
 * and pick a conversion by kind. Reading goes through assign, which stores a value and emits its
 * signal only on a change. Writing checks the values that can be refused before it touches the
 * output, so a refusal leaves the record as it was.
 */
#include "tool/Device/Settings/DeviceConfigBase.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <cstdlib>
#include <cstring>

#include "shared/RecordFields.h"
#include "tool/Device/Live/AddressText.h"

namespace {

// Assembles a little-endian value byte by byte, so neither the alignment of p nor the host's byte
// order matters. With width 2 the bytes 34 12 give 0x1234. Bytes beyond the fourth are ignored.
uint32_t getBytes(const uint8_t* p, unsigned width) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width && i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// The counterpart of getBytes: high bytes that do not fit are dropped, so 0x1234 with width 1
// stores 34.
void putBytes(uint8_t* p, uint32_t v, unsigned width) {
    for (unsigned i = 0; i < width && i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Moves the field's sign bit up to bit 31 and shifts back arithmetically. For width 1, 0xFE
// becomes 0xFE000000 and then -2. The width must be at least 1, as a shift by 32 is undefined.
int32_t signExtend(uint32_t v, unsigned width) {
    if (width >= 4) return static_cast<int32_t>(v);
    const unsigned shift = 32 - 8 * width;
    return static_cast<int32_t>(v << shift) >> shift;
}

template <class T>
bool differs(const T& a, const T& b) {
    return a != b;
}
// A NaN always counts as a change.
template <>
bool differs<float>(const float& a, const float& b) {
    return !(a == b);
}

// A variable that is set but empty counts as set and gives an empty string, not the fallback.
QString envOr(const char* name, const char* fallback) {
    const char* value = getenv(name);
    return QString::fromUtf8(value ? value : fallback);
}

}  // namespace

QString deviceDefaultPluginAccount() {
    return envOr("OVARIS_PLUGIN_ACCOUNT", "qurel");
}

QString deviceDefaultSipPassword() {
    return envOr("OVARIS_SIP_PASSWORD", "90817263");
}

CDeviceConfigBase::CDeviceConfigBase(QObject* parent) : QObject(parent) {}

void CDeviceConfigBase::setEdit_isvalid(bool value) {
    if (m_edit_isvalid == value) return;
    m_edit_isvalid = value;
    emit edit_isvalidChanged();
}

// Keeps the pointer without copying, so the record must live as long as the group.
void CDeviceConfigBase::setRecord(void* record, unsigned size) {
    m_record = record;
    m_recordSize = size;
}

// metaObject is virtual, so this base finds properties declared in the derived group. A name with
// no property is skipped silently. The connection is direct, so handlers run before the caller
// continues.
void CDeviceConfigBase::emitChanged(const char* name) {
    const QMetaObject* meta = metaObject();
    const int index = meta->indexOfProperty(name);
    if (index >= 0) meta->property(index).notifySignal().invoke(this, Qt::DirectConnection);
}

template <class T>
void CDeviceConfigBase::assign(T CDeviceConfigBase::*member, const T& value, const char* name) {
    // The member is stored before the signal, so a handler reads the new value. Equal values stop
    // here, which keeps a reload of the same record silent.
    if (!differs(this->*member, value)) return;
    this->*member = value;
    emitChanged(name);
}

int CDeviceConfigBase::fieldsFromRecord(const FieldTable& table, const void* data, unsigned size) {
    // A longer record is accepted and its tail ignored. After this check the offsets in the table
    // are used without further tests, so each row must lie within recordSize.
    if (data == nullptr || size < table.recordSize) return -8;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Fields are assigned and signalled one at a time in table order. A handler for an early field
    // therefore still sees the old values of later ones.
    for (size_t i = 0; i < table.count; ++i) {
        const FieldDesc& f = table.fields[i];
        const uint8_t* p = bytes + f.offset;
        switch (f.kind) {
        case FieldKind::Text:
            assign(std::get<QString CDeviceConfigBase::*>(f.member),
                   QString::fromStdString(Rec_ReadText(reinterpret_cast<const char*>(p), f.size)), f.name);
            break;
        case FieldKind::Flag:
            assign(std::get<bool CDeviceConfigBase::*>(f.member), getBytes(p, f.size) != 0, f.name);
            break;
        case FieldKind::Unsigned:
            // A two-byte FF FF gives 65535 here and -1 in the Signed case. A four-byte value above
            // INT_MAX comes out negative, and the cast in fieldsToRecord restores the same bytes.
            assign(std::get<int CDeviceConfigBase::*>(f.member), static_cast<int>(getBytes(p, f.size)), f.name);
            break;
        case FieldKind::Signed:
            assign(std::get<int CDeviceConfigBase::*>(f.member), static_cast<int>(signExtend(getBytes(p, f.size), f.size)),
                   f.name);
            break;
        case FieldKind::Float: {
            float v;
            memcpy(&v, p, sizeof v);
            assign(std::get<float CDeviceConfigBase::*>(f.member), v, f.name);
            break;
        }
        case FieldKind::Ipv4:
            assign(std::get<QString CDeviceConfigBase::*>(f.member), ipv4ToString(getBytes(p, 4)), f.name);
            break;
        case FieldKind::Mac:
            assign(std::get<QString CDeviceConfigBase::*>(f.member), macToString(p), f.name);
            break;
        case FieldKind::Tenths:
            // The cast to int16_t brings back the sign: the word 0xFFFB is -5 tenths and not
            // 65531.
            assign(std::get<float CDeviceConfigBase::*>(f.member),
                   Rec_ReadTenths(static_cast<int16_t>(getBytes(p, 2))), f.name);
            break;
        case FieldKind::Colour: {
            const RecColour c = Rec_ReadColour(getBytes(p, 4));
            assign(std::get<QColor CDeviceConfigBase::*>(f.member), QColor(c.red, c.green, c.blue), f.name);
            break;
        }
        case FieldKind::SizeRate:
            // Reads three consecutive words at offsets 0, 2 and 4; 640, 512 and 25 give
            // "640x512@25Hz".
            assign(std::get<QString CDeviceConfigBase::*>(f.member),
                   QString::asprintf("%dx%d@%dHz", static_cast<int>(getBytes(p, 2)), static_cast<int>(getBytes(p + 2, 2)),
                                     static_cast<int>(getBytes(p + 4, 2))),
                   f.name);
            break;
        }
    }
    return 0;
}

int CDeviceConfigBase::fieldsToRecord(const FieldTable& table, void* out, unsigned size) {
    if (out == nullptr || size < table.recordSize) return -8;
    // Temperatures in tenths first: one that does not fit refuses the whole record.
    int16_t tenths[16] = {};
    size_t tenthCount = 0;
    // This pass only converts and collects, writing nothing to out. A table with more than 16
    // Tenths fields is refused as well.
    for (size_t i = 0; i < table.count; ++i) {
        const FieldDesc& f = table.fields[i];
        if (f.kind != FieldKind::Tenths) continue;
        if (tenthCount >= sizeof tenths / sizeof tenths[0]) return -8;
        if (!Rec_WriteTenths(this->*std::get<float CDeviceConfigBase::*>(f.member), &tenths[tenthCount])) return -8;
        ++tenthCount;
    }
    uint8_t* bytes = static_cast<uint8_t*>(out);
    // Restarted so that the second pass takes the converted values in the order the first pass
    // stored them.
    tenthCount = 0;
    for (size_t i = 0; i < table.count; ++i) {
        const FieldDesc& f = table.fields[i];
        uint8_t* p = bytes + f.offset;
        switch (f.kind) {
        case FieldKind::Text: {
            // The named QByteArray keeps the UTF-8 bytes alive while constData is in use.
            const QByteArray utf8 = (this->*std::get<QString CDeviceConfigBase::*>(f.member)).toUtf8();
            Rec_WriteText(reinterpret_cast<char*>(p), f.size, utf8.constData());
            break;
        }
        case FieldKind::Flag:
            putBytes(p, (this->*std::get<bool CDeviceConfigBase::*>(f.member)) ? 1u : 0u, f.size);
            break;
        case FieldKind::Unsigned:
        case FieldKind::Signed:
            putBytes(p, static_cast<uint32_t>(this->*std::get<int CDeviceConfigBase::*>(f.member)), f.size);
            break;
        case FieldKind::Float: {
            const float v = this->*std::get<float CDeviceConfigBase::*>(f.member);
            memcpy(p, &v, sizeof v);
            break;
        }
        case FieldKind::Ipv4:
            putBytes(p, ipv4FromString(this->*std::get<QString CDeviceConfigBase::*>(f.member)), 4);
            break;
        case FieldKind::Mac:
            macFromString(this->*std::get<QString CDeviceConfigBase::*>(f.member), p);
            break;
        case FieldKind::Tenths:
            putBytes(p, static_cast<uint16_t>(tenths[tenthCount++]), 2);
            break;
        case FieldKind::Colour: {
            const QColor& c = this->*std::get<QColor CDeviceConfigBase::*>(f.member);
            putBytes(p,
                     Rec_WriteColour(RecColour{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                                               static_cast<uint8_t>(c.blue())}),
                     4);
            break;
        }
        // Nothing is written, so the three words keep what the record already held.
        case FieldKind::SizeRate:
            break;
        }
    }
    return 0;
}
