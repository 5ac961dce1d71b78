// What the temperature input asks of the window views and of the per-frame
// filters (destriping, denoising, transforms), each behind one small function.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

struct PreviewSlot;

// The temperature view of the slot's window: 0 with *view set and the drawing
// surface's size, or -14. Without a window: 0, no view, 0 x 0.
int TempHook_CreateView(PreviewSlot* slot, void** view, uint16_t* outWidth, uint16_t* outHeight);
// Draws a delivered frame into the view (no-op without one).
void TempHook_DrawView(void* view, FrameRecord* record);
// Shows a palette in the view's palette bar.
void TempHook_ViewPalette(void* view, const PaletteData* palette);
// Erases the window when one was given and frees the view.
void TempHook_FreeView(PreviewSlot* slot, void** view);

// Filter objects made from the slot's destripe/denoise records (type non-zero);
// null when there is none or it cannot be had. Logs what it enables.
void* TempHook_CreateDestrip(PreviewSlot* slot);
void* TempHook_CreateDenoise(PreviewSlot* slot);
void TempHook_FreeDestrip(void** destrip);
void TempHook_FreeDenoise(void** denoise);
// In place on a received frame of type 2.
void TempHook_Destrip(void* destrip, FrameRecord* record);
void TempHook_Denoise(void* denoise, FrameRecord* record);
// Turns the frame (head size swapped for quarter turns); transform 1..5.
void TempHook_Transform(FrameRecord* record, int transform);
