// Correction tables on the 16-bit raw temperature scale, built from the user
// calibration records. A table has 65,536 int16 entries indexed by the signed raw
// value; the pointers given here point at the entry of raw 0.
#pragma once

#include <cstdint>

#include "Alg/Cali/CaliFileFormat.h"
#include "ThaloxSDK.h"

constexpr int kCaliTableSize = 65536;
constexpr int kCaliTableZero = 32768;  // index of raw 0 in a table's memory

// Raw value of temperature t (degrees) on the scale whose values read
// value / scale + offset degrees: trunc(scale x t - offset x scale) in single
// precision. THALOX_ERR_DATA for a non-finite result or one outside int32.
int CaliRaw(float t, int scale, int offset, int* raw);

// Fills table with the identity.
void CaliTable_Identity(int16_t* table);

// Custom-point table from a CustFileStruct; ext is the extension of the end
// points in raw units. 0 with *pointCount = itemCount + 4; -1 count not 1..16,
// -2 measured values not rising, -3 a slope not positive, THALOX_ERR_DATA a
// temperature with no raw value. On failure the table is unchanged.
int CustTable_Build(const CustFileStruct* rec, int scale, int offset, int ext, int16_t* table,
                    int* pointCount);

// Distance or lens table from points (y[j] -> x[j]), j < n, n >= 2, y rising;
// equal neighbours leave an empty segment, except at the ends the table extends
// (THALOX_ERR_DATA then, for falling y, and when y leaves the raw range; the
// table may then be partly written).
int CaliTable_FromPoints(const int* x, const int* y, int n, int16_t* table);

// Table of a ".c2m" or ".gaowen" range: value v in interval j (points[j] <= v <
// points[j + 1], the first interval below points[1], the last from points[n - 2]
// up) maps to (v x slope_j >> shift) + intercept_j, clamped to 16 bits. n >= 2
// points, non-decreasing, and n - 1 segments.
void CaliTable_FromSegments(const int32_t* points, const CaliFileSegment* segments, int n, uint32_t shift,
                            int16_t* table);

// Reads a CustFileStruct from a file into copy through a temporary record: on a
// failed or short read copy stays as it was. Returns the read's code.
int CustRecord_Read(const char* path, CustFileStruct* copy);
