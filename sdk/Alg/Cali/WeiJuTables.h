// The tables of a two-lens (WeiJu) record on the raw temperature scale and their
// composite for a housing temperature. The WeiJu object wraps these with its
// calibration object.
#pragma once

#include <cstdint>

#include "Alg/Cali/CaliTables.h"

struct WeiJuTables {
    WeiJuFileStruct record;  // the last record read, mode as settled
    int shell[4];            // housing temperatures of the lens-1 tables, milli-degrees
    int mode;                // 1 no correction, 2 lens 1, 3 lens 2
    int len1Ok, len2Ok;
    int16_t len1[4][kCaliTableSize];
    int16_t len2[kCaliTableSize];
    int16_t custom1[kCaliTableSize];  // identity until a custom record is loaded
    int16_t custom2[kCaliTableSize];
};

// Zero state: mode 1 and identity custom tables.
void WeiJuTables_Reset(WeiJuTables* w);
// Reads a WeiJuFileStruct and builds the lens tables on the raw scale
// scale x T - offset x scale; the read's code, THALOX_ERR_DATA, or 0. Every
// failure leaves mode 1.
int WeiJuTables_Load(WeiJuTables* w, const char* path, int scale, int offset);
// composite (pointer at the entry of raw 0) for housing temperature h (milli-degrees).
void WeiJuTables_Composite(const WeiJuTables* w, int h, int16_t* composite);
