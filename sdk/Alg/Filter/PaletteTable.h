// The SDK's palette table: built once at start-up, read by the previews, the
// playback objects and the window views.
#pragma once

#include "ThaloxSDK.h"

// Builds the table: 0, or THALOX_ERR_GENERIC when it cannot.
int PaletteTable_Build();
// Frees the table (nothing when there is none).
void PaletteTable_Free();
// The table and its length in *count; null (and 0) when none is built.
const PaletteData* PaletteTable_Get(int* count);
