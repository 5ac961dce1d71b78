// The calibration object: the ".cali" file image, the blended per-pixel mapping
// and the table chain. Shared by the executors, the offset frames, the C2m
// loader and the range objects that wrap a calibration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Alg/Cali/CaliFileFormat.h"
#include "Alg/Cali/CaliTables.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"
#include "shared/Log.h"

constexpr int kCaliHeaderBytes = sizeof(CaliFileHeader);
constexpr int kCaliUnknownFpa = 100000;  // an initial FPA temperature at or above this is unknown

// The header fields and section positions of a ".cali" image.
struct CaliLayout {
    char cameraId[33];  // zero-terminated copy
    int width, height;
    int64_t pixels;
    int envCount, breakCount;  // G, S
    int scale, zeroRaw, offset;  // offset = -(zeroRaw / scale) degrees
    int badCount, pixelShift, lutCount, lutShift;
    // Byte positions in the image.
    int64_t envAt, fpaAt, breakAt, segAt, badAt, lutAt, lutSegAt, required;
};

// Reads the layout from a header and checks it (sizes in 64 bits):
// THALOX_OK or THALOX_ERR_FILE_FORMAT.
int CaliLayout_Parse(const CaliFileHeader& header, CaliLayout* out);

// Identity texts compared from their sixth character on (at most 32 characters);
// an id shorter than five characters has an empty tail.
bool Cali_IdTailEqual(const char* a, const char* b);

// One interval of a blended mapping: r maps to (r x slope >> pixelShift) + intercept.
struct CaliSeg {
    uint16_t slope;
    int16_t intercept;
};

struct Cali {
    uint8_t* image;  // the file image (or its cropped copy)
    int64_t imageSize;
    CaliLayout lay;
    const int32_t* fpa;   // FPA temperature of each environment point (or housing with useShell)
    const int32_t* shell; // housing temperature of each environment point
    ComRecord* ownBad;    // the file's bad-pixel records (copied for alignment)
    int ownBadCount;

    // Mapping sets: per pixel K = 2S - 3 intervals and the K - 1 merged breakpoints
    // between them (the top interval runs to 32,767). Row by row, each row holds
    // its planes one after another, a plane being the row's width of values.
    int planes;  // K
    int16_t* brk[2];     // K - 1 planes per row
    uint16_t* slope[2];  // K planes per row
    int16_t* icpt[2];    // K planes per row
    uint8_t* rowRising[2];  // per row: 1 when every pixel's breakpoints rise (never fall)
    int active;  // the set Cali_Execute reads

    int lastFpa, lastShell;
    int blendInterval, blendWeight;
    int steps, stepPixels, stepsDone;
    bool blending;
    bool rebuild;

    // The six tables; each pointer is at the entry of raw 0.
    int16_t* fileTable;
    int16_t* windowTable;
    int16_t* fixTable;
    int16_t* distTable;
    int16_t* customTable;
    int16_t* composite;
    void* tableBlock;

    ComRecord* com;  // the loaded or computed compensation table (null when empty)
    int comCount;
    bool hasCom;     // a table replaces the file's own records, even an empty one
    SdkString comPath;  // the ".com" file it came from ("" when computed)

    Nst* nst;
    FixTrans* trans;
    FixDist* dist;

    double windowTrans;
    int windowOffset;  // milli-degrees
    int distance;      // metres
    bool distChanged;
    CustFileStruct cust;
    int custPoints;
};

// Breakpoint plane s of environment g, and its segments.
inline const int16_t* Cali_Breaks(const Cali* c, int g, int s) {
    return reinterpret_cast<const int16_t*>(c->image + c->lay.breakAt) + (int64_t(g) * c->lay.breakCount + s) * c->lay.pixels;
}
inline const CaliSeg* Cali_Segs(const Cali* c, int g, int s) {
    return reinterpret_cast<const CaliSeg*>(c->image + c->lay.segAt) +
           (int64_t(g) * (c->lay.breakCount - 1) + s) * c->lay.pixels;
}

// Position of plane m of pixel px in a mapping set of n planes per row.
inline int64_t Cali_MapAt(const Cali* c, int64_t px, int m, int n) {
    const int64_t w = c->lay.width;
    return (px / w * n + m) * w + px % w;
}

// One row of Cali_Execute for rows whose breakpoints rise: r is replaced by
// table[(r x slope >> shift) + intercept] of its interval. Planes are w apart.
typedef void (*CaliRowFn)(int16_t* r, int w, const int16_t* brk, const uint16_t* slope, const int16_t* icpt,
                          int top, int shift, const int16_t* table);
void Cali_MapRowSse2(int16_t* r, int w, const int16_t* brk, const uint16_t* slope, const int16_t* icpt, int top,
                     int shift, const int16_t* table);
void Cali_MapRowAvx2(int16_t* r, int w, const int16_t* brk, const uint16_t* slope, const int16_t* icpt, int top,
                     int shift, const int16_t* table);

// Interval i and weight (in 1/1024, not clamped) of temperature t among n rising points.
void Cali_Interval(const int32_t* points, int n, int t, int* interval, int* weight);

// Blends pixels [from, to) of the mapping for interval i and weight w into set.
void Cali_Blend(Cali* c, int set, int i, int w, int64_t from, int64_t to);
// Blends every pixel into the first set, makes it active, records the temperatures.
void Cali_Rebuild(Cali* c, int fpaTemp, int shellTemp);
// Window table for housing temperature h and the distance table when it changed.
void Cali_UpdateTables(Cali* c, int h);
// The table chain for housing temperature h: the two above, then the composite.
void Cali_RebuildChain(Cali* c, int h);

// Cali_InitEnv's steps with the composite built by chain(c, h, user); the log line
// names source and function.
typedef void (*CaliChainFn)(Cali* c, int h, void* user);
int Cali_Follow(Cali* c, int fpaTemp, int shellTemp, const char* source, const char* function, CaliChainFn chain,
                void* user);

// The compensation table Cali_Com applies.
inline const ComRecord* Cali_ComTable(const Cali* c, int* count) {
    if (c->hasCom) {
        *count = c->comCount;
        return c->com;
    }
    *count = c->ownBadCount;
    return c->ownBad;
}

// Sets the offset frames' refresh flag (null is ignored).
void Nst_RequestRefresh(Nst* nst);
// The offset frames of an open ".cali" file whose image the calibration was
// made from (Cali_Create's file, length already checked); null when refused.
Nst* Nst_CreateFromFile(Cali* cali, FILE* file);

// Builds a custom table from rec on the calibration's scale (identity when invalid).
void Cali_BuildCustom(const Cali* c, const CustFileStruct* rec, int16_t* table, int* points);

// The debug log line with an explicit function name (the wrappers log under their own).
#define CALI_LOG(source, function, format, ...)                                                         \
    Log_Print(Log_Default(), LOG_DEBUG, "%s,%d,%s:\n" format "\n\n", source, __LINE__, function, \
              ##__VA_ARGS__)
