#include "tool/Device/Settings/TvoutInfo.h"

#include <cstddef>
#include <cstring>

#include "shared/RecordFields.h"

const FieldTable& CTvoutInfo::fields() {
    static const FieldDesc table[] = {
        {"enableTvout", FieldKind::Flag, offsetof(TvoutInfoStruct, enableTvout), sizeof(TvoutInfoStruct::enableTvout), fieldMember(&CTvoutInfo::m_enableTvout)},
        {"zoom", FieldKind::Unsigned, offsetof(TvoutInfoStruct, zoom), sizeof(TvoutInfoStruct::zoom), fieldMember(&CTvoutInfo::m_zoom)},
        {"paletteType", FieldKind::Unsigned, offsetof(TvoutInfoStruct, paletteType), sizeof(TvoutInfoStruct::paletteType), fieldMember(&CTvoutInfo::m_paletteType)},
        {"strechType", FieldKind::Unsigned, offsetof(TvoutInfoStruct, strechType), sizeof(TvoutInfoStruct::strechType), fieldMember(&CTvoutInfo::m_strechType)},
        {"gain", FieldKind::Float, offsetof(TvoutInfoStruct, gain), sizeof(TvoutInfoStruct::gain), fieldMember(&CTvoutInfo::m_gain)},
        {"temp2gray", FieldKind::Unsigned, offsetof(TvoutInfoStruct, temp2gray), sizeof(TvoutInfoStruct::temp2gray), fieldMember(&CTvoutInfo::m_temp2gray)},
        {"ddeLevel", FieldKind::Unsigned, offsetof(TvoutInfoStruct, ddeLevel), sizeof(TvoutInfoStruct::ddeLevel), fieldMember(&CTvoutInfo::m_ddeLevel)},
        {"xuiDisplayFlags", FieldKind::Unsigned, offsetof(TvoutInfoStruct, xuiDisplayFlags), sizeof(TvoutInfoStruct::xuiDisplayFlags), fieldMember(&CTvoutInfo::m_xuiDisplayFlags)},
        {"man_enable", FieldKind::Flag, offsetof(TvoutInfoStruct, man_enable), sizeof(TvoutInfoStruct::man_enable), fieldMember(&CTvoutInfo::m_man_enable)},
        {"man_temp0", FieldKind::Tenths, offsetof(TvoutInfoStruct, man_temp0), sizeof(TvoutInfoStruct::man_temp0), fieldMember(&CTvoutInfo::m_man_temp0)},
        {"man_temp1", FieldKind::Tenths, offsetof(TvoutInfoStruct, man_temp1), sizeof(TvoutInfoStruct::man_temp1), fieldMember(&CTvoutInfo::m_man_temp1)},
        {"ct_type", FieldKind::Unsigned, offsetof(TvoutInfoStruct, ct_type), sizeof(TvoutInfoStruct::ct_type), fieldMember(&CTvoutInfo::m_ct_type)},
        {"ct_temp0", FieldKind::Tenths, offsetof(TvoutInfoStruct, ct_temp0), sizeof(TvoutInfoStruct::ct_temp0), fieldMember(&CTvoutInfo::m_ct_temp0)},
        {"ct_temp1", FieldKind::Tenths, offsetof(TvoutInfoStruct, ct_temp1), sizeof(TvoutInfoStruct::ct_temp1), fieldMember(&CTvoutInfo::m_ct_temp1)},
        {"ct_color0", FieldKind::Colour, offsetof(TvoutInfoStruct, ct_color0), sizeof(TvoutInfoStruct::ct_color0), fieldMember(&CTvoutInfo::m_ct_color0)},
        {"ct_color1", FieldKind::Colour, offsetof(TvoutInfoStruct, ct_color1), sizeof(TvoutInfoStruct::ct_color1), fieldMember(&CTvoutInfo::m_ct_color1)},
        {"h264_bitrate", FieldKind::Signed, offsetof(TvoutInfoStruct, h264_bitrate), sizeof(TvoutInfoStruct::h264_bitrate), fieldMember(&CTvoutInfo::m_h264_bitrate)},
        {"h264_gopSize", FieldKind::Unsigned, offsetof(TvoutInfoStruct, h264_gopSize), sizeof(TvoutInfoStruct::h264_gopSize), fieldMember(&CTvoutInfo::m_h264_gopSize)},
    };
    static const FieldTable fields = {table, sizeof table / sizeof table[0], sizeof(TvoutInfoStruct)};
    return fields;
}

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
