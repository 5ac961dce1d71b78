// What the temperature input asks of the window views and of the per-frame
// filters (destriping, denoising, transforms), each behind one small function.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

struct PreviewSlot;

// The temperature view for frames of width x height: 0 with *view set and the
// drawing surface's size written into the slot's param (0 x 0 without a
// window), or -14.
int TempHook_CreateView(PreviewSlot* slot, unsigned width, unsigned height, void** view);
// Draws a delivered frame into the view (nothing without a window).
void TempHook_DrawView(void* view, FrameRecord* record);
// Shows palette `index` in the view's palette bar.
void TempHook_ViewPalette(void* view, int index);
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
