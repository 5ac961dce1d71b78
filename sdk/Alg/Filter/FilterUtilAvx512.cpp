// The running window sums built for AVX-512.
#include "Alg/Filter/FilterUtil.h"

namespace filt {

void RowSumsAvx512(const int32_t* pad, int w, int r, int32_t* part, int32_t* out) { WindowSums(pad, w, r, part, out); }
void RowSumsAvx512(const double* pad, int w, int r, double* part, double* out) { WindowSums(pad, w, r, part, out); }

}  // namespace filt
