// Facts about the running process.
#pragma once

namespace plat {

// Writes the executable's full path, zero-terminated, into buffer.
// Returns its length, or -1 when it cannot be read or does not fit.
int ExecutablePath(char* buffer, int capacity);

// Seconds since the process started (the kernel's start time, in clock ticks
// after boot), or -1 when it cannot be read.
double SecondsSinceProcessStart();

}  // namespace plat
