// Internal access to the built-in palette set.
#pragma once

#include "ThaloxSDK.h"

// The 12 built-in palettes as stored (alpha bytes 0); lives for the process.
const PaletteData* Palette_BuiltIn();
