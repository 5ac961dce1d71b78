// What a real camera of the simulated model would report: settings records with
// values inside their option lists, calibration tables, GB28181 registration and
// the files the configuration page downloads. The demo cameras serve these; the
// protocol tests keep the recognisable pattern bytes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Camera.h"

namespace camsim {

// Overwrites every settings record except the basic one (request 7).
void FillPlausibleRecords(const CameraConfig& config, std::map<uint16_t, std::vector<uint8_t>>* records);

// Memory blocks 2 (GB28181), 3 and 4 (custom tables), 5 (WeiJu) and 7 (FixDist);
// empty for other blocks.
std::vector<uint8_t> PlausibleMemoryBlock(int32_t block, const CameraConfig& config);

// Download file kinds 3 (log), 6 (".bad" of the camera's own bad pixels) and 11
// (".gaowen"); empty for other kinds.
std::vector<uint8_t> PlausibleFile(int32_t kind, const CameraConfig& config);

// The bad pixels the simulated detector has, as (x, y).
std::vector<std::pair<uint16_t, uint16_t>> SimulatedBadPixels(const CameraConfig& config);

}  // namespace camsim
