// Offset frames interpolated for an FPA temperature from one raw offset frame
// per environment point (Lagrange interpolation over the two to four nearest
// points), and the rule that says when the interpolated frame is refreshed.
#pragma once

#include <cstddef>
#include <cstdint>

// When the interpolated frame is due for a refresh.
struct NstRefresh {
    bool pending = true;     // refresh at the next call (set at creation and on request)
    uint16_t calls = 0;      // counts calls, wrapping
    uint16_t lastCalls = 0;  // calls at the last refresh
    int lastFpa = 0;         // FPA temperature of the last refresh
};

// Counts one call; true when the frame must be refreshed for fpaTemp: a refresh
// is pending, or more than 30 calls passed since the last one and the FPA
// temperature moved by more than 100 milli-degrees.
bool NstRefresh_Due(NstRefresh* state, int fpaTemp);
// Records a refresh done for fpaTemp.
void NstRefresh_Done(NstRefresh* state, int fpaTemp);

// Interpolates the offset frame for FPA temperature a into out (pixels values):
// count >= 2 frames of pixels values one after the other, their means and
// their FPA temperatures (strictly rising, milli-degrees). base is added to
// every offset.
void NstOffset_Interpolate(const int16_t* frames, const int32_t* means, const int32_t* fpa, int count,
                           size_t pixels, int a, int base, int16_t* out);
