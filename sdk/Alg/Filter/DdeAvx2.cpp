// The detail filter's streaming pass built for AVX2.
#include "Alg/Filter/DdeRows.h"

void Dde_RunAvx2(const DdeObject* dde, const int16_t* temps, int32_t c0, int32_t minimum, int32_t maximum,
                 const DdeColour* colour) {
    dderows::RunRows(dde, temps, c0, minimum, maximum, colour, Str_DetailColourAvx2);
}
