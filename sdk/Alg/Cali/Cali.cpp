// The calibration object: loading a ".cali" file, following the FPA temperature
// and the table chain.
#include "Alg/Cali/Cali.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Alg/Cali/CaliFileFormat.h"
#include "Alg/Filter/FilterUtil.h"
#include "Alg/Cali/Transmittance.h"
#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "shared/SysFile.h"

namespace {

const char* const kSource = "Alg\\IRCali_Cali";


// Opens a ".cali" file and reads its header and length.
int OpenCali(const char* path, FileCloser* file, CaliLayout* lay, int64_t* length) {
    file->f = Sys_OpenFile(path, "rb");
    if (!file->f) return THALOX_ERR_OPEN_FILE;
    CaliFileHeader header;
    if (!File_ReadRecord(file->f, &header)) return THALOX_ERR_SHORT_READ;
    *length = File_Length(file->f);
    return CaliLayout_Parse(header, lay);
}

// Tests n before the neighbours are indexed, as a record has room for eight.
bool RecordSound(const ComRecord& r, int64_t pixels) {
    if (r.n < 1 || r.n > 8 || r.pixel >= pixels) return false;
    for (uint32_t k = 0; k < r.n; ++k)
        if (r.neighbours[k] >= pixels) return false;
    return true;
}

// Copies the image's bad-pixel records; false when one is invalid or memory is short.
bool CopyBad(const uint8_t* image, const CaliLayout& lay, ComRecord** out) {
    *out = nullptr;
    if (lay.badCount == 0) return true;
    ComRecord* r = static_cast<ComRecord*>(Sdk_Calloc(size_t(lay.badCount) * sizeof(ComRecord)));
    if (!r) return false;
    std::memcpy(r, image + lay.badAt, size_t(lay.badCount) * sizeof(ComRecord));
    for (int i = 0; i < lay.badCount; ++i)
        if (!RecordSound(r[i], lay.pixels)) {
            Sdk_Free(r);
            return false;
        }
    *out = r;
    return true;
}

// Cali_Interval() divides by the difference of two adjacent temperatures, so equal ones must be
// refused along with falling ones.
bool Rising(const int32_t* v, int n) {
    for (int i = 1; i < n; ++i)
        if (v[i] <= v[i - 1]) return false;
    return true;
}

// The ".com" file at path when it fits the calibration; otherwise none. False
// only when memory is short. An empty table is a table too: it replaces the
// file's own records.
bool LoadCom(Cali* c, const char* path) {
    return Com_LoadTable(path, c->lay.cameraId, c->lay.width, c->lay.height, &c->comPath, &c->com, &c->comCount,
                         &c->hasCom);
}

void FillFileTable(Cali* c) {
    int16_t* t = c->fileTable;
    const int e = c->lay.lutCount;
    // Fewer than three points leave the identity table, whatever the file holds for them.
    if (e < 3) {
        CaliTable_Identity(t);
        return;
    }
    const uint8_t* pts = c->image + c->lay.lutAt;
    const uint8_t* segs = c->image + c->lay.lutSegAt;
    int j = 0;
    for (int v = -32768; v <= 32767; ++v) {
        while (j < e - 2 && v >= File_Get<int16_t>(pts, 2 * (size_t(j) + 1))) ++j;
        const CaliSeg seg = File_Get<CaliSeg>(segs, 4 * size_t(j));
        t[v] = filt::Saturate16(int64_t(seg.intercept) + ((int64_t(v) * seg.slope) >> c->lay.lutShift));
    }
}

// Allocates the mapping sets and the tables; sets the table pointers to identity.
bool AllocWork(Cali* c) {
    // Two environments with s breakpoints have s - 2 inner ones each; merged, they split the range
    // into 2(s - 2) + 1 = 2s - 3 segments. For s = 5 that is 7 planes of slopes and 6 of
    // breakpoints. Cali_Blend() fills them.
    const int64_t k = 2 * int64_t(c->lay.breakCount) - 3;
    const int64_t n = k * c->lay.pixels;
    c->planes = int(k);
    for (int s = 0; s < 2; ++s) {
        // With two breakpoints per environment there is no inner one, and the 1 avoids a request
        // for zero bytes, whose null result could look like a failure.
        c->brk[s] = static_cast<int16_t*>(Sdk_Calloc(size_t(std::max<int64_t>(n - c->lay.pixels, 1)) * sizeof(int16_t)));
        c->slope[s] = static_cast<uint16_t*>(Sdk_Calloc(size_t(n) * sizeof(uint16_t)));
        c->icpt[s] = static_cast<int16_t*>(Sdk_Calloc(size_t(n) * sizeof(int16_t)));
        c->rowRising[s] = static_cast<uint8_t*>(Sdk_Calloc(size_t(c->lay.height)));
        // What was allocated so far is already stored in c, so Cali_Free() releases it after a
        // failure.
        if (!c->brk[s] || !c->slope[s] || !c->icpt[s] || !c->rowRising[s]) return false;
        std::memset(c->rowRising[s], 1, size_t(c->lay.height));
    }
    int16_t* block = static_cast<int16_t*>(Sdk_Calloc(size_t(6) * kCaliTableSize * sizeof(int16_t)));
    if (!block) return false;
    c->tableBlock = block;
    // The six tables share one block and each pointer is moved to its entry for value 0, so they
    // are indexed directly from -32768 to 32767. Only tableBlock may be freed.
    int16_t** tables[6] = {&c->fileTable, &c->windowTable, &c->fixTable, &c->distTable, &c->customTable, &c->composite};
    for (int i = 0; i < 6; ++i) {
        *tables[i] = block + size_t(i) * kCaliTableSize + kCaliTableZero;
        CaliTable_Identity(*tables[i]);
    }
    const int64_t p = c->lay.pixels;
    // The number of calls over which Cali_Follow() spreads a blend: 640 x 512 = 327680 pixels give
    // 128 steps of 2560.
    c->steps = p <= 19200 ? 2 : p <= 110592 ? 64 : p <= 327680 ? 128 : 256;
    c->stepPixels = int(p / c->steps);
    c->windowTrans = 1.0;
    return true;
}

Cali* NewCali() {
    Cali* c = static_cast<Cali*>(Sdk_Calloc(sizeof(Cali)));
    if (!c) return nullptr;
    // Zeroed memory runs no constructor, so the string is constructed in place; Cali_Free()
    // destroys it explicitly before freeing the object.
    new (&c->comPath) SdkString();
    return c;
}

// Reads the file image of a checked layout.
bool ReadImage(Cali* c, FILE* f) {
    c->image = static_cast<uint8_t*>(Sdk_Calloc(size_t(c->lay.required)));
    if (!c->image) return false;
    c->imageSize = c->lay.required;
    // The header has been read already, and the image has to start with it because the layout's
    // offsets count from the start of the file.
    if (std::fseek(f, 0, SEEK_SET) != 0) return false;
    return std::fread(c->image, 1, size_t(c->lay.required), f) == size_t(c->lay.required);
}

// Both pointers lead into the image and are not owned. Call this again whenever c->image is
// replaced, or they point into freed memory.
void SetTables(Cali* c) {
    c->fpa = reinterpret_cast<const int32_t*>(c->image + c->lay.fpaAt);
    c->shell = c->fpa + c->lay.envCount;
}

// Work buffers, the file table, the transmittance and distance objects, the fix
// information and the initial blend.
bool Finish(Cali* c, const FixInfoStruct* fix, int fpaTemp) {
    // Must come first: the following steps write into the tables and mapping sets allocated here.
    if (!AllocWork(c)) return false;
    FillFileTable(c);
    c->trans = FixTrans_Create();
    c->dist = FixDist_Create();
    if (!c->trans || !c->dist) return false;
    // The result is not looked at: refused fix information leaves fixTable as the identity and
    // does not fail the creation.
    if (fix) Cali_SetFixInfo(c, fix);
    int t = fpaTemp, h = fpaTemp;
    // Without a known temperature the blend starts midway between the first and last table
    // entries. Otherwise fpaTemp also stands in for the shell temperature.
    if (fpaTemp >= kCaliUnknownFpa) {
        const int g = c->lay.envCount - 1;
        t = int((int64_t(c->fpa[0]) + c->fpa[g]) / 2);
        h = int((int64_t(c->shell[0]) + c->shell[g]) / 2);
    }
    Cali_Rebuild(c, t, h);
    Cali_RebuildChain(c, h);
    return true;
}

Cali* Fail(Cali* c) {
    Cali_Free(&c);
    return nullptr;
}

}  // namespace

// Validates the header and computes where each block starts, in the order of the file. Nothing is
// compared with the real file length, which is left to the callers, and *out is set only on
// success.
int CaliLayout_Parse(const CaliFileHeader& h, CaliLayout* out) {
    CaliLayout l{};
    std::memcpy(l.cameraId, h.cameraId, sizeof h.cameraId);
    l.width = h.width;
    l.height = h.height;
    l.envCount = h.envCount;
    l.breakCount = h.breakCount;
    l.scale = h.scale;
    l.zeroRaw = h.zeroRaw;
    l.badCount = h.badCount;
    l.pixelShift = h.pixelShift;
    l.lutCount = h.lutCount;
    l.lutShift = h.lutShift;
    // Blending needs two environments and a segment needs two breakpoints; scale is a divisor
    // below, and a shift of 32 or more is refused.
    if (l.width == 0 || l.height == 0 || l.envCount < 2 || l.breakCount < 2 || l.scale == 0 || l.pixelShift >= 32 ||
        l.lutShift >= 32)
        return THALOX_ERR_FILE_FORMAT;
    l.offset = -(l.zeroRaw / l.scale);
    l.pixels = int64_t(l.width) * l.height;
    // 64-bit values, since environments x breakpoints x pixels soon exceeds 32 bits.
    const int64_t g = l.envCount, s = l.breakCount, p = l.pixels;
    l.envAt = kCaliHeaderBytes;
    l.fpaAt = l.envAt + Sdk_Align64<int64_t>(g * (s + 1) * 2);
    l.breakAt = l.fpaAt + Sdk_Align64<int64_t>(g * 8);
    l.segAt = l.breakAt + g * s * p * 2;
    l.badAt = l.segAt + g * (s - 1) * p * 4;
    l.lutAt = l.badAt + int64_t(l.badCount) * 40;
    l.lutSegAt = l.lutAt + int64_t(l.lutCount) * 2;
    // n points have n - 1 segments; the test keeps a count of 0 from subtracting 4 bytes.
    l.required = l.lutSegAt + (l.lutCount >= 2 ? (int64_t(l.lutCount) - 1) * 4 : 0);
    *out = l;
    return THALOX_OK;
}

// Compares identities without their first five characters, so "ABCDE123" equals "XYZZZ123". An
// identity shorter than five counts as an empty tail, and 27 is what remains of 32 characters.
bool Cali_IdTailEqual(const char* a, const char* b) {
    const char* ta = strnlen(a, 5) == 5 ? a + 5 : "";
    const char* tb = strnlen(b, 5) == 5 ? b + 5 : "";
    return std::strncmp(ta, tb, 27) == 0;
}

Cali* Cali_Create(const char* caliPath, const char* comPath, const FixInfoStruct* fix, int fpaTemp) {
    if (!caliPath) return nullptr;
    FileCloser file{nullptr};
    CaliLayout lay;
    int64_t length = 0;
    // The length is checked before anything is allocated, so a cut file never gets as far as
    // ReadImage().
    if (OpenCali(caliPath, &file, &lay, &length) != THALOX_OK || length < lay.required) return nullptr;
    Cali* c = NewCali();
    if (!c) return nullptr;
    c->lay = lay;
    if (!ReadImage(c, file.f)) return Fail(c);
    SetTables(c);
    if (!Rising(c->fpa, lay.envCount) || !CopyBad(c->image, lay, &c->ownBad)) return Fail(c);
    c->ownBadCount = lay.badCount;
    // An absent or unfitting ".com" file does not stop the creation; LoadCom() fails only for lack
    // of memory.
    if (comPath && !LoadCom(c, comPath)) return Fail(c);
    // Offset frames follow the image when the file is exactly that much longer.
    const bool hasNst = lay.envCount >= 2 && length == lay.required + int64_t(lay.envCount) * lay.pixels * 2;
    // Reads from the still open file, which is why it is closed only afterwards.
    c->nst = hasNst ? Nst_CreateFromFile(c, file.f) : nullptr;
    if (hasNst && !c->nst) return Fail(c);
    file.Close();
    if (!Finish(c, fix, fpaTemp)) return Fail(c);
    return c;
}

namespace {

// The centred window of every breakpoint and segment plane; no bad-pixel records.
uint8_t* CropImage(const Cali* c, int cw, int ch, CaliLayout* lay) {
    const CaliLayout& f = c->lay;
    CaliFileHeader header = File_Get<CaliFileHeader>(c->image);
    header.width = uint16_t(cw);
    header.height = uint16_t(ch);
    // The records hold pixel indices of the full frame, which mean nothing in the window.
    // Cali_CreateX() turns them into points beforehand.
    header.badCount = 0;
    if (CaliLayout_Parse(header, lay) != THALOX_OK) return nullptr;
    uint8_t* img = static_cast<uint8_t*>(Sdk_Calloc(size_t(lay->required)));
    if (!img) return nullptr;
    std::memcpy(img, &header, sizeof header);
    // The environment block and both temperature tables do not depend on the frame size, so they
    // have equal length in both layouts and are copied as one piece.
    std::memcpy(img + lay->envAt, c->image + f.envAt, size_t(f.breakAt - f.envAt));
    const int x0 = (f.width - cw) / 2, y0 = (f.height - ch) / 2;
    auto cropPlanes = [&](int64_t srcAt, int64_t dstAt, int count, int bytes) {
        for (int k = 0; k < count; ++k) {
            const uint8_t* src = c->image + srcAt + int64_t(k) * f.pixels * bytes;
            uint8_t* dst = img + dstAt + int64_t(k) * lay->pixels * bytes;
            // For a 320 x 256 window in 640 x 512, x0 is 160 and y0 is 128, so the first row is
            // taken from pixel 128 * 640 + 160 = 82080.
            for (int y = 0; y < ch; ++y)
                std::memcpy(dst + int64_t(y) * cw * bytes, src + ((int64_t(y0) + y) * f.width + x0) * bytes,
                            size_t(cw) * bytes);
        }
    };
    cropPlanes(f.breakAt, lay->breakAt, f.envCount * f.breakCount, 2);
    cropPlanes(f.segAt, lay->segAt, f.envCount * (f.breakCount - 1), 4);
    // lutCount is unchanged, so the points and segments take the same number of bytes in both
    // images.
    std::memcpy(img + lay->lutAt, c->image + f.lutAt, size_t(f.required - f.lutAt));
    return img;
}

// The ".bad" list of CreateX: 44 + 4 x count bytes, every point inside w x h.
bool ReadBadList(const char* path, int w, int h, std::vector<ComPointStruct>* out) {
    FileBytes file;
    if (!path || File_ReadAll(path, INT_MAX, &file) != THALOX_OK) return false;
    bool ok = file.size >= sizeof(BadFileStruct);
    int32_t count = 0;
    if (ok) {
        count = File_Get<BadFileStruct>(file.data).count;
        // The exact size test also makes sure that the copy below stays inside the file's bytes.
        ok = count >= 0 && int64_t(file.size) == int64_t(sizeof(BadFileStruct)) + int64_t(sizeof(ComPointStruct)) * count;
    }
    if (ok) {
        try {
            out->resize(size_t(count));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok && count > 0) {
        std::memcpy(out->data(), file.data + sizeof(BadFileStruct), size_t(count) * sizeof(ComPointStruct));
        for (const ComPointStruct& p : *out) ok = ok && p.x < w && p.y < h;
    }
    if (!ok) out->clear();
    return ok;
}

}  // namespace

// Creates a calibration for a centred window of the full frame. Bad pixels from the file and the
// list are gathered in full-frame coordinates, moved into the window and turned into one new
// table; then the image is cropped and Finish() completes the object.
Cali* Cali_CreateX(const CaliCreateXParams* params) {
    if (!params || !params->caliPath) return nullptr;
    const int w = params->width, h = params->height, cw = params->cropWidth, ch = params->cropHeight;
    if (cw <= 0 || ch <= 0 || cw > w || ch > h) return nullptr;
    FileCloser file{nullptr};
    CaliLayout lay;
    int64_t length = 0;
    if (OpenCali(params->caliPath, &file, &lay, &length) != THALOX_OK || length < lay.required || lay.width != w ||
        lay.height != h)
        return nullptr;
    Cali* c = NewCali();
    if (!c) return nullptr;
    c->lay = lay;
    if (!ReadImage(c, file.f)) return Fail(c);
    file.Close();

    // Bad pixels of the full file and of the list, those inside the window in its coordinates.
    std::vector<ComPointStruct> points;
    ComRecord* fileBad = nullptr;
    if (CopyBad(c->image, lay, &fileBad) && fileBad) {
        for (int i = 0; i < lay.badCount; ++i)
            points.push_back({uint16_t(fileBad[i].pixel % w), uint16_t(fileBad[i].pixel / w)});
        Sdk_Free(fileBad);
    }
    std::vector<ComPointStruct> listed;
    // A missing or invalid list adds no points and does not fail the creation.
    if (ReadBadList(params->badPath, w, h, &listed)) points.insert(points.end(), listed.begin(), listed.end());
    const int x0 = (w - cw) / 2, y0 = (h - ch) / 2;
    std::vector<ComPointStruct> inside;
    for (const ComPointStruct& p : points)
        if (p.x >= x0 && p.x < x0 + cw && p.y >= y0 && p.y < y0 + ch)
            inside.push_back({uint16_t(p.x - x0), uint16_t(p.y - y0)});

    // When the window is the whole frame, the image is kept as read, with its own bad-pixel
    // records.
    if (int64_t(cw) * ch < int64_t(w) * h) {
        CaliLayout cropped;
        uint8_t* img = CropImage(c, cw, ch, &cropped);
        if (!img) return Fail(c);
        Sdk_Free(c->image);
        c->image = img;
        c->imageSize = cropped.required;
        c->lay = cropped;
    }
    SetTables(c);
    // From here the intervals are looked up in the shell temperatures. It has to follow
    // SetTables(), which resets fpa, and precede the rising test, which must see the table in use.
    if (params->useShell) c->fpa = c->shell;
    if (!Rising(c->fpa, c->lay.envCount)) return Fail(c);
    // Invalid records of the file mean none (they were left out of the table above too).
    if (CopyBad(c->image, c->lay, &c->ownBad)) c->ownBadCount = c->ownBad ? c->lay.badCount : 0;
    if (!inside.empty()) {
        const int n = Com_BuildTable(inside.data(), int64_t(inside.size()), cw, ch, &c->com);
        // Only lack of memory fails the creation; for any other result without records the
        // calibration goes on without a computed table.
        if (n == THALOX_ERR_NO_MEMORY) return Fail(c);
        c->comCount = n > 0 ? n : 0;
        if (n <= 0) c->com = nullptr;
        c->hasCom = n > 0;
    }
    if (!Finish(c, params->fixInfo, params->fpaTemp)) return Fail(c);
    return c;
}

// Also releases objects that were only partly built, which is how Fail() uses it. fpa and shell
// are not freed because they point into the image, nor are the six tables, which lie in
// tableBlock.
void Cali_Free(Cali** cali) {
    if (!cali || !*cali) return;
    Cali* c = *cali;
    Sdk_Free(c->image);
    Sdk_Free(c->ownBad);
    for (int s = 0; s < 2; ++s) {
        Sdk_Free(c->brk[s]);
        Sdk_Free(c->slope[s]);
        Sdk_Free(c->icpt[s]);
        Sdk_Free(c->rowRising[s]);
    }
    Sdk_Free(c->tableBlock);
    Sdk_Free(c->com);
    Nst_Free(&c->nst);
    FixTrans_Free(&c->trans);
    FixDist_Free(&c->dist);
    c->comPath.~basic_string();
    Sdk_Free(c);
    *cali = nullptr;
}

// Judges a file by header, identity tail and length; the temperatures and bad-pixel records are
// not read, so Cali_Create() may still refuse it.
int Cali_CheckFile(const char* caliPath, const char* cameraId) {
    if (!caliPath || !cameraId) return THALOX_ERR_ARGUMENT;
    FileCloser file{Sys_OpenFile(caliPath, "rb")};
    if (!file.f) return THALOX_ERR_OPEN_FILE;
    CaliFileHeader header;
    if (!File_ReadRecord(file.f, &header)) return THALOX_ERR_SHORT_READ;
    CaliLayout lay;
    if (CaliLayout_Parse(header, &lay) != THALOX_OK ||
        !Cali_IdTailEqual(lay.cameraId, cameraId) || File_Length(file.f) < lay.required)
        return THALOX_ERR_DATA;
    return THALOX_OK;
}

// Checks all values before storing any, so refused information leaves the old settings in force.
// What is stored here reaches the composite table only at the next chain rebuild.
int Cali_SetFixInfo(Cali* c, const FixInfoStruct* fix) {
    if (!c || !fix) return THALOX_ERR_ARGUMENT;
    const double trans = fix->infraredWindowTrans, winOff = fix->infraredWindowTempOffset;
    const double emis = fix->globalEmissivity, tOff = fix->tempOffset, atm = fix->atmosphericTemperature;
    const double distance = fix->targetDistance;
    // Comparisons are false for NaN, so non-finite values are refused here too.
    if (!(trans > 0.49 && trans < 1.01) || !(winOff > -50.1 && winOff < 50.1) || !(emis > 0.09 && emis < 1.01) ||
        !(tOff > -50.1 && tOff < 50.1) || !std::isfinite(atm) || std::isnan(distance))
        return THALOX_ERR_ARGUMENT;
    double e = emis;
    if (fix->enableAtmFix) e *= FixInfo_AtmTrans(fix);  // at least kAtmTransMin, so e stays positive
    const double o = c->lay.offset, s = c->lay.scale;
    // A value v stands for the temperature v / s + o, and the line computes (T - (1 - e) * atm) /
    // e + tOff in these units. With e = 0.5, atm = 20, s = 10, o = 0 and tOff = 0, g is -200 and v
    // = 300 (30 degrees) becomes 600 - 200 = 400.
    const double g = ((e - 1) * atm / e + tOff + (1 / e - 1) * o) * s;
    for (int v = -32768; v <= 32767; ++v)
        c->fixTable[v] = int16_t(std::trunc(std::clamp(v / e + g, -32768.0, 32767.0)));
    c->windowTrans = trans;
    c->windowOffset = int(std::trunc(winOff * 1000));
    c->distance = int(std::trunc(std::clamp(distance, 0.0, 2147483647.0)));
    c->distChanged = true;
    // Makes Cali_Follow() start a new blend and rebuild the chain even if the temperature has not
    // moved.
    c->rebuild = true;
    return THALOX_OK;
}

void Cali_SetHackFlags(Cali* c, int hackFlags) {
    if (!c) return;
    if (hackFlags & 1) c->rebuild = true;
    if (hackFlags & 2) Nst_RequestRefresh(c->nst);
}

// Finds the interval of t and its position there in 1024ths. For 10000, 20000, 30000, t = 12500
// gives interval 0, weight 256. Outside the table the weight leaves 0..1024 and extrapolates:
// 35000 gives interval 1, weight 1536, and 5000 interval 0, weight -512. Needs n of at least 2 and
// rising entries.
void Cali_Interval(const int32_t* f, int n, int t, int* interval, int* weight) {
    int i = 0;
    while (i < n - 2 && t >= f[i + 1]) ++i;
    *interval = i;
    *weight = int(((int64_t(t) - f[i]) * 1024) / (int64_t(f[i + 1]) - f[i]));
}

namespace {

// Whether every pixel's breakpoints in a row of a mapping set rise.
bool RowRises(const int16_t* brk, int64_t w, int top) {
    bool rising = true;
    for (int m = 1; m < top; ++m) {
        const int16_t* lower = brk + (m - 1) * w;
        const int16_t* upper = brk + m * w;
        for (int64_t x = 0; x < w; ++x) rising &= upper[x] >= lower[x];
    }
    return rising;
}

}  // namespace

// Fills pixels from..to - 1 of one mapping set by merging, per pixel, the sorted inner breakpoints
// of environments i and i + 1. Breakpoints are taken over unchanged; only slope and intercept are
// interpolated. The source stores plane after plane, the target all planes of a row together.
void Cali_Blend(Cali* c, int set, int i, int w, int64_t from, int64_t to) {
    if (from >= to) return;
    const int s = c->lay.breakCount, inner = s - 2, k = c->planes, top = k - 1;
    const int64_t p = c->lay.pixels, width = c->lay.width;
    const int16_t* b0 = Cali_Breaks(c, i, 1);
    const int16_t* b1 = Cali_Breaks(c, i + 1, 1);
    const CaliSeg* s0 = Cali_Segs(c, i, 0);
    const CaliSeg* s1 = Cali_Segs(c, i + 1, 0);
    const int64_t wl = w;
    int64_t y = from / width, x = from - y * width;
    for (int64_t px = from; px < to; ++px, x = x + 1 == width ? 0 : x + 1, y += x == 0) {
        int16_t* brk = c->brk[set] + y * top * width + x;
        uint16_t* slope = c->slope[set] + y * k * width + x;
        int16_t* icpt = c->icpt[set] + y * k * width + x;
        // Plane a of b0 and plane b of b1 stay inside the file up to a, b = inner (the top breakpoints).
        const int16_t* pa = b0 + px;
        const int16_t* pb = b1 + px;
        const CaliSeg* sa = s0 + px;
        const CaliSeg* sb = s1 + px;
        int a = 0, b = 0;
        for (int m = 0;; ++m) {
            // Weight 256 between slopes 1000 and 1400 gives 1000 + ((256 * 400) >> 10) = 1100.
            slope[m * width] = uint16_t(sa->slope + ((wl * (int64_t(sb->slope) - sa->slope)) >> 10));
            icpt[m * width] = int16_t(sa->intercept + (((int64_t(sb->intercept) - sa->intercept) * wl) >> 10));
            // There is one segment more than breakpoints, so the last one ends the loop before
            // another breakpoint is read.
            if (m == k - 1) break;
            // The next breakpoint: environment i + 1 first on equal values (chosen without a branch).
            const int16_t va = *pa, vb = *pb;
            // Inner breakpoints 10, 30 and 10, 20 merge to 10, 10, 20, 30. Once one side is used
            // up the other is forced, so the value read beyond its inner ones is never chosen.
            const bool takeA = (b >= inner) | ((a < inner) & (va < vb));
            brk[m * width] = takeA ? va : vb;
            const int64_t stepA = takeA ? p : 0, stepB = takeA ? 0 : p;
            a += takeA;
            b += !takeA;
            pa += stepA;
            sa += stepA;
            pb += stepB;
            sb += stepB;
        }
    }
    // A range may begin or end inside a row. Such a row is judged again by each call that touches
    // it, and its flag is final once its last pixel is filled.
    for (int64_t y = from / width; y <= (to - 1) / width; ++y)
        c->rowRising[set][y] = RowRises(c->brk[set] + y * top * width, width, top);
}

// Blends the full frame at once into set 0 and drops a gradual blend in progress. The chain is not
// touched, so the callers rebuild it themselves afterwards.
void Cali_Rebuild(Cali* c, int fpaTemp, int shellTemp) {
    int i, w;
    Cali_Interval(c->fpa, c->lay.envCount, fpaTemp, &i, &w);
    Cali_Blend(c, 0, i, w, 0, c->lay.pixels);
    c->active = 0;
    c->lastFpa = fpaTemp;
    c->lastShell = shellTemp;
    c->blending = false;
}

void Cali_UpdateTables(Cali* c, int h) {
    // A window this close to full transmittance is treated as absent.
    if (c->windowTrans > 0.999) {
        CaliTable_Identity(c->windowTable);
    } else {
        FixTrans_Init(c->trans, uint16_t(c->lay.scale), int16_t(c->lay.offset));
        // The difference is formed in 64 bits and clamped, because subtracting the offset from an
        // extreme temperature could overflow an int.
        FixTrans_UpdateLut(c->trans, int(std::clamp<int64_t>(int64_t(h) - c->windowOffset, INT32_MIN, INT32_MAX)),
                           c->windowTrans, c->windowTable);
    }
    if (c->distChanged) {
        // Not clamped to the record's distances: the tables extrapolate beyond them.
        FixDist_UpdateLut(c->dist, c->distance, c->distTable);
        c->distChanged = false;
    }
}

void Cali_RebuildChain(Cali* c, int h) {
    Cali_UpdateTables(c, h);
    int16_t* out = c->composite;
    // Without a table none of the corrections is applied, the fix information included.
    if (c->lay.lutCount == 0) {
        CaliTable_Identity(out);
        return;
    }
    // Folds five lookups into one: file, window, fix, distance, custom, in that order. Each table
    // yields a 16-bit value, which is a valid index for the next. A change to any of them has no
    // effect until this loop runs again.
    for (int v = -32768; v <= 32767; ++v)
        out[v] = c->customTable[c->distTable[c->fixTable[c->windowTable[c->fileTable[v]]]]];
}

namespace {

void DefaultChain(Cali* c, int h, void*) { Cali_RebuildChain(c, h); }

}  // namespace

// Called repeatedly with the current temperatures. Returns 1 when a blend was started or done at
// once and the chain rebuilt, 2 after one step of a running blend, and 0 when nothing was due.
int Cali_Follow(Cali* c, int fpaTemp, int shellTemp, const char* source, const char* function, CaliChainFn chain,
                void* user) {
    const int64_t change = std::llabs(int64_t(fpaTemp) - c->lastFpa);
    // A jump this large does not wait for a gradual blend, not even for one that is running.
    if (change >= 3000) {
        CALI_LOG(source, function, "!!!fpaTemp %d, shellTemp %d, hack1_fpaTemp %d", fpaTemp, shellTemp, c->lastFpa);
        Cali_Rebuild(c, fpaTemp, shellTemp);
        chain(c, shellTemp, user);
        return 1;
    }
    // A running blend is finished with the interval and weight it began with; smaller changes are
    // looked at only after its last step.
    if (c->blending) {
        const int idle = 1 - c->active;
        const int64_t from = int64_t(c->stepsDone) * c->stepPixels;
        const bool last = c->stepsDone + 1 >= c->steps;
        // The last step also takes the remainder of the division: 19481 pixels in 64 steps are 63
        // times 304 and then 329.
        Cali_Blend(c, idle, c->blendInterval, c->blendWeight, from, last ? c->lay.pixels : from + c->stepPixels);
        if (++c->stepsDone >= c->steps) {
            // The sets are swapped only when the idle one is complete, so the active set is never
            // half blended.
            c->active = idle;
            c->blending = false;
        }
        return 2;
    }
    if (change <= 200 && !c->rebuild) return 0;
    c->lastFpa = fpaTemp;
    Cali_Interval(c->fpa, c->lay.envCount, fpaTemp, &c->blendInterval, &c->blendWeight);
    c->blending = true;
    c->stepsDone = 0;
    c->rebuild = false;
    // The chain follows the new temperature at once, while the mapping planes change only after
    // the last step.
    chain(c, shellTemp, user);
    return 1;
}

int Cali_InitEnv(Cali* c, int fpaTemp, int shellTemp) {
    if (!c) return THALOX_ERR_ARGUMENT;
    return Cali_Follow(c, fpaTemp, shellTemp, kSource, "Cali_InitEnv", DefaultChain, nullptr);
}

// Unlike Cali_InitEnv(), works in full on each call, however small the change, and leaves no blend
// pending.
int Cali_InitEnvWhole(Cali* c, int fpaTemp, int shellTemp) {
    if (!c) return THALOX_ERR_ARGUMENT;
    Cali_Rebuild(c, fpaTemp, shellTemp);
    Cali_RebuildChain(c, shellTemp);
    return 1;
}

// Writes to the caller's table and only reads c. A record that cannot be built yields the identity
// and 0 points, so the table can be used in the chain either way.
void Cali_BuildCustom(const Cali* c, const CustFileStruct* rec, int16_t* table, int* points) {
    if (CustTable_Build(rec, c->lay.scale, c->lay.offset, 5 * c->lay.scale, table, points) != THALOX_OK) {
        CaliTable_Identity(table);
        *points = 0;
    }
}
