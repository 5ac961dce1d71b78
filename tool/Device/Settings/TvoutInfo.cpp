/*
 * Converts the video output settings between TvoutInfoStruct and the members behind the QML
 * properties. The field table mixes rows written by hand with rows generated from
 * TEMP_STRETCH_FIELDS, the list that also declares the stretch members in the header. reset()
 * builds the defaults in the record and loads them through fromStruct(), the same path other
 * records take.
 */
#include "tool/Device/Settings/TvoutInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

// The shared stretch fields, each stored in the record under its own name.
#define TVOUT_STRETCH_ROW(type, name, setter, value, kind)                                    \
    {#name, FieldKind::kind, offsetof(TvoutInfoStruct, name), sizeof(TvoutInfoStruct::name), \
     fieldMember(&CTvoutInfo::m_##name)},

// The row macro uses just the name and the kind from the list. Its expansion ends with a comma,
// which is why none follows TEMP_STRETCH_FIELDS in the table.
const FieldTable& CTvoutInfo::fields() {
    static const FieldDesc table[] = {
        {"enableTvout", FieldKind::Flag, offsetof(TvoutInfoStruct, enableTvout), sizeof(TvoutInfoStruct::enableTvout), fieldMember(&CTvoutInfo::m_enableTvout)},
        {"zoom", FieldKind::Unsigned, offsetof(TvoutInfoStruct, zoom), sizeof(TvoutInfoStruct::zoom), fieldMember(&CTvoutInfo::m_zoom)},
        TEMP_STRETCH_FIELDS(TVOUT_STRETCH_ROW)
        {"xuiDisplayFlags", FieldKind::Unsigned, offsetof(TvoutInfoStruct, xuiDisplayFlags), sizeof(TvoutInfoStruct::xuiDisplayFlags), fieldMember(&CTvoutInfo::m_xuiDisplayFlags)},
        {"h264_bitrate", FieldKind::Signed, offsetof(TvoutInfoStruct, h264_bitrate), sizeof(TvoutInfoStruct::h264_bitrate), fieldMember(&CTvoutInfo::m_h264_bitrate)},
        {"h264_gopSize", FieldKind::Unsigned, offsetof(TvoutInfoStruct, h264_gopSize), sizeof(TvoutInfoStruct::h264_gopSize), fieldMember(&CTvoutInfo::m_h264_gopSize)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(TvoutInfoStruct)};
    return fields;
}
#undef TVOUT_STRETCH_ROW

CTvoutInfo::CTvoutInfo(QObject* parent) : CDeviceConfigBase(parent) {
    setRecord(&m_info, sizeof m_info);
    reset();
}

int CTvoutInfo::fromStruct(const void* data, unsigned size) {
    return fieldsFromRecord(fields(), data, size);
}

int CTvoutInfo::toStruct(void* out, unsigned size) {
    return fieldsToRecord(fields(), out, size);
}

void CTvoutInfo::reset() {
    // Fields not set below, such as enableTvout and xuiDisplayFlags, get their default from this
    // clearing.
    memset(&m_info, 0, sizeof m_info);
    TvoutInfoStruct& r = m_info;
    r.paletteType = 5;
    r.zoom = 1;
    r.gain = 2.0f;
    r.h264_bitrate = 4000000;
    r.h264_gopSize = 50;
    r.strechType = 1;
    r.temp2gray = 0;
    fromStruct(&m_info, sizeof m_info);
}
