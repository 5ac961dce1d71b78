// Internal layout of the stretch object and its detail-enhancement object.
// Shared by the stretch, detail-enhancement and isotherm sources; not part of
// the public interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Alg/Filter/FrameExtremes.h"
#include "ThaloxSDK.h"

// Tables indexed by a signed 16-bit sample hold 65536 entries at sample + 32768.
constexpr int kStrTableSize = 65536;
constexpr int kStrTableBias = 32768;
// Largest frame the stretch maps: keeps every count, cumulative sum and
// plateau inside int32 (at the highest gain the plateau of StrechType_PHE2023
// reaches 5.01 x pixels).
constexpr int64_t kStrMaxPixels = int64_t(1) << 28;
constexpr int kStrGreyMid = 85;

struct DdeObject {
    // Geometry and scale of the current set-up.
    uint16_t width;
    uint16_t height;
    int32_t pixels;
    uint16_t scale;
    uint8_t level;
    bool twoFilters;
    int32_t eps1;
    int32_t eps2;
    int32_t g1;
    int32_t g2;
    int32_t threshold;
    int32_t dcShift;

    // The reciprocal table of the set-up's regularisations, 2^20 entries: the
    // first's reciprocal in the low 16 bits, the second's in the high 16 bits.
    // Shared by the objects of the same regularisations (Dde.cpp); read only.
    const uint32_t* recip;
    // One zero-filled work buffer, reused from frame to frame; grows only.
    uint8_t* buffer;
    size_t bufferBytes;
    // Views into the buffer (laid out by the set-up). The filter streams
    // through the frame: besides the detail plane it keeps only rows. Padded
    // rows hold three mirrored columns each side.
    double* colS2;     // padded column sums of x * x over seven rows (exact integers)
    int32_t* colS1;    // padded column sums of x
    uint32_t* colSq;   // padded column sums of (x - centre)^2 (32-bit path)
    int32_t* s1Row;    // window sums of x of the current row
    int32_t* indexRow; // reciprocal index of the current row
    uint32_t* aRing;   // coefficients a of both filters (1/1024, below 2^10), eight
                       // rows: the first filter's in the low 16 bits
    int32_t* b1Ring;   // offsets b of the first and second filter, eight rows
    int32_t* b2Ring;
    uint32_t* colA;    // padded column sums over seven rows; window sums of a
                       // stay below 2^16, so the two halves never mix
    int32_t* colB1;
    int32_t* colB2;
    int16_t* xRing;    // the shifted filter input, eight rows (when shifted)
    int16_t* detailRow; // detail of the current row when it is coloured at once
    int16_t* detail;   // signed detail per pixel
};

// Where the detail pass puts its rows as BGRA instead of into the detail plane:
// palette[clip(lut[sample] + detail)], lut biased like the stretch's tables.
// The detail is then held within kDdeColourReach, which leaves the result
// alone, and wide points at grey 0 of the palette widened by clipped entries.
// planes holds the palette's bytes by channel (256 B, G, R, then A) for
// kernels that look the colours up in registers.
constexpr int kDdeColourReach = 256;
struct DdeColour {
    const uint8_t* lut;
    const uint32_t* wide;
    const uint8_t* planes;
    uint32_t* out;
};

struct StrObject {
    StrCtl ctl;  // current controls; flags and unused bytes stay 0

    // Geometry of the last frame and what is derived from it.
    uint16_t width;
    uint16_t height;
    int32_t pixels;
    uint32_t scale;
    int32_t tailCount;
    int32_t pixelsMinusTail;
    int32_t plateauMin;
    float plateauFactor;
    int32_t temp2grayEff;

    // Smoothing state.
    int32_t prevPlateau;
    int32_t prevStart;
    int32_t prevEnd;

    // Statistics of the last frame (raw values).
    int32_t minimum;
    int32_t maximum;
    int32_t lowTail;
    int32_t highTail;
    int32_t mean;
    FrameExtremes extremes;

    // Entries of hist outside [histLo, histHi] are zero (the range the next
    // frame has to clear).
    int32_t histLo;
    int32_t histHi;
    int32_t hist[kStrTableSize];
    // Three more tables counted beside hist (each sample in turn goes to
    // another table, so increments of equal values do not wait on each
    // other); all zero between frames.
    int32_t histPart[3][kStrTableSize];
    uint8_t lut[kStrTableSize];
    // Colour of each raw value for the plain BGRA output (palette of lut),
    // valid for minimum..maximum of the last frame.
    uint32_t colour[kStrTableSize];
    // The palette widened for detail in [-256, 255]: entry i is palette[clip(i - 256)].
    uint32_t widePalette[256 + 2 * kDdeColourReach - 1];
    // The palette by channel (see DdeColour).
    uint8_t palettePlanes[4][256];

    uint32_t ctTable[2][256];  // isotherm colours, BGRA
    double atten[256];         // indexed -128..127 at i + 128

    DdeObject* dde;
};

// Stretch steps 1 and the statistics (Stretch.cpp): geometry, histogram,
// minimum, tails, maximum and mean of a frame; 0 or THALOX_ERR_ARGUMENT.
int Stretch_Analyse(StrObject* obj, const int16_t* temps, const FrameHead* head);

// BGRA through the colour table (biased like the other tables), per instruction set.
void Str_ColourSse2(const int16_t* temps, size_t n, const uint32_t* colour, uint32_t* out);
void Str_ColourAvx2(const int16_t* temps, size_t n, const uint32_t* colour, uint32_t* out);
// BGRA of c.wide[c.lut[sample] + detail] (see DdeColour).
void Str_DetailColourSse2(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c, uint32_t* out);
void Str_DetailColourAvx2(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c, uint32_t* out);
void Str_DetailColourAvx512(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c,
                            uint32_t* out);

// The colour of one pixel with detail; internal linkage, one copy per kernel file.
static inline uint32_t Str_DetailColourOf(const int16_t* temps, const int16_t* detail, size_t i, const uint8_t* lut,
                                          const uint32_t* wide) {
    return wide[int32_t(lut[temps[i]]) + detail[i]];
}

// Detail enhancement (Dde.cpp).
DdeObject* Dde_Create();
void Dde_Free(DdeObject* dde);
// Stores the level and chooses the constants for the stored scale.
void Dde_SetLevel(DdeObject* dde, uint8_t level);
// Bytes of work buffer a frame of this size needs.
size_t Dde_BufferBytes(int width, int height);
// Sets up for a frame when its geometry or scale changed or no buffer is held:
// 0, THALOX_ERR_GENERIC (below 32 x 32) or THALOX_ERR_UNSUPPORTED (no memory).
int Dde_Prepare(DdeObject* dde, int width, int height, uint16_t scale);
// Fills dde->detail for the frame, using the stretch's tails for the DC shift
// and its extremes to choose 32-bit sums where they are exact; with colour,
// writes the coloured frame instead and leaves the detail plane alone.
void Dde_Compute(DdeObject* dde, const int16_t* temps, int32_t lowTail, int32_t highTail, int32_t minimum,
                 int32_t maximum, const DdeColour* colour = nullptr);
// The streaming pass over the rows (DdeRows.h), per instruction set; c0 is the DC shift.
void Dde_RunSse2(const DdeObject* dde, const int16_t* temps, int32_t c0, int32_t minimum, int32_t maximum,
                 const DdeColour* colour);
void Dde_RunAvx2(const DdeObject* dde, const int16_t* temps, int32_t c0, int32_t minimum, int32_t maximum,
                 const DdeColour* colour);
void Dde_RunAvx512(const DdeObject* dde, const int16_t* temps, int32_t c0, int32_t minimum, int32_t maximum,
                   const DdeColour* colour);

// Isotherms (Isotherm.cpp).
// Fills 256 BGRA entries of one hue and saturation, brightness rising with the index.
void Iso_BuildTable(uint32_t color, uint32_t* table);
// Rebuilds the tables that ctl's ct_type uses from ctl's colours.
void Iso_Rebuild(StrObject* obj, const StrCtl* ctl);

// Folds the controls from into into, so that strSetCtlX with into equals
// strSetCtlX with into's earlier content and then from.
void Str_MergeCtl(StrCtl* into, const StrCtl* from);

// Isotherm band thresholds of a frame, as raw values.
struct IsoBands {
    int type;
    int32_t t0;
    int32_t t1;
};
IsoBands Iso_Bands(const StrObject* obj, const FrameHead* head);
