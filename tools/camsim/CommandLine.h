// The simulator executable's options, parsed strictly: a value out of range or
// with anything but digits is refused with a message, never taken in part.
#pragma once

#include <string>

#include "Camera.h"
#include "CommandPort.h"
#include "TempStream.h"

namespace camsim {

// Largest width or height the simulator serves.
constexpr unsigned kMaxCommandLineSide = 8192;

extern const char* const kCommandLineUsage;

// Fills config and options from argv[1..argc-1]; false with *error set on the
// first option it refuses.
bool ParseCommandLine(int argc, const char* const* argv, CameraConfig* config, CommandPortOptions* options,
                      std::string* error);
// The same with the temperature stream's options (port, content, packing, listener drops).
bool ParseCommandLine(int argc, const char* const* argv, CameraConfig* config, CommandPortOptions* options,
                      TempStreamConfig* stream, std::string* error);

}  // namespace camsim
