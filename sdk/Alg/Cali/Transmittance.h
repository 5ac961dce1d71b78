// The atmospheric transmittance, used by the calibration object.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

// The lowest atmospheric transmittance handed out (it divides the radiance).
constexpr float kAtmTransMin = 0.01f;

// Transmittance of the air from the weather fields of fix, 1.0 when the visibility
// or the distance is 0, else within [kAtmTransMin, 1].
float FixInfo_AtmTrans(const FixInfoStruct* fix);

// Radiance at t degrees from the point table, extrapolated linearly beyond its ends.
double FixTrans_Radiance(double t);

// Entries of the object's tables (arguments clamped into the tables' ranges).
int32_t FixTrans_TableRadiance(const FixTrans* obj, int milli);
int32_t FixTrans_TableTemp(const FixTrans* obj, int radiance);
int32_t FixTrans_RawToTemp(const FixTrans* obj, int16_t raw);
int16_t FixTrans_TempToRaw(const FixTrans* obj, int milli);
