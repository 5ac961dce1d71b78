// The 12 built-in palettes and their heap copies.
#include <cstdlib>
#include <cstring>

#include "Common/Alloc.h"
#include "ThaloxSDK.h"

namespace {

// The colour order is blue, green, red, as in the palette entries.
struct Anchor {
    int index;
    uint8_t b, g, r;
};

// Fills entries a[0].index..a[n-1].index by rounded linear steps between anchors.
void FillCourse(PaletteData& p, const Anchor* a, int n) {
    // Indices must strictly increase, because span is a divisor. Neighbouring segments both write
    // their shared anchor, and both give its exact colour.
    for (int s = 0; s + 1 < n; ++s) {
        const Anchor& lo = a[s];
        const Anchor& hi = a[s + 1];
        const int span = hi.index - lo.index;
        for (int i = lo.index; i <= hi.index; ++i) {
            const int t = i - lo.index;
            // Works in integers: from 0 to 203 over 64 entries, step 1 is (406 + 64) / 128 = 3.
            // From 36 down to 0 it is -((72 + 64) / 128) = -1, giving 35.
            auto lerp = [&](int x0, int x1) {
                const int num = (x1 - x0) * t;
                // Round half away from zero so that decreasing courses mirror increasing ones.
                const int step = num >= 0 ? (2 * num + span) / (2 * span) : -((-2 * num + span) / (2 * span));
                return static_cast<uint8_t>(x0 + step);
            };
            p.colors[i][0] = lerp(lo.b, hi.b);
            p.colors[i][1] = lerp(lo.g, hi.g);
            p.colors[i][2] = lerp(lo.r, hi.r);
            p.colors[i][3] = 0;
        }
    }
}

// Takes the anchor count from the braced list, so a course can gain or lose anchors without a
// separate number to keep in step.
template <int N>
void FillCourse(PaletteData& p, const Anchor (&a)[N]) {
    FillCourse(p, a, N);
}

// Clearing first and copying at most one byte less than the field keeps the name terminated, with
// zeros after it.
void SetName(PaletteData& p, const char* name) {
    std::memset(p.name, 0, sizeof p.name);
    std::strncpy(p.name, name, sizeof p.name - 1);
}

struct PaletteSet {
    PaletteData p[THALOX_PALETTE_COUNT];
};

// The set starts zeroed and the alpha bytes stay 0. Order matters at one point: palette 11 is
// copied from palette 5, which must be filled before it.
PaletteSet BuildSet() {
    PaletteSet set{};
    PaletteData* p = set.p;

    SetName(p[0], "Autumn");
    FillCourse(p[0], {{0, 0, 0, 0}, {64, 36, 22, 203}, {128, 0, 90, 255}, {192, 0, 214, 255}, {255, 251, 254, 255}});

    SetName(p[1], "BlackHot");
    for (int i = 0; i < 256; ++i) {
        // Entry 0 is white and entry 255 black.
        const auto v = static_cast<uint8_t>(255 - i);
        p[1].colors[i][0] = p[1].colors[i][1] = p[1].colors[i][2] = v;
    }

    SetName(p[2], "GlowBow");
    FillCourse(p[2], {{0, 0, 0, 50}, {50, 0, 50, 50}, {100, 0, 100, 118}, {200, 0, 200, 255}, {255, 0, 255, 255}});

    SetName(p[3], "HighContrast");
    FillCourse(p[3], {{0, 0, 0, 0},
                      {32, 224, 0, 224},
                      {64, 203, 0, 56},
                      {96, 231, 168, 0},
                      {128, 119, 186, 0},
                      {160, 0, 179, 105},
                      {192, 0, 182, 235},
                      {224, 35, 35, 198},
                      {255, 252, 252, 252}});

    SetName(p[4], "HotMetal");
    for (int i = 0; i < 256; ++i) {
        // Red climbs two per entry and is full from entry 128 on, where 256 is cut to 255; blue
        // and green start to climb only after that entry.
        const int red = i * 2 > 255 ? 255 : i * 2;
        const int bg = i <= 128 ? 0 : 2 * (i - 128);
        p[4].colors[i][0] = p[4].colors[i][1] = static_cast<uint8_t>(bg);
        p[4].colors[i][2] = static_cast<uint8_t>(red);
    }
    // The formula gives blue and green 2 * 127 = 254 here, so the last entry is set to pure white
    // by hand.
    p[4].colors[255][0] = p[4].colors[255][1] = p[4].colors[255][2] = 255;

    SetName(p[5], "IronBow");
    FillCourse(p[5], {{0, 0, 0, 0},
                      {32, 122, 0, 26},
                      {64, 138, 0, 111},
                      {96, 148, 5, 192},
                      {128, 69, 60, 232},
                      {160, 15, 115, 255},
                      {192, 15, 170, 255},
                      {224, 22, 225, 255},
                      {255, 255, 255, 255}});

    SetName(p[6], "Jet");
    FillCourse(p[6], {{0, 127, 0, 0},
                      {32, 255, 0, 0},
                      {96, 255, 255, 0},
                      {128, 128, 255, 127},
                      {160, 0, 255, 255},
                      {224, 0, 0, 255},
                      {255, 0, 0, 131}});

    SetName(p[7], "RainBow");
    FillCourse(p[7], {{0, 50, 0, 0},
                      {32, 152, 63, 0},
                      {64, 255, 127, 0},
                      {96, 128, 191, 127},
                      {128, 0, 255, 255},
                      {160, 63, 128, 255},
                      {192, 127, 0, 255},
                      {224, 191, 127, 255},
                      {255, 253, 251, 255}});

    SetName(p[8], "RedSaturation");
    // Grey up to entry 150, where the three channels are equal; then red pulls ahead, and from 200
    // on blue and green fall to 0.
    FillCourse(p[8], {{0, 0, 0, 0},
                      {100, 127, 127, 127},
                      {150, 191, 191, 191},
                      {160, 195, 195, 204},
                      {200, 195, 195, 255},
                      {230, 89, 89, 255},
                      {255, 0, 0, 255}});

    SetName(p[9], "WhiteHot");
    for (int i = 0; i < 256; ++i) {
        p[9].colors[i][0] = p[9].colors[i][1] = p[9].colors[i][2] = static_cast<uint8_t>(i);
    }

    SetName(p[10], "Winter");
    // Blue and green both equal 255 - i along the whole course, while red falls to 0 at entry 100
    // and climbs back to 255.
    FillCourse(p[10], {{0, 255, 255, 255},
                       {50, 205, 205, 128},
                       {100, 155, 155, 0},
                       {130, 125, 125, 72},
                       {200, 55, 55, 242},
                       {255, 0, 0, 255}});

    SetName(p[11], "IronBow2");
    for (int i = 0; i < 256; ++i) {
        // Palette 5 read backwards, so entry 0 is white and entry 255 black.
        std::memcpy(p[11].colors[i], p[5].colors[255 - i], 4);
    }
    return set;
}

// The set as stored (alpha bytes 0), built once for the process.
const PaletteData* BuiltIn() {
    // A function-local static is initialised once even when several threads make the first call
    // together; the others wait for it.
    static const PaletteSet set = BuildSet();
    return set.p;
}

}  // namespace

// Gives the caller a separate writable copy in one block, to be released as a whole with
// Thalox_FreePaletteData. Without memory it returns null and a count of 0; count itself may be
// null.
PaletteData* Thalox_AllocPaletteData(int* count) {
    auto* block = static_cast<PaletteData*>(Sdk_Calloc(sizeof(PaletteData) * THALOX_PALETTE_COUNT));
    if (block == nullptr) {
        if (count != nullptr) {
            *count = 0;
        }
        return nullptr;
    }
    std::memcpy(block, BuiltIn(), sizeof(PaletteData) * THALOX_PALETTE_COUNT);
    // Alpha is made opaque in the copy only, so the shared set keeps its zeros.
    for (int k = 0; k < THALOX_PALETTE_COUNT; ++k) {
        for (int i = 0; i < 256; ++i) {
            block[k].colors[i][3] = 255;
        }
    }
    if (count != nullptr) {
        *count = THALOX_PALETTE_COUNT;
    }
    return block;
}

void Thalox_FreePaletteData(PaletteData** palettes) { Sdk_FreeObject(palettes); }
