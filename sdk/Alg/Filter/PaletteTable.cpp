/*
 * Holds one heap copy of the built-in palettes for the process; readers get the table itself, so
 * its pointer ends with the free.
 */
#include "Alg/Filter/PaletteTable.h"

namespace {

PaletteData* g_palettes = nullptr;
int g_paletteCount = 0;

}  // namespace

int PaletteTable_Build() {
    g_palettes = Thalox_AllocPaletteData(&g_paletteCount);
    return g_palettes ? 0 : THALOX_ERR_GENERIC;
}

void PaletteTable_Free() {
    Thalox_FreePaletteData(&g_palettes);
    g_paletteCount = 0;
}

const PaletteData* PaletteTable_Get(int* count) {
    if (count) *count = g_paletteCount;
    return g_palettes;
}
