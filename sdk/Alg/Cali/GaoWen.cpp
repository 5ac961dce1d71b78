// The high-temperature (GaoWen) range object: a calibration whose composite
// table comes from a ".gaowen" file, normal range or high range blended by FPA
// temperature on the fixed scale 5, offset 800.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Alg/Cali/Cali.h"
#include "Alg/Cali/CaliFileFormat.h"
#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "shared/SysFile.h"

namespace {

// Expands the range tables of a ".gaowen" file into full lookup tables and folds them, with the
// calibration's own tables, into the one composite table that frames pass through. GaoWen_Create
// validates the file and builds the first composite; a change of temperature or range goes through
// Composite again. The object borrows its Cali and writes that object's composite, so the Cali
// must outlive it. The selected range also decides which scale and offset GaoWen_Execute reports.
const char* const kSource = "Alg\\IRCali_GaoWen";
// Sizes the per-temperature arrays, and CheckHeader refuses files with more tables than that.
constexpr int kMaxHigh = 8;
constexpr int kHighScale = 5, kHighOffset = 800;
constexpr int kHeaderBytes = offsetof(GaoWenFile, normal);

// Equal neighbours pass; only a falling point is refused.
bool NonDecreasing(const GaoWenRangeTable& t, uint32_t n) {
    for (uint32_t j = 1; j < n; ++j)
        if (t.points[j] < t.points[j - 1]) return false;
    return true;
}

// Header checks of a file image (-3).
int CheckHeader(const GaoWenFile& img, const char* cameraId) {
    // The upper limits match the fixed arrays in FillRange and GaoWen. At least two environment
    // tables are needed because the high range blends a pair.
    if (std::strncmp(img.cameraId, cameraId, sizeof img.cameraId) != 0 || img.pointCount < 2 || img.pointCount > 32 ||
        img.envCount < 2 || img.envCount > kMaxHigh || img.envPointCount < 2 || img.envPointCount > 32 ||
        img.checkA <= img.checkB || img.checkC <= 0 || img.shift >= 32)
        return -3;
    return 0;
}

// Header checks (-3) and table order (-7) of a whole file image.
int CheckImage(const GaoWenFile& img, const char* cameraId) {
    if (CheckHeader(img, cameraId) != 0) return -3;
    if (!NonDecreasing(img.normal, img.pointCount)) return -7;
    for (uint32_t i = 0; i < img.envCount; ++i) {
        // FPA temperatures must rise strictly, as Composite divides by the difference of two
        // neighbours.
        if (i > 0 && img.high[i].fpa <= img.high[i - 1].fpa) return -7;
        if (!NonDecreasing(img.high[i], img.envPointCount)) return -7;
    }
    return 0;
}

// Reads a ".gaowen" file into img; the codes of GaoWen_CheckFile.
int ReadFile(const char* path, const char* cameraId, GaoWenFile* img) {
    // A null path gives the same -1 as a file that cannot be opened.
    FileCloser file{path ? Sys_OpenFile(path, "rb") : nullptr};
    if (!file.f) return -1;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(img);
    if (std::fread(bytes, 1, kHeaderBytes, file.f) != size_t(kHeaderBytes)) return -2;
    // The header is judged before the length, so a file of another camera reports -3 even when its
    // size is wrong too.
    if (CheckHeader(*img, cameraId) != 0) return -3;
    // The file must be exactly as long as the structure; longer files are refused as well.
    if (File_Length(file.f) != int64_t(sizeof *img)) return -4;
    if (std::fread(bytes + kHeaderBytes, 1, sizeof *img - kHeaderBytes, file.f) != sizeof *img - kHeaderBytes)
        return -6;
    return CheckImage(*img, cameraId);
}

// The 65,536-entry table of a range table of n points.
void FillRange(const GaoWenRangeTable& t, uint32_t n, uint32_t shift, int16_t* out) {
    // n points have n - 1 segments between them, hence 32 and 31. The caller must have passed n
    // through CheckHeader.
    int32_t points[32];
    CaliFileSegment segments[31];
    for (uint32_t j = 0; j < n; ++j) points[j] = t.points[j];
    for (uint32_t j = 0; j + 1 < n; ++j) segments[j] = t.segments[j];
    CaliTable_FromSegments(points, segments, int(n), shift, out);
}

}  // namespace

struct GaoWen {
    Cali* cali;  // not owned
    int range;   // 1 normal, 2 high
    int envCount;
    int32_t fpa[kMaxHigh];
    GaoWenFile image;
    CustFileStruct cust;
    int custPoints;
    int16_t normal[kCaliTableSize];
    int16_t high[kMaxHigh][kCaliTableSize];
    // Converts from the calibration's scale and offset to the fixed high-range ones.
    int16_t conv[kCaliTableSize];
    // Used only in the high range; the normal range takes the custom table of the Cali.
    int16_t custom[kCaliTableSize];
};

namespace {

// Rebuilds the composite for FPA temperature t and shell temperature h. The Cali's tables are
// updated first because the loops below read them. Table pointers are moved to the entry for 0, so
// signed 16-bit values index them directly.
void Composite(GaoWen* g, int t, int h) {
    Cali* c = g->cali;
    Cali_UpdateTables(c, h);
    int16_t* out = c->composite;
    const int16_t* win = c->windowTable;
    const int16_t* fix = c->fixTable;
    // The normal range has a single table, so t plays no part. Lookups run from the inside out:
    // range, window, fix, then custom.
    if (g->range != 2) {
        const int16_t* normal = g->normal + kCaliTableZero;
        for (int v = -32768; v <= 32767; ++v) out[v] = c->customTable[fix[win[normal[v]]]];
        return;
    }
    int i, w;
    Cali_Interval(g->fpa, g->envCount, t, &i, &w);
    // The weight is in 1/256. With tables at 20000 and 30000, a temperature of 22500 gives 2500 *
    // 256 / 10000 = 64, so entries 1000 and 1200 blend to 1050.
    const int64_t w8 = ((int64_t(t) - g->fpa[i]) * 256) / (int64_t(g->fpa[i + 1]) - g->fpa[i]);
    const int16_t* a = g->high[i] + kCaliTableZero;
    const int16_t* b = g->high[i + 1] + kCaliTableZero;
    const int16_t* conv = g->conv + kCaliTableZero;
    const int16_t* custom = g->custom + kCaliTableZero;
    for (int v = -32768; v <= 32767; ++v) {
        const int16_t x = int16_t((((int64_t(b[v]) - a[v]) * w8) >> 8) + a[v]);
        // conv has to come before custom, because the custom table is built on the high-range
        // scale.
        out[v] = custom[conv[fix[win[x]]]];
    }
}

// Callback form of Composite for Cali_Follow; it takes the FPA temperature from the Cali rather
// than from an argument.
void Chain(Cali* c, int h, void* user) {
    GaoWen* g = static_cast<GaoWen*>(user);
    Composite(g, c->lastFpa, h);
}

}  // namespace

// Adds two codes to those of ReadFile: -3 also for a null camera id, and -5 when memory is short.
int GaoWen_CheckFile(const char* path, const char* cameraId) {
    if (!cameraId) return -3;
    GaoWenFile* img = static_cast<GaoWenFile*>(Sdk_Calloc(sizeof(GaoWenFile)));
    if (!img) return -5;
    const int rc = ReadFile(path, cameraId, img);
    Sdk_Free(img);
    return rc;
}

// On failure the Cali is left untouched; on success its composite has already been replaced,
// starting in the normal range.
GaoWen* GaoWen_Create(Cali* cali, const char* path) {
    if (!cali) return nullptr;
    GaoWen* g = static_cast<GaoWen*>(Sdk_Calloc(sizeof(GaoWen)));
    if (!g) return nullptr;
    if (ReadFile(path, cali->lay.cameraId, &g->image) != 0) {
        Sdk_Free(g);
        return nullptr;
    }
    g->cali = cali;
    g->range = 1;
    const GaoWenFile& img = g->image;
    g->envCount = int(img.envCount);
    FillRange(img.normal, img.pointCount, img.shift, g->normal + kCaliTableZero);
    for (int i = 0; i < g->envCount; ++i) {
        g->fpa[i] = img.high[i].fpa;
        FillRange(img.high[i], img.envPointCount, img.shift, g->high[i] + kCaliTableZero);
    }
    const int64_t scale = cali->lay.scale, offset = cali->lay.offset;
    // Undoes the calibration's scale and offset and applies the high ones; 4000 is 5 * 800. With
    // scale 10 and offset 100, a raw 1000 stands for 200 degrees and becomes 500 + 500 - 4000 =
    // -3000, which is (200 - 800) * 5. Values beyond 16 bits saturate.
    for (int v = -32768; v <= 32767; ++v)
        g->conv[v + kCaliTableZero] = filt::Saturate16(kHighScale * int64_t(v) / scale + kHighScale * offset - 4000);
    CaliTable_Identity(g->custom + kCaliTableZero);
    Composite(g, cali->lastFpa, cali->lastShell);
    return g;
}

void GaoWen_Free(GaoWen** object) { Sdk_FreeObject(object); }

int GaoWen_InitEnv(GaoWen* g, int fpaTemp, int shellTemp) {
    if (!g) return THALOX_ERR_ARGUMENT;
    return Cali_Follow(g->cali, fpaTemp, shellTemp, kSource, "GaoWen_InitEnv", Chain, g);
}

int GaoWen_ChangeGear(GaoWen* g, int range, int fpaTemp, int shellTemp) {
    if (!g || (range != 1 && range != 2)) return THALOX_ERR_ARGUMENT;
    // Asking for the current range does nothing, even if the temperatures passed in differ from
    // the last ones.
    if (range == g->range) return THALOX_OK;
    // Must be set before Composite, which branches on it.
    g->range = range;
    Composite(g, fpaTemp, shellTemp);
    g->cali->rebuild = true;
    return THALOX_OK;
}

// Returns the offset of the values now in the frame, not a status; only a null object gives an
// error code. In the high range a raw 1000 reads as 1000 / 5 + 800 = 1000 degrees.
int GaoWen_Execute(GaoWen* g, int16_t* frame, struct FrameHead* head) {
    if (!g) return THALOX_ERR_ARGUMENT;
    Cali_Execute(g->cali, frame);
    const int scale = g->range == 2 ? kHighScale : g->cali->lay.scale;
    const int offset = g->range == 2 ? kHighOffset : g->cali->lay.offset;
    if (head) {
        head->scale = uint16_t(scale);
        head->offset = int16_t(offset);
    }
    return offset;
}

int Cust_LoadGaoWen(GaoWen* g, const char* path) {
    if (!g) return THALOX_ERR_ARGUMENT;
    CustRecord_Read(path, &g->cust);
    // Built on the fixed high scale whichever range is selected, so that it is ready for a later
    // switch.
    const int rc = CustTable_Build(&g->cust, kHighScale, kHighOffset, 25, g->custom + kCaliTableZero, &g->custPoints);
    // Without a usable table the identity takes its place, and the call still reports success.
    if (rc == -1) {
        CaliTable_Identity(g->custom + kCaliTableZero);
        g->custPoints = 0;
    }
    // The current composite still has the old custom table folded in; it is not rewritten here,
    // only flagged.
    g->cali->rebuild = true;
    return THALOX_OK;
}
