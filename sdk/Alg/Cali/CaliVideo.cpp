// Video calibration: offset frames per FPA temperature, one gain and offset per
// pixel, bad-pixel compensation and the FPA-to-environment mapping.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Alg/Cali/CaliFileFormat.h"
#include "Alg/Filter/FilterUtil.h"
#include "Alg/Cali/NstOffset.h"
#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "shared/SysFile.h"

namespace {

// Holds a whole calibration file in memory and applies its parts to caller-owned frames.
// CaliVideo_Create checks the file, points into its sections, compensates the offset frames and
// fits the environment segments. After that, offset subtraction, gain and bad-pixel compensation
// are separate calls that each work on a frame. CaliVideo_Nst and CaliVideo_GetEnv also write to
// the object: one keeps the interpolated frame and its refresh state, the other its last segment.
// Com_ProcessVideo reads the object's bad pixels to write a merged table, but leaves the loaded
// records as they are.
constexpr int64_t kHeaderBytes = sizeof(CaliFileHeader);
constexpr int kMinEnvPoints = 2;

#pragma pack(push, 1)
// Packed to 4 bytes so that the array can be read straight from the file image; ParseHeader counts
// on the same 4 bytes per pixel.
struct PixelGain {
    uint16_t slope;
    int16_t intercept;
};
#pragma pack(pop)


// The header fields and the section positions they imply.
struct VideoLayout {
    char cameraId[32];
    uint16_t width, height;
    int envCount;
    int badCount;
    uint8_t pixelShift;
    uint8_t fixEnable;
    uint64_t pixels;
    // Byte positions from the start of the file, not from the end of the header; length is the
    // exact size the file must have.
    uint64_t fpaAt, framesAt, gainsAt, badAt, length;
};

// Works out where each section starts from the counts alone. With 9 environment points the
// temperatures take 18 bytes, padded to 64, and the FPA section 72 bytes, padded to 128, so the
// frames start 192 bytes after the header. Nothing is checked here, so callers run LayoutUsable
// before they use a position.
VideoLayout ParseHeader(const CaliFileHeader& h) {
    VideoLayout l;
    std::memcpy(l.cameraId, h.cameraId, sizeof l.cameraId);
    l.width = h.width;
    l.height = h.height;
    l.envCount = h.envCount;
    l.badCount = h.badCount;
    l.pixelShift = h.pixelShift;
    l.fixEnable = h.fixEnable;
    // A negative count wraps to a huge value here; LayoutUsable refuses it afterwards by testing
    // the signed envCount.
    const uint64_t g = uint64_t(l.envCount);
    l.pixels = uint64_t(l.width) * l.height;
    l.fpaAt = kHeaderBytes + Sdk_Align64<uint64_t>(2 * g);
    l.framesAt = l.fpaAt + Sdk_Align64<uint64_t>(8 * g);
    l.gainsAt = l.framesAt + 2 * l.pixels * g;
    l.badAt = l.gainsAt + 4 * l.pixels;
    l.length = l.badAt + sizeof(ComRecord) * uint64_t(l.badCount);
    return l;
}

// Opens path and reads its header and length: THALOX_OK, THALOX_ERR_OPEN_FILE or
// THALOX_ERR_SHORT_READ. The file stays open in *file.
int OpenVideoFile(const char* path, FileCloser* file, CaliFileHeader* header, int64_t* length) {
    file->f = Sys_OpenFile(path, "rb");
    if (!file->f) return THALOX_ERR_OPEN_FILE;
    if (!File_ReadRecord(file->f, header)) return THALOX_ERR_SHORT_READ;
    *length = File_Length(file->f);
    return *length < 0 ? THALOX_ERR_SHORT_READ : THALOX_OK;
}

// Two points are the least that form one segment, and a frame without pixels would make the mean
// in CaliVideo_Create divide by zero. The length must match exactly, so a file with trailing bytes
// is refused as well.
bool LayoutUsable(const VideoLayout& l, int64_t length) {
    return l.pixels > 0 && l.envCount >= kMinEnvPoints && uint64_t(length) == l.length;
}

// Checks the count before using it as the loop bound, then only the first n neighbours; the slots
// after them may hold anything.
bool RecordValid(const ComRecord& r, uint64_t pixels) {
    if (r.pixel >= pixels || r.n < 1 || r.n > 8) return false;
    for (uint32_t k = 0; k < r.n; ++k)
        if (r.neighbours[k] >= pixels) return false;
    return true;
}

// Compares in 128 bits, before any narrowing, so that a far extrapolated temperature ends at the
// int limit instead of wrapping.
int64_t ClampToInt(__int128 v) {
    return v < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
           : v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : int64_t(v);
}

}  // namespace

struct CaliVideo {
    // Owns the memory that image, envTemps, fpaTemps, offsets and gains point into, so none of
    // those is freed by itself.
    void* block = nullptr;     // holds the file image
    uint8_t* image = nullptr;  // the whole file, 64-byte aligned
    VideoLayout layout{};
    size_t pixels = 0;
    int envCount = 0;
    const int16_t* envTemps = nullptr;   // degrees
    const int32_t* fpaTemps = nullptr;   // milli-degrees, strictly rising
    int16_t* offsets = nullptr;          // envCount frames, compensated at creation
    const PixelGain* gains = nullptr;
    ComRecord* fileRecords = nullptr;    // an aligned copy of the file's records
    int fileRecordCount = 0;
    ComRecord* comRecords = nullptr;     // the loaded ".com" table
    int comCount = 0;
    // Decides in CaliVideo_Com which of the two record tables is used; they are not combined.
    bool comLoaded = false;
    SdkString comPath;                   // where the loaded table came from
    int16_t* current = nullptr;          // the interpolated offset frame
    int32_t* means = nullptr;            // mean of each offset frame
    bool hasSegments = false;
    int64_t* slopes = nullptr;           // environment per FPA milli-degree, in 1/1024
    int64_t* intercepts = nullptr;
    // The segment found by the last CaliVideo_GetEnv call, where the next search starts.
    int lastSegment = 0;
    NstRefresh refresh;
};

// Also serves CaliVideo_Create for an object that is only partly built. The caller's pointer is
// cleared, so a second call with it returns at once.
void CaliVideo_Free(CaliVideo** cali) {
    if (!cali || !*cali) return;
    CaliVideo* o = *cali;
    Sdk_Free(o->block);
    Sdk_Free(o->fileRecords);
    Sdk_Free(o->comRecords);
    Sdk_Free(o->current);
    Sdk_Free(o->means);
    Sdk_Free(o->slopes);
    Sdk_Free(o->intercepts);
    Sdk_Delete(o);
    *cali = nullptr;
}

// Checks only the header, camera and length. The order of the FPA temperatures, the bad-pixel
// records and the shift limit are tested in CaliVideo_Create, so a file accepted here can still
// fail to load.
int CaliVideo_CheckFile(const char* path, const char* cameraId) {
    if (!path || !cameraId) return THALOX_ERR_ARGUMENT;
    FileCloser file{nullptr};
    CaliFileHeader header;
    int64_t length = 0;
    const int rc = OpenVideoFile(path, &file, &header, &length);
    if (rc != THALOX_OK) return rc;
    const VideoLayout l = ParseHeader(header);
    // The comparison is bounded by the field size because an id that fills all 32 bytes has no
    // terminator.
    if (std::strncmp(l.cameraId, cameraId, sizeof l.cameraId) != 0 || !LayoutUsable(l, length))
        return THALOX_ERR_DATA;
    return THALOX_OK;
}

namespace {

// Loads the ".com" file at path when it belongs to the calibration. False only
// when memory is short.
bool LoadComFile(CaliVideo* o, const char* path) {
    const VideoLayout& l = o->layout;
    return Com_LoadTable(path, l.cameraId, l.width, l.height, &o->comPath, &o->comRecords, &o->comCount,
                         &o->comLoaded);
}

// The FPA-to-environment segments; none when an interval's environment does not
// rise by at least one degree.
void BuildSegments(CaliVideo* o) {
    // Fits a line through each pair of neighbouring points, in milli-degrees. For FPA 25000 to
    // 35000 and environment 20 to 30 degrees, the slope is 10000 * 1024 / 10000 = 1024 and the
    // intercept (20000 * 35000 - 30000 * 25000) / 10000 = -5000, so an FPA of 30000 gives 25000.
    // The FPA temperatures must already be known to rise strictly, or the divisor could be zero.
    const int g = o->envCount;
    for (int i = 0; i + 1 < g; ++i) {
        const int64_t e0 = int64_t(o->envTemps[i]) * 1000, e1 = int64_t(o->envTemps[i + 1]) * 1000;
        const int64_t f0 = o->fpaTemps[i], f1 = o->fpaTemps[i + 1];
        // One flat or falling interval drops the whole mapping: hasSegments stays false even if
        // earlier segments were filled in.
        if (e1 - e0 < 1000) return;
        o->slopes[i] = (e1 - e0) * 1024 / (f1 - f0);
        o->intercepts[i] = (e0 * f1 - e1 * f0) / (f1 - f0);
    }
    o->hasSegments = true;
}

}  // namespace

// Returns null on every failure. The steps depend on each other: records are validated and the
// optional table loaded before the offset frames are compensated, and the means come last.
CaliVideo* CaliVideo_Create(const char* path, const char* comPath) {
    if (!path) return nullptr;
    FileCloser file{nullptr};
    CaliFileHeader header;
    int64_t length = 0;
    if (OpenVideoFile(path, &file, &header, &length) != THALOX_OK) return nullptr;
    const VideoLayout l = ParseHeader(header);
    // The shift limit keeps the 64-bit shift in CaliVideo_Fix defined, and the length limit keeps
    // the allocation below from overflowing when 64 is added.
    if (!LayoutUsable(l, length) || l.pixelShift >= 32 || l.length > SIZE_MAX - 64) return nullptr;

    CaliVideo* o = Sdk_New<CaliVideo>();
    if (!o) return nullptr;
    o->layout = l;
    o->pixels = size_t(l.pixels);
    o->envCount = l.envCount;
    // The 64 spare bytes leave room to move the image start up to the next 64-byte boundary.
    o->block = Sdk_Calloc(size_t(l.length) + 64);
    if (o->block) o->image = reinterpret_cast<uint8_t*>(Sdk_Align64<uint64_t>(reinterpret_cast<uintptr_t>(o->block)));
    const size_t g = size_t(l.envCount);
    o->current = static_cast<int16_t*>(Sdk_Calloc(o->pixels * sizeof(int16_t)));
    o->means = static_cast<int32_t*>(Sdk_Calloc(g * sizeof(int32_t)));
    o->slopes = static_cast<int64_t*>(Sdk_Calloc(g * sizeof(int64_t)));
    o->intercepts = static_cast<int64_t*>(Sdk_Calloc(g * sizeof(int64_t)));
    if (l.badCount > 0) o->fileRecords = static_cast<ComRecord*>(Sdk_Calloc(size_t(l.badCount) * sizeof(ComRecord)));
    // The stream stands behind the header by now, so it is rewound: section positions count from
    // the file start and the image must include the header.
    bool ok = o->image && o->current && o->means && o->slopes && o->intercepts &&
              (l.badCount == 0 || o->fileRecords) && fseeko(file.f, 0, SEEK_SET) == 0 &&
              std::fread(o->image, 1, size_t(l.length), file.f) == size_t(l.length);
    if (ok) {
        o->envTemps = reinterpret_cast<const int16_t*>(o->image + kHeaderBytes);
        o->fpaTemps = reinterpret_cast<const int32_t*>(o->image + l.fpaAt);
        o->offsets = reinterpret_cast<int16_t*>(o->image + l.framesAt);
        o->gains = reinterpret_cast<const PixelGain*>(o->image + l.gainsAt);
        // Equal neighbours are refused too, since the segment slopes divide by the difference.
        for (size_t i = 0; ok && i + 1 < g; ++i) ok = o->fpaTemps[i] < o->fpaTemps[i + 1];
        if (l.badCount > 0) std::memcpy(o->fileRecords, o->image + l.badAt, size_t(l.badCount) * sizeof(ComRecord));
        o->fileRecordCount = l.badCount;
        for (int i = 0; ok && i < l.badCount; ++i) ok = RecordValid(o->fileRecords[i], l.pixels);
    }
    // The table path is optional. A table that does not belong to this calibration is no failure;
    // the file's own records then stay in use.
    if (!ok || (comPath && !LoadComFile(o, comPath))) {
        CaliVideo_Free(&o);
        return nullptr;
    }
    BuildSegments(o);
    // Compensates each offset frame in place before averaging it, so that bad pixels distort
    // neither the mean nor the later interpolation.
    for (size_t k = 0; k < g; ++k) {
        int16_t* frame = o->offsets + k * o->pixels;
        CaliVideo_Com(o, frame);
        // A 32-bit sum would overflow: 1280 x 1024 pixels at 32767 add up to about 43 billion.
        int64_t sum = 0;
        for (size_t p = 0; p < o->pixels; ++p) sum += frame[p];
        o->means[k] = int32_t(sum / int64_t(o->pixels));
    }
    o->refresh = NstRefresh{};
    return o;
}

// Returns milli-degrees. Without segments the result is 0, which a caller cannot tell from a real
// 0 degrees. Temperatures outside the table extend the first or last segment.
int CaliVideo_GetEnv(CaliVideo* o, int fpaTemp) {
    if (!o || !o->hasSegments) return 0;
    const int last = o->envCount - 2;
    // Walks from the previous segment, first down and then up, which is short when the temperature
    // drifts slowly. A temperature on a boundary belongs to the upper segment: with points 10000,
    // 20000 and 30000, a value of 20000 selects segment 1.
    int i = std::clamp(o->lastSegment, 0, last);
    while (i > 0 && fpaTemp < o->fpaTemps[i]) --i;
    while (i < last && fpaTemp >= o->fpaTemps[i + 1]) ++i;
    o->lastSegment = i;
    // A steep slope times an int temperature can exceed 64 bits. The shift rounds towards minus
    // infinity.
    const __int128 scaled = (__int128(fpaTemp) * o->slopes[i]) >> 10;
    return int(ClampToInt(scaled + o->intercepts[i]));
}

// src and dst may be the same buffer, because each pixel is read before the same position is
// written.
int CaliVideo_Nst(CaliVideo* o, int fpaTemp, const int16_t* src, int16_t* dst) {
    if (!o || !src || !dst) return THALOX_ERR_ARGUMENT;
    // The interpolated frame is kept between calls and rebuilt only when the refresh state asks
    // for it, so most of the cost is skipped otherwise.
    if (NstRefresh_Due(&o->refresh, fpaTemp)) {
        NstOffset_Interpolate(o->offsets, o->means, o->fpaTemps, o->envCount, o->pixels, fpaTemp, 0, o->current);
        NstRefresh_Done(&o->refresh, fpaTemp);
    }
    const int16_t* offset = o->current;
    for (size_t p = 0; p < o->pixels; ++p) dst[p] = int16_t(src[p] - offset[p]);
    return THALOX_OK;
}

// Scales in fixed point, then adds the intercept. With shift 13, slope 12288 and intercept -20, a
// pixel of 1000 becomes (12288000 >> 13) - 20 = 1480. A file with the correction disabled leaves
// the frame untouched and still reports success.
int CaliVideo_Fix(const CaliVideo* o, int16_t* frame) {
    if (!o || !frame) return THALOX_ERR_ARGUMENT;
    if (o->layout.fixEnable == 0) return THALOX_OK;
    const unsigned shift = o->layout.pixelShift;
    for (size_t p = 0; p < o->pixels; ++p) {
        const PixelGain g = o->gains[p];
        frame[p] = int16_t(((int64_t(frame[p]) * g.slope) >> shift) + g.intercept);
    }
    return THALOX_OK;
}

// CaliVideo_Create runs this on the offset frames as well, so a frame and the offsets subtracted
// from it are compensated with the same table.
int CaliVideo_Com(const CaliVideo* o, int16_t* frame) {
    if (!o || !frame) return THALOX_ERR_ARGUMENT;
    if (o->comLoaded)
        Com_Apply(o->comRecords, o->comCount, frame, o->pixels);
    else
        Com_Apply(o->fileRecords, o->fileRecordCount, frame, o->pixels);
    return THALOX_OK;
}

// Mixes two sets of codes: the local negative ones for the early steps, then THALOX_OK or whatever
// Com_WriteMergedTable returns.
int Com_ProcessVideo(CaliVideo* o, const char* badPath, const char* comPath) {
    // Codes of the steps, as the table computation names them.
    constexpr int kNoObject = -1, kBadList = -2, kNoMemory = -3;
    if (!o) return kNoObject;
    BadFileStruct* list = nullptr;
    if (!badPath || Com_ReadBadFile(badPath, &list) != THALOX_OK) return kBadList;
    // Frees the list on every way out from here, including the early returns and the exception
    // path.
    struct ListFree {
        BadFileStruct* p;
        ~ListFree() { Sdk_Free(p); }
    } listFree{list};
    const VideoLayout& l = o->layout;
    // The size must match because point coordinates are turned into pixel indexes with the
    // calibration's width.
    if (std::strncmp(list->cameraId, l.cameraId, sizeof l.cameraId) != 0 || list->width != l.width ||
        list->height != l.height)
        return kNoObject;

    std::vector<ComPointStruct> merged;
    try {
        std::vector<uint32_t> known(size_t(o->fileRecordCount));
        for (int i = 0; i < o->fileRecordCount; ++i) known[size_t(i)] = o->fileRecords[i].pixel;
        // The binary search below needs sorted indexes, and the file's records are not required to
        // be in order.
        std::sort(known.begin(), known.end());
        // An empty list still rebuilds the table from the file's own bad pixels.
        bool fresh = list->count <= 0;
        // Stops at the first point the file does not know; one is enough to rebuild. At width 640,
        // point (5, 2) has index 1285.
        for (int32_t i = 0; !fresh && i < list->count; ++i) {
            const uint32_t index = uint32_t(list->points[i].y) * l.width + list->points[i].x;
            fresh = !std::binary_search(known.begin(), known.end(), index);
        }
        if (!fresh) {
            // Nothing new was listed, so no table is written. The records already loaded in the
            // object remain in use.
            if (o->comLoaded && comPath) Com_RemoveLoaded(o->comPath.c_str(), comPath);
            return THALOX_OK;
        }
        // A negative count is raised to zero first, as it would otherwise become an enormous size.
        merged.reserve(size_t(o->fileRecordCount) + size_t(std::max(list->count, 0)));
        for (int i = 0; i < o->fileRecordCount; ++i) {
            const uint32_t index = o->fileRecords[i].pixel;
            // Reverses the index: 1285 at width 640 gives x 5 and y 2. Both fit 16 bits because
            // RecordValid kept the index below width times height.
            merged.push_back(ComPointStruct{uint16_t(index % l.width), uint16_t(index / l.width)});
        }
        // Points the file already has are appended again; duplicates are not removed at this
        // stage.
        for (int32_t i = 0; i < list->count; ++i) merged.push_back(list->points[i]);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    ComHeader header;
    std::memcpy(header.cameraId, l.cameraId, sizeof header.cameraId);
    header.width = l.width;
    header.height = l.height;
    return Com_WriteMergedTable(comPath, header, merged.data(), int64_t(merged.size()));
}
