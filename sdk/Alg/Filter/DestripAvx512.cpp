// Destriping built for AVX-512.
#include "Alg/Filter/DestripRows.h"

void Destrip_RunAvx512(IRDestripObject* o, int16_t* frame, bool renew) { Run(o, frame, renew, SimdLevel::Avx512); }
