// Records of the calibration files: ".cali" (and the video calibration file,
// which shares its header), ".c2m", ".gaowen", ".com" and rt. All little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ThaloxSDK.h"

#pragma pack(push, 1)
// The 128-byte header of a ".cali" file and of a video calibration file.
struct CaliFileHeader {
    char cameraId[32];  // zero-padded text
    uint8_t reserved0[4];
    uint16_t width;
    uint16_t height;
    uint8_t envCount;    // G, environment points
    uint8_t breakCount;  // S, breakpoints per mapping (".cali")
    uint16_t scale;      // ".cali": degrees = value / scale + offset
    int16_t zeroRaw;     // ".cali": offset = -(zeroRaw / scale)
    uint16_t badCount;   // bad-pixel records
    uint8_t pixelShift;  // right shift of the per-pixel slopes
    uint8_t lutCount;    // ".cali": E, points of the global table
    uint8_t lutShift;    // ".cali": right shift of the global table's slopes
    uint8_t reserved1[5];
    uint8_t fixEnable;   // video: non-zero applies the per-pixel gain and offset
    uint8_t reserved2[71];
};

// An interval of the ".c2m" and ".gaowen" tables: v maps to (v x slope >> shift) + intercept.
struct CaliFileSegment {
    int32_t slope;
    int32_t intercept;
};

// The 128-byte header of a ".c2m" file; tableCount tables of C2m_TableBytes(pointCount) follow.
// A table is pointCount int32 input points, then pointCount - 1 CaliFileSegments.
struct C2mFileHeader {
    char cameraId[32];
    uint32_t tableCount;  // B
    uint32_t pointCount;  // N, 2..32
    uint32_t shift;
    uint8_t reserved[84];
};

// A ".gaowen" range table: the normal range's or one high range's.
struct GaoWenRangeTable {
    int32_t fpa;  // high range: FPA temperature, milli-degrees
    uint8_t reserved0[12];
    int32_t points[32];  // the first n used, non-decreasing
    CaliFileSegment segments[31];
    uint8_t reserved1[8];
};

// A whole ".gaowen" file.
struct GaoWenFile {
    uint8_t reserved0[4];
    char cameraId[32];
    uint32_t shift;
    int32_t checkA;  // checked (checkA > checkB, checkC > 0), not otherwise read
    int32_t checkB;
    int32_t checkC;
    uint32_t pointCount;     // normal range, 2..32
    uint32_t envCount;       // high-range tables, 2..8
    uint32_t envPointCount;  // points of each high-range table, 2..32
    uint8_t reserved1[64];
    GaoWenRangeTable normal;
    GaoWenRangeTable high[8];
};

// The 128-byte header of a ".com" file; count ComRecords follow.
struct ComFileHeader {
    char cameraId[32];
    uint8_t reserved0[4];
    uint16_t width;
    uint16_t height;
    uint16_t count;
    uint8_t reserved1[86];
};

// The 128-byte header of an rt file; count RtFileEntry records follow.
struct RtFileHeader {
    uint8_t reserved0[32];
    int32_t count;
    int32_t a;  // constant A, thousandths
    int32_t b;  // constant B, thousandths
    uint8_t reserved1[84];
};

struct RtFileEntry {
    int32_t out;  // strictly falling
    int32_t in;   // strictly rising
};
#pragma pack(pop)

THALOX_CHECK_SIZE(CaliFileHeader, 128);
THALOX_CHECK_OFFSET(CaliFileHeader, cameraId, 0);
THALOX_CHECK_OFFSET(CaliFileHeader, width, 36);
THALOX_CHECK_OFFSET(CaliFileHeader, height, 38);
THALOX_CHECK_OFFSET(CaliFileHeader, envCount, 40);
THALOX_CHECK_OFFSET(CaliFileHeader, breakCount, 41);
THALOX_CHECK_OFFSET(CaliFileHeader, scale, 42);
THALOX_CHECK_OFFSET(CaliFileHeader, zeroRaw, 44);
THALOX_CHECK_OFFSET(CaliFileHeader, badCount, 46);
THALOX_CHECK_OFFSET(CaliFileHeader, pixelShift, 48);
THALOX_CHECK_OFFSET(CaliFileHeader, lutCount, 49);
THALOX_CHECK_OFFSET(CaliFileHeader, lutShift, 50);
THALOX_CHECK_OFFSET(CaliFileHeader, fixEnable, 56);

THALOX_CHECK_SIZE(CaliFileSegment, 8);
THALOX_CHECK_OFFSET(CaliFileSegment, intercept, 4);

THALOX_CHECK_SIZE(C2mFileHeader, 128);
THALOX_CHECK_OFFSET(C2mFileHeader, tableCount, 32);
THALOX_CHECK_OFFSET(C2mFileHeader, pointCount, 36);
THALOX_CHECK_OFFSET(C2mFileHeader, shift, 40);

THALOX_CHECK_SIZE(GaoWenRangeTable, 400);
THALOX_CHECK_OFFSET(GaoWenRangeTable, fpa, 0);
THALOX_CHECK_OFFSET(GaoWenRangeTable, points, 16);
THALOX_CHECK_OFFSET(GaoWenRangeTable, segments, 144);
THALOX_CHECK_SIZE(GaoWenFile, 3728);
THALOX_CHECK_OFFSET(GaoWenFile, cameraId, 4);
THALOX_CHECK_OFFSET(GaoWenFile, shift, 36);
THALOX_CHECK_OFFSET(GaoWenFile, checkA, 40);
THALOX_CHECK_OFFSET(GaoWenFile, checkB, 44);
THALOX_CHECK_OFFSET(GaoWenFile, checkC, 48);
THALOX_CHECK_OFFSET(GaoWenFile, pointCount, 52);
THALOX_CHECK_OFFSET(GaoWenFile, envCount, 56);
THALOX_CHECK_OFFSET(GaoWenFile, envPointCount, 60);
THALOX_CHECK_OFFSET(GaoWenFile, normal, 128);
THALOX_CHECK_OFFSET(GaoWenFile, high, 528);

THALOX_CHECK_SIZE(ComFileHeader, 128);
THALOX_CHECK_OFFSET(ComFileHeader, width, 36);
THALOX_CHECK_OFFSET(ComFileHeader, height, 38);
THALOX_CHECK_OFFSET(ComFileHeader, count, 40);

THALOX_CHECK_SIZE(RtFileHeader, 128);
THALOX_CHECK_OFFSET(RtFileHeader, count, 32);
THALOX_CHECK_OFFSET(RtFileHeader, a, 36);
THALOX_CHECK_OFFSET(RtFileHeader, b, 40);
THALOX_CHECK_SIZE(RtFileEntry, 8);
THALOX_CHECK_OFFSET(RtFileEntry, in, 4);

// Bytes of one ".c2m" table of n points.
constexpr size_t C2m_TableBytes(size_t n) { return (3 * n - 2) * 4; }
