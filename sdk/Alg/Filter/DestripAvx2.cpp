// Destriping built for AVX2.
#include "Alg/Filter/DestripRows.h"

void Destrip_RunAvx2(IRDestripObject* o, int16_t* frame, bool renew) { Run(o, frame, renew, SimdLevel::Avx2); }
