#pragma once
// The tool's view of one received temperature frame: the three buffers of a
// slot of the SDK's frame ring. Copies nothing; the canvas copies on arrival.

#include "ThaloxSDK.h"

struct TempData {
    FrameHead* head = nullptr;
    int16_t* temps = nullptr;
    uint8_t* image = nullptr;
};
