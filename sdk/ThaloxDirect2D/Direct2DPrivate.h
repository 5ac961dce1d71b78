// What the view units share inside ThaloxDirect2D.
#pragma once

#include <mutex>

#include "ThaloxDirect2D/ThaloxDirect2D.h"

D2DStatic& Direct2D_Static();
std::mutex& Direct2D_Lock();
const TextFace* Direct2D_TextFormat();

// Grey of the cleared surface.
extern const uint8_t kDirect2DGrey[4];

// Hands the back buffer to the target; a refusal is logged under `function`
// with the unit's source path and the drawing function's name, and drawing
// goes on. Called under the drawing lock.
void Direct2D_Present(const ThaloxViewTarget* target, const uint8_t* pixels, unsigned width, unsigned height,
                      const char* source, int line, const char* function);
// Calls the target's erase callback when it has one.
void Direct2D_Erase(const ThaloxViewTarget* target);
