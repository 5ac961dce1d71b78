// The high-temperature (GaoWen) range object: a calibration whose composite
// table comes from a ".gaowen" file, normal range or high range blended by FPA
// temperature on the fixed scale 5, offset 800.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "Alg/Cali.h"
#include "Alg/FilterUtil.h"
#include "shared/SysFile.h"

namespace {

const char* const kSource = "Alg\\IRCali_GaoWen";
// 128 header bytes plus nine tables of 400 (one normal, up to kMaxHigh high) make exactly 3728, so
// raising kMaxHigh alone would let RangeTable point past the image.
constexpr int kFileBytes = 3728;
constexpr int kTableBytes = 400;
constexpr int kMaxHigh = 8;
constexpr int kHighScale = 5, kHighOffset = 800;

// Copies the bytes rather than casting the pointer, which keeps the read free of alignment and
// aliasing rules.
template <typename T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

const uint8_t* RangeTable(const uint8_t* image, int k) { return image + 128 + kTableBytes * k; }  // 0 normal, 1.. high

// Looks at the n breakpoints from byte 16 on; equal neighbours pass. With n at most 32 they end at
// byte 144, where FillRange finds the slope and intercept pairs.
bool NonDecreasing(const uint8_t* table, int n) {
    for (int j = 1; j < n; ++j)
        if (Get<int32_t>(table + 16 + 4 * j) < Get<int32_t>(table + 16 + 4 * (j - 1))) return false;
    return true;
}

// Header checks (-3) and table order (-7) of a whole file image.
int CheckImage(const uint8_t* img, const char* cameraId) {
    const uint32_t shift = Get<uint32_t>(img + 36), n = Get<uint32_t>(img + 52), envs = Get<uint32_t>(img + 56),
                   envN = Get<uint32_t>(img + 60);
    // These limits keep later code in bounds: at most 32 points fit a table, a shift below 32 is
    // valid, and two or more high tables give Composite an interval to blend over.
    if (std::strncmp(reinterpret_cast<const char*>(img + 4), cameraId, 32) != 0 || n < 2 || n > 32 || envs < 2 ||
        envs > kMaxHigh || envN < 2 || envN > 32 || Get<int32_t>(img + 40) <= Get<int32_t>(img + 44) ||
        Get<int32_t>(img + 48) <= 0 || shift >= 32)
        return -3;
    if (!NonDecreasing(RangeTable(img, 0), int(n))) return -7;
    for (uint32_t i = 0; i < envs; ++i) {
        const uint8_t* t = RangeTable(img, int(i) + 1);
        // FPA temperatures must rise strictly, since Composite divides by the difference of two
        // neighbours.
        if (i > 0 && Get<int32_t>(t) <= Get<int32_t>(RangeTable(img, int(i)))) return -7;
        if (!NonDecreasing(t, int(envN))) return -7;
    }
    return 0;
}

// Reads a ".gaowen" file into img; the codes of GaoWen_CheckFile.
int ReadFile(const char* path, const char* cameraId, uint8_t* img) {
    FILE* f = path ? Sys_OpenFile(path, "rb") : nullptr;
    if (!f) return -1;
    int rc = 0;
    struct stat st;
    // The header is read and judged alone first, so a file for another camera gives -3 whatever
    // its length. A -7 at this point is ignored because the tables are not loaded yet; the last
    // call repeats the check on the whole image.
    if (std::fread(img, 1, 128, f) != 128)
        rc = -2;
    else if (CheckImage(img, cameraId) == -3)
        rc = -3;
    else if (fstat(fileno(f), &st) != 0 || st.st_size != kFileBytes)
        rc = -4;
    else if (std::fread(img + 128, 1, kFileBytes - 128, f) != size_t(kFileBytes - 128))
        rc = -6;
    else
        rc = CheckImage(img, cameraId);
    std::fclose(f);
    return rc;
}

// Fills out[-32768..32767], so out must point at the table's zero entry. As v only rises, j only
// moves forward. It stops at n - 2, and the first and last segments also serve values beyond the
// breakpoints: with points 0, 100, 200, every v below 100 uses segment 0 and the rest segment 1.
void FillRange(const uint8_t* table, int n, uint32_t shift, int16_t* out) {
    int j = 0;
    for (int v = -32768; v <= 32767; ++v) {
        while (j < n - 2 && v >= Get<int32_t>(table + 16 + 4 * (j + 1))) ++j;
        const int64_t slope = Get<int32_t>(table + 144 + 8 * j), icpt = Get<int32_t>(table + 148 + 8 * j);
        out[v] = filt::Saturate16(((int64_t(v) * slope) >> shift) + icpt);
    }
}

}  // namespace

struct GaoWen {
    // Composite writes into its tables, so it must outlive this object.
    Cali* cali;  // not owned
    int range;   // 1 normal, 2 high
    int envCount;
    int32_t fpa[kMaxHigh];
    uint8_t image[kFileBytes];
    CustFileStruct cust;
    int custPoints;
    int16_t normal[kCaliTableSize];
    int16_t high[kMaxHigh][kCaliTableSize];
    int16_t conv[kCaliTableSize];
    int16_t custom[kCaliTableSize];
};

namespace {

// Folds the whole chain of lookups into c->composite, one entry per raw value. The normal range
// ends in the calibration's own customTable; the high range goes through conv and then its own
// custom table, which works on the fixed scale.
void Composite(GaoWen* g, int t, int h) {
    Cali* c = g->cali;
    Cali_UpdateTables(c, h);
    int16_t* out = c->composite;
    const int16_t* win = c->windowTable;
    const int16_t* fix = c->fixTable;
    if (g->range != 2) {
        const int16_t* normal = g->normal + kCaliTableZero;
        for (int v = -32768; v <= 32767; ++v) out[v] = c->customTable[fix[win[normal[v]]]];
        return;
    }
    int i, w;
    Cali_Interval(g->fpa, g->envCount, t, &i, &w);
    // Blend weight in 256ths: for t = 1250 between 1000 and 2000 it is 64, so table values 400 and
    // 800 give 500.
    const int64_t w8 = ((int64_t(t) - g->fpa[i]) * 256) / (int64_t(g->fpa[i + 1]) - g->fpa[i]);
    const int16_t* a = g->high[i] + kCaliTableZero;
    const int16_t* b = g->high[i + 1] + kCaliTableZero;
    const int16_t* conv = g->conv + kCaliTableZero;
    const int16_t* custom = g->custom + kCaliTableZero;
    for (int v = -32768; v <= 32767; ++v) {
        const int16_t x = int16_t((((int64_t(b[v]) - a[v]) * w8) >> 8) + a[v]);
        out[v] = custom[conv[fix[win[x]]]];
    }
}

// Callback for Cali_Follow; the FPA temperature comes from c->lastFpa, only the other one is
// passed in.
void Chain(Cali* c, int h, void* user) {
    GaoWen* g = static_cast<GaoWen*>(user);
    Composite(g, c->lastFpa, h);
}

}  // namespace

// Returns 0 if usable, -1 not opened, -2 short header, -3 header mismatch, -4 wrong size, -5 no
// memory, -6 short read, -7 tables out of order.
int GaoWen_CheckFile(const char* path, const char* cameraId) {
    if (!cameraId) return -3;
    uint8_t* img = static_cast<uint8_t*>(filt::Calloc(kFileBytes));
    if (!img) return -5;
    const int rc = ReadFile(path, cameraId, img);
    std::free(img);
    return rc;
}

GaoWen* GaoWen_Create(Cali* cali, const char* path) {
    if (!cali) return nullptr;
    GaoWen* g = static_cast<GaoWen*>(filt::Calloc(sizeof(GaoWen)));
    if (!g) return nullptr;
    if (ReadFile(path, cali->lay.cameraId, g->image) != 0) {
        std::free(g);
        return nullptr;
    }
    g->cali = cali;
    g->range = 1;
    const uint32_t shift = Get<uint32_t>(g->image + 36);
    g->envCount = int(Get<uint32_t>(g->image + 56));
    const int envN = int(Get<uint32_t>(g->image + 60));
    FillRange(RangeTable(g->image, 0), int(Get<uint32_t>(g->image + 52)), shift, g->normal + kCaliTableZero);
    for (int i = 0; i < g->envCount; ++i) {
        g->fpa[i] = Get<int32_t>(RangeTable(g->image, i + 1));
        FillRange(RangeTable(g->image, i + 1), envN, shift, g->high[i] + kCaliTableZero);
    }
    // Moves values from the calibration's scale and offset to 5 and 800; the 4000 is 5 * 800. With
    // scale 10 and offset 0, 4000 becomes 2000 - 4000 = -2000.
    const int64_t scale = cali->lay.scale, offset = cali->lay.offset;
    for (int v = -32768; v <= 32767; ++v)
        g->conv[v + kCaliTableZero] = filt::Saturate16(kHighScale * int64_t(v) / scale + kHighScale * offset - 4000);
    CaliTable_Identity(g->custom + kCaliTableZero);
    Composite(g, cali->lastFpa, cali->lastShell);
    return g;
}

int GaoWen_InitEnv(GaoWen* g, int fpaTemp, int shellTemp) {
    if (!g) return THALOX_ERR_ARGUMENT;
    return Cali_Follow(g->cali, fpaTemp, shellTemp, kSource, "GaoWen_InitEnv", Chain, g);
}

int GaoWen_ChangeGear(GaoWen* g, int range, int fpaTemp, int shellTemp) {
    if (!g || (range != 1 && range != 2)) return THALOX_ERR_ARGUMENT;
    // An unchanged range returns before the temperatures are looked at; new temperatures alone go
    // through GaoWen_InitEnv.
    if (range == g->range) return THALOX_OK;
    // Must be set before Composite, which picks its tables by it.
    g->range = range;
    Composite(g, fpaTemp, shellTemp);
    g->cali->rebuild = true;
    return THALOX_OK;
}

int GaoWen_Execute(GaoWen* g, int16_t* frame, struct FrameHead* head) {
    if (!g) return THALOX_ERR_ARGUMENT;
    Cali_Execute(g->cali, frame);
    // The high range reports the fixed pair because conv has already put its pixels on that scale.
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
    const int rc = CustTable_Build(&g->cust, kHighScale, kHighOffset, 25, g->custom + kCaliTableZero, &g->custPoints);
    // Without a usable table the identity takes its place, so high-range values pass unchanged and
    // the call still returns THALOX_OK.
    if (rc == -1) {
        CaliTable_Identity(g->custom + kCaliTableZero);
        g->custPoints = 0;
    }
    g->cali->rebuild = true;
    return THALOX_OK;
}
