// Window transmittance correction through radiance tables, the transmittance of
// a blackbody seen through a window, and the atmospheric transmittance.
#include "Alg/Cali/Transmittance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"

namespace {

constexpr int kPoints = 275;
constexpr int kStep = 8192;       // milli-degrees between two points
constexpr int kT0 = -50000;       // milli-degrees of the first point
constexpr int kRange = 4194304;   // the milli-degree and radiance tables span -kRange..kRange - 1
// These must equal the first and last entries of kRadiance; the table builder relies on them to
// stop its interval search inside the array.
constexpr int32_t kRadLow = 1000, kRadHigh = 741532;
// Comes to 2194608, which lies inside kRange, so a temperature read from radToTemp can index
// another table directly.
constexpr int32_t kTempHigh = kT0 + kStep * (kPoints - 1);

// Relative radiance at kT0 + kStep * k.
const int32_t kRadiance[kPoints] = {
    1000, 1235, 1505, 1812, 2158, 2545, 2974, 3446, 3963, 4526,
    5134, 5789, 6492, 7241, 8039, 8883, 9775, 10715, 11701, 12733,
    13812, 14936, 16105, 17319, 18576, 19876, 21218, 22602, 24027, 25492,
    26996, 28538, 30118, 31735, 33388, 35076, 36799, 38555, 40344, 42166,
    44019, 45902, 47816, 49759, 51730, 53730, 55756, 57809, 59888, 61993,
    64122, 66275, 68452, 70651, 72873, 75117, 77382, 79668, 81974, 84300,
    86646, 89010, 91393, 93794, 96212, 98648, 101100, 103568, 106053, 108553,
    111069, 113599, 116144, 118703, 121276, 123863, 126463, 129075, 131701, 134339,
    136989, 139651, 142325, 145010, 147706, 150412, 153130, 155858, 158596, 161344,
    164102, 166869, 169646, 172432, 175227, 178031, 180843, 183664, 186493, 189330,
    192175, 195028, 197888, 200756, 203631, 206513, 209403, 212299, 215202, 218112,
    221028, 223951, 226880, 229815, 232756, 235703, 238656, 241615, 244579, 247549,
    250524, 253504, 256490, 259481, 262477, 265477, 268483, 271494, 274509, 277528,
    280553, 283581, 286614, 289652, 292694, 295739, 298789, 301843, 304901, 307963,
    311028, 314098, 317171, 320248, 323328, 326412, 329499, 332590, 335684, 338781,
    341882, 344986, 348093, 351203, 354316, 357433, 360552, 363674, 366799, 369927,
    373058, 376191, 379327, 382466, 385607, 388752, 391898, 395047, 398199, 401353,
    404510, 407669, 410830, 413993, 417159, 420327, 423498, 426670, 429845, 433022,
    436201, 439382, 442565, 445750, 448937, 452126, 455317, 458510, 461705, 464901,
    468100, 471300, 474502, 477706, 480911, 484119, 487328, 490538, 493751, 496965,
    500180, 503398, 506616, 509837, 513059, 516282, 519507, 522733, 525961, 529191,
    532421, 535653, 538887, 542122, 545358, 548596, 551835, 555075, 558317, 561559,
    564804, 568049, 571296, 574543, 577792, 581043, 584294, 587547, 590800, 594055,
    597311, 600569, 603827, 607086, 610347, 613608, 616871, 620134, 623399, 626665,
    629931, 633199, 636468, 639737, 643008, 646280, 649552, 652826, 656100, 659375,
    662652, 665929, 669207, 672486, 675765, 679046, 682328, 685610, 688893, 692177,
    695462, 698748, 702034, 705321, 708609, 711898, 715188, 718478, 721769, 725061,
    728354, 731647, 734941, 738236, 741532,
};

// The 64-bit product lets callers subtract the result from wide temperatures without overflow.
int64_t PointTemp(int k) { return kT0 + int64_t(kStep) * k; }

struct Sample {
    double x, y;
};

// Linear interpolation in the interval ending at the first point beyond v, kept
// to the first and last intervals.
template <size_t n>
double Interpolate(const Sample (&t)[n], double v) {
    // Starting at 1 and stopping at n - 1 leaves a valid pair for every v, so values outside the
    // table extrapolate the end interval. For kVapour at 5 the first point beyond is 6, and the
    // result is 6.358 + 0.9 / 2 = 6.808.
    size_t j = 1;
    while (j < n - 1 && !(t[j].x > v)) ++j;
    const Sample& a = t[j - 1];
    const Sample& b = t[j];
    return a.y + (b.y - a.y) * (v - a.x) / (b.x - a.x);
}

// Looked up by atmospheric temperature; the result times humidity and distance becomes the key
// into kWater.
const Sample kVapour[] = {{-12, 1.724}, {-10, 2.058}, {-8, 2.455}, {-6, 2.924}, {-4, 3.472}, {-2, 4.108},
                          {0, 4.847},   {2, 5.558},   {4, 6.358},  {6, 7.258},  {8, 8.267},  {10, 9.396},
                          {12, 10.66},  {14, 12.06},  {16, 13.63}, {18, 15.36}, {20, 17.29}, {22, 19.42},
                          {24, 21.77},  {26, 24.37},  {28, 27.23}, {30, 30.37}, {32, 33.82}, {34, 37.59},
                          {36, 41.72},  {38, 46.24},  {40, 51.16}, {42, 56.62}, {44, 62.63}, {46, 68.69},
                          {48, 75.51},  {50, 83.02},  {52, 91.08}};
// Keys are the water amount computed in FixInfo_AtmTrans, values the factor it contributes.
const Sample kWater[] = {{0.1, 0.995}, {0.2, 0.992}, {0.5, 0.981}, {1, 0.965},  {2, 0.937},
                         {5, 0.870},   {10, 0.779},  {20, 0.640},  {50, 0.389}, {100, 0.200},
                         {200, 0.070}, {500, 0.010}, {1000, 0.0},  {1500, 0.0}};
// Looked up by distance in kilometres. Past 30 the last interval goes on falling below 0, which
// the floor in FixInfo_AtmTrans catches.
const Sample kPath[] = {{0.1, 1.0}, {0.2, 0.991}, {0.5, 0.9779}, {1, 0.956}, {2, 0.914},
                        {5, 0.799}, {10, 0.638},  {20, 0.407},   {30, 0.0}};

// Serves radiances as well as milli-degrees. Adding kRange to the result always gives an index
// within the 2 * kRange entries.
int32_t ClampMilli(int64_t m) { return int32_t(std::clamp<int64_t>(m, -kRange, kRange - 1)); }

}  // namespace

struct FixTrans {
    // 0 marks tables not yet filled; FixTrans_UpdateLut refuses such an object.
    uint16_t scale;
    int16_t offset;
    int32_t* rawToTemp;         // 65536, entry 0 for raw -32768
    int16_t* tempToRaw;         // 2 * kRange, entry 0 for -kRange
    // Points into the process-wide block, so freeing an object must leave it alone.
    const int32_t* tempToRad;   // 2 * kRange, shared
    const int32_t* radToTemp;   // 2 * kRange, shared
};

namespace {

// The radiance tables depend on nothing but the point table: built once, shared by every object.
std::mutex g_radianceLock;
int32_t* g_radiance = nullptr;  // tempToRad, then radToTemp

const int32_t* RadianceTables() {
    // Held through the whole build, so concurrent first callers wait and then get the same block.
    std::lock_guard<std::mutex> lock(g_radianceLock);
    if (g_radiance) return g_radiance;
    // 8388608 entries per table; the two tables of 4-byte entries take 64 MiB together.
    const size_t n = size_t(2) * kRange;
    // A process-wide cache that lives until exit: outside the SDK's allocation count.
    int32_t* block = static_cast<int32_t*>(std::calloc(n * 2, sizeof(int32_t)));
    // g_radiance stays null here, so a later call tries the allocation again.
    if (!block) return nullptr;
    int32_t* tempToRad = block;
    int32_t* radToTemp = block + n;
    int k = 0;
    // m only rises, so k only moves forward and the whole table is filled in one pass.
    for (int64_t m = -kRange; m < kRange; ++m) {
        int32_t& d = tempToRad[m + kRange];
        if (m < kT0) {
            d = kRadLow;
        } else if (m >= kTempHigh) {
            d = kRadHigh;
        } else {
            while (PointTemp(k + 1) <= m) ++k;
            // Halfway through the first interval, at m = -45904, this is 1000 + 235 * 4096 / 8192
            // = 1117 after truncation.
            d = int32_t(kRadiance[k] + int64_t(kRadiance[k + 1] - kRadiance[k]) * (m - PointTemp(k)) / kStep);
        }
    }
    // The second pass searches the same points by radiance, so the walk starts over.
    k = 0;
    for (int64_t l = -kRange; l < kRange; ++l) {
        int32_t& d = radToTemp[l + kRange];
        if (l < kRadLow) {
            d = kT0;
        } else if (l >= kRadHigh) {
            d = kTempHigh;
        } else {
            while (kRadiance[k + 1] <= l) ++k;
            // The inverse of the table above, again truncated: radiance 1117 gives -50000 + 8192 *
            // 117 / 235 = -45922, so a round trip can lose some milli-degrees. The strictly rising
            // points keep the divisor above 0.
            d = int32_t(PointTemp(k) + int64_t(kStep) * (l - kRadiance[k]) / (kRadiance[k + 1] - kRadiance[k]));
        }
    }
    // Stored only once both tables are complete, because a non-null pointer is returned without
    // further checks.
    g_radiance = block;
    return g_radiance;
}

}  // namespace

FixTrans* FixTrans_Create(void) {
    // Taken first, so a failure here leaves nothing to release.
    const int32_t* radiance = RadianceTables();
    if (!radiance) return nullptr;
    const size_t head = Sdk_Align64(sizeof(FixTrans));
    const size_t n = size_t(2) * kRange;
    // One block holds the header, 65536 four-byte entries and 2 * kRange two-byte entries, which
    // is why a single free releases the object.
    uint8_t* block = static_cast<uint8_t*>(Sdk_Calloc(head + 65536 * 4 + n * 2));
    if (!block) return nullptr;
    FixTrans* o = reinterpret_cast<FixTrans*>(block);
    o->rawToTemp = reinterpret_cast<int32_t*>(block + head);
    o->tempToRaw = reinterpret_cast<int16_t*>(block + head + 65536 * 4);
    o->tempToRad = radiance;
    o->radToTemp = radiance + n;
    return o;
}

void FixTrans_Free(FixTrans** object) { Sdk_FreeObject(object); }

int FixTrans_Init(FixTrans* obj, uint16_t scale, int16_t offset) {
    if (!obj) return THALOX_ERR_ARGUMENT;
    // A zero scale is accepted but changes nothing, which also keeps it out of the division below.
    // An unchanged pair skips the costly rebuild.
    if (scale == 0 || (scale == obj->scale && offset == obj->offset)) return THALOX_OK;
    // Temperature is offset + raw / scale, here in milli-degrees. With scale 100 and offset 20,
    // raw 500 gives 25000.
    for (int v = -32768; v <= 32767; ++v)
        obj->rawToTemp[v + 32768] = ClampMilli(int64_t(offset) * 1000 + int64_t(v) * 1000 / scale);
    // The inverse mapping, saturated to 16 bits: with scale 100 and offset 20, 25000 gives 2500 -
    // 2000 = 500.
    for (int64_t m = -kRange; m < kRange; ++m)
        obj->tempToRaw[m + kRange] = filt::Saturate16(int64_t(scale) * m / 1000 - int64_t(offset) * scale);
    obj->scale = scale;
    obj->offset = offset;
    return THALOX_OK;
}

int FixTrans_UpdateLut(const FixTrans* obj, int ambient, double trans, int16_t* lut) {
    if (!obj || !lut || !std::isfinite(trans) || trans <= 0) return THALOX_ERR_ARGUMENT;
    // Without a scale the raw tables hold no mapping to work from.
    if (obj->scale == 0) return THALOX_ERR_STATE;
    const int64_t scale = obj->scale;
    // The share of the measured radiance that comes from the surroundings at ambient rather than
    // through the window.
    const double c = double(obj->tempToRad[ClampMilli(ambient) + kRange]) * (1 - trans);
    // lut points at the entry of raw 0, so the caller must provide 32768 entries before it and
    // 32767 after.
    for (int v = -32768; v <= 32767; ++v) {
        const int32_t m = obj->rawToTemp[v + 32768];
        // Solves measured = target * trans + ambient * (1 - trans) for the target. With trans 0.5,
        // ambient radiance 5000 and measured 6000 it is (6000 - 2500) / 0.5 = 7000.
        const double l = std::trunc((obj->tempToRad[m + kRange] - c) / trans);
        // A small trans can push the quotient far out; clamping while it is still a double keeps
        // the conversion to 32 bits defined.
        const int32_t target = int32_t(std::clamp(l, double(kRadLow), double(kRadHigh)));
        lut[v] = obj->tempToRaw[obj->radToTemp[target + kRange] + kRange];
    }
    // Below 0 degrees the correction is ill-defined: from the first rising entry
    // between -30 and 0 degrees down, the table goes on at a quarter of the raw slope.
    const int64_t i0 = std::clamp<int64_t>((-int64_t(obj->offset) - 30) * scale, -32768, 32766);
    const int64_t i1 = std::clamp<int64_t>(-int64_t(obj->offset) * scale, -32768, 32766);
    // If no entry rises before i1, the search ends there and the 0 degree entry becomes the
    // anchor.
    int64_t i = i0;
    while (i < i1 && !(lut[i] < lut[i + 1])) ++i;
    const int64_t base = lut[i];
    // Rewrites the entries below i from base: 400 raw steps lower, with scale 100, the entry is
    // base - 100. The 4 * scale added before the division is taken off again as scale afterwards.
    for (int64_t k = -32768; k < i; ++k)
        lut[k] = filt::Saturate16(std::max<int64_t>(-32768, base + (4 * scale + k - i) * scale / (4 * scale) - scale));
    return THALOX_OK;
}

// Radiance at t degrees, the table extrapolated linearly beyond its ends.
double FixTrans_Radiance(double t) {
    if (!std::isfinite(t)) return NAN;
    const double milli = std::trunc(t * 1000);
    // The limit keeps the conversion to 64 bits defined and leaves room for the product with a
    // radiance step in the return line.
    const int64_t a = int64_t(std::clamp(milli, -1e15, 1e15));
    int k;
    // The end intervals also serve everything outside the table, so k + 1 is always a valid point.
    if (a < PointTemp(1))
        k = 0;
    else if (a >= PointTemp(kPoints - 2))
        k = kPoints - 2;
    else
        k = int((a - kT0) / kStep);
    // Below the first point the term is negative: t = -51 gives 1000 + 235 * -1000 / 8192 = 972,
    // the quotient being truncated toward 0.
    return double(kRadiance[k] + (kRadiance[k + 1] - kRadiance[k]) * (a - PointTemp(k)) / kStep);
}

// These four lookups do not check obj, so it must be non-null. The two raw lookups also need a
// prior FixTrans_Init with a non-zero scale.
int32_t FixTrans_TableRadiance(const FixTrans* obj, int milli) { return obj->tempToRad[ClampMilli(milli) + kRange]; }
int32_t FixTrans_TableTemp(const FixTrans* obj, int radiance) { return obj->radToTemp[ClampMilli(radiance) + kRange]; }
// Every int16_t is a valid index after the shift, so no clamp is needed.
int32_t FixTrans_RawToTemp(const FixTrans* obj, int16_t raw) { return obj->rawToTemp[raw + 32768]; }
int16_t FixTrans_TempToRaw(const FixTrans* obj, int milli) { return obj->tempToRaw[ClampMilli(milli) + kRange]; }

// The inverse of the mixing rule in FixTrans_UpdateLut: radiances 7000 true, 6000 measured and
// 5000 ambient give 1000 / 2000 = 0.5. The true and ambient radiances must differ, since their
// difference is the divisor.
double FixTrans_CalcTrans(double trueTemp, double measuredTemp, double ambientTemp) {
    const double ambient = FixTrans_Radiance(ambientTemp);
    return (FixTrans_Radiance(measuredTemp) - ambient) / (FixTrans_Radiance(trueTemp) - ambient);
}

float FixInfo_AtmTrans(const FixInfoStruct* fix) {
    // Both zeros mean no correction; the visibility also divides in the exponent below.
    if (fix->visibility == 0 || fix->targetDistance == 0) return 1.0f;
    const double d = fix->targetDistance / 1000.0;
    const double h = fix->relativeHumidity / 100.0;
    // A zero intensity gives a power of 0, so absent rain or snow adds nothing to the exponent.
    const double rain = std::pow(double(fix->rainfallIntensity), double(0.66f));
    const double snow = std::pow(double(fix->snowfallIntensity), double(0.7f));
    const double e = std::exp(d * (-0.66 * rain - 6.5 * snow - 0.3 / fix->visibility));
    // At 20 degrees, 50 percent humidity and 2 km this is 17.29 * 0.5 * 2 = 17.29, which falls in
    // the 10 to 20 interval of kWater.
    const double water = Interpolate(kVapour, fix->atmosphericTemperature) * h * d;
    // The cap at 1 matters for short distances: below 0.1 km the kPath extrapolation rises above
    // 1.
    const float t = std::min(1.0f, float(Interpolate(kPath, d) * Interpolate(kWater, water) * e));
    // Beyond 30 km or at much water the tables reach 0 and below; the value divides later.
    return t >= kAtmTransMin ? t : kAtmTransMin;
}
