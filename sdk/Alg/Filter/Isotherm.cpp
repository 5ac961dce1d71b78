// Isotherm colour tables and band thresholds.
#include <cmath>

#include "Alg/Filter/StrObject.h"

// Takes the hue and saturation of color and gives entry i the brightness i / 255, so the table
// runs from black up to the colour at full brightness. The top byte of color is ignored and each
// entry is opaque. Pure green, 0x00FF00, gives hue 120 and sector 2, and entry 255 is 0xFF00FF00.
void Iso_BuildTable(uint32_t color, uint32_t* table) {
    const float b = static_cast<float>(color & 0xFFu) / 255.0f;
    const float g = static_cast<float>((color >> 8) & 0xFFu) / 255.0f;
    const float r = static_cast<float>((color >> 16) & 0xFFu) / 255.0f;
    const float mx = std::fmax(r, std::fmax(g, b));
    const float mn = std::fmin(r, std::fmin(g, b));
    const float delta = mx - mn;
    float sat = 0.0f;
    float hue = 0.0f;
    // A grey colour has no hue; its saturation is 0 and the hue is never used.
    if (mx != 0.0f && delta != 0.0f) {
        sat = delta / mx;
        if (r == mx) {
            hue = (g - b) / delta;
        } else if (g == mx) {
            hue = (b - r) / delta + 2.0f;
        } else {
            hue = (r - g) / delta + 4.0f;
        }
        hue = hue * 60.0f;
        // Only a red maximum with more blue than green gets here: 0xFF00FF gives -60, which
        // becomes 300 and falls in sector 5, the default case below.
        if (hue < 0.0f) {
            hue = hue + 360.0f;
        }
    }
    const int sector = static_cast<int>(std::floor(static_cast<double>(hue) / 60.0));
    const float f = hue / 60.0f - static_cast<float>(sector);
    for (int i = 0; i < 256; ++i) {
        const float v = static_cast<float>(i) / 255.0f;
        float cr = v;
        float cg = v;
        float cb = v;
        if (sat != 0.0f) {
            const float p = (1.0f - sat) * v;
            const float q = (1.0f - f * sat) * v;
            const float t = (1.0f - (1.0f - f) * sat) * v;
            switch (sector) {
                case 0: cr = v; cg = t; cb = p; break;
                case 1: cr = q; cg = v; cb = p; break;
                case 2: cr = p; cg = v; cb = t; break;
                case 3: cr = p; cg = q; cb = v; break;
                case 4: cr = t; cg = p; cb = v; break;
                default: cr = v; cg = p; cb = q; break;
            }
        }
        const auto R = static_cast<uint32_t>(static_cast<int>(cr * 255.0f));
        const auto G = static_cast<uint32_t>(static_cast<int>(cg * 255.0f));
        const auto B = static_cast<uint32_t>(static_cast<int>(cb * 255.0f));
        table[i] = B | (G << 8) | (R << 16) | 0xFF000000u;
    }
}

// The colours come from ctl, not from obj->ctl. Types with one colour fill table 0 only, and a
// type not listed leaves both tables as they were.
void Iso_Rebuild(StrObject* obj, const StrCtl* ctl) {
    switch (ctl->ct_type) {
        case ColorTempType_High:
        case ColorTempType_Low:
        case ColorTempType_Mid:
            Iso_BuildTable(ctl->ct_color0, obj->ctTable[0]);
            break;
        case ColorTempType_ExMid:
            Iso_BuildTable(ctl->ct_color0, obj->ctTable[0]);
            Iso_BuildTable(ctl->ct_color1, obj->ctTable[1]);
            break;
        default:
            break;
    }
}

namespace {

// A threshold outside the sample range compares like the nearest value just
// outside it, so the bands can be tested in 32 bits.
int32_t ClampThreshold(int64_t t) {
    // Samples are int16, so -32769 lies below and 32768 above each of them: a threshold of 40000
    // becomes 32768 and no sample reaches it.
    if (t < -32769) {
        return -32769;
    }
    if (t > 32768) {
        return 32768;
    }
    return static_cast<int32_t>(t);
}

}  // namespace

IsoBands Iso_Bands(const StrObject* obj, const FrameHead* head) {
    IsoBands bands{};
    bands.type = obj->ctl.ct_type;
    const int64_t s = head->scale;
    const int64_t o = head->offset;
    // Computed in 64 bits: the 32-bit form overflows for large scales and offsets.
    bands.t0 = ClampThreshold(obj->ctl.ct_temp0 * s / 10 - o * s);
    // The division truncates before the offset is taken off. With ct_temp1 365, scale 64 and
    // offset -20 this is 2336 + 1280 = 3616.
    bands.t1 = ClampThreshold(obj->ctl.ct_temp1 * s / 10 - o * s);
    return bands;
}
