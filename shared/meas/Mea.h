// Region measuring: maximum, average and minimum temperature of one
// measurement object over one temperature frame. Compiled into both the SDK and
// the tool; holds no state, takes no lock and allocates nothing.
#pragma once

#include "ThaloxSDK.h"

// Measures `object` (null or type 0: the whole frame) over the width x height
// samples `temps` described by `head` (which must be at least 1 x 1). Returns 0
// with `result` written, or THALOX_ERR_ARGUMENT when the object is refused (its
// type, its point count, a point outside the frame, or an empty rectangle,
// square, ellipse or circle); `result` is then left as it was. A sample v
// reads v / scale + offset degrees; with a scale of 0 the raw values are
// reported unconverted.
int Mea_CalcResult(const MeaObject* object, const FrameHead* head, const int16_t* temps, MeaResult* result);

// The run of row y (y0 <= y <= y1) that lies in the ellipse inscribed in the
// box x0..x1, y0..y1 (x0 <= x1, y0 <= y1, coordinates 0..65535): false when
// the row has no such pixel. Used by Mea_CalcResult; exposed for its tests.
bool Mea_EllipseRowSpan(int x0, int y0, int x1, int y1, int y, int* left, int* right);
