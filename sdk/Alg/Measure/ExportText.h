// Internal side of the text export.
#pragma once

#include "ThaloxSDK.h"

// Frees the export's text buffer and sets its capacity to 0 (SDK shutdown).
void ExportText_Release();
// How often the conversion table has been built (for tests).
unsigned ExportText_TableBuilds();
