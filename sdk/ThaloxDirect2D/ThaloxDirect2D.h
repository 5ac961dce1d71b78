// Window views: software drawing of live previews into host-owned targets,
// and the PNG writer of RTSP snapshots.
//
// Every draw and the palette-bar update take the drawing lock. Views are
// created and released on the host's thread while their preview's threads do
// not run; the update functions run on the preview's threads.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

struct TextFace;

// 0, or -1 after releasing what it made. Called by Thalox_InitSDK.
int Direct2D_Init();
// Releases the shared objects and clears the flags; safe to call twice.
void Direct2D_Free();
// True while the shared objects exist.
bool Direct2D_IsSetUp();

// Test seam: the set-up step with this number (1-based) fails; 0 turns it off.
void Direct2D_SetInitFailure(int step);

// The layout entry for a frame size, or null.
const D2DLayout* Direct2D_FindLayout(unsigned width, unsigned height);

// A target record that passes the magic and version check, or null.
const ThaloxViewTarget* Direct2D_Target(void* window);

// ----- Temperature view -----

struct TempView;

// Makes the view of a temperature preview of width x height samples; without
// param->window the view draws nothing and the output size is 0 x 0. Writes
// the output size into param->outWidth/outHeight. 0; -2 no layout for the
// frame size; -14 views not set up; -8 a window that is not a target record;
// -5 memory. *out is set only on success.
int Direct2D_TempCreate(PreviewParam* param, unsigned width, unsigned height, TempView** out);
// Erases the window (when there is one) and frees the view; null is ignored.
void Direct2D_TempRelease(TempView* view);
// Draws one frame (bgra of the frame size, result a FrameResult) and presents it.
void Direct2D_TempUpdate(TempView* view, const FrameRecord* frame);
// Shows palette `index` in the bar: 1 when copied, 0 when the bar already
// showed it, -8 for an index outside the palette table or a view without a layout.
int Direct2D_TempSetPalette(TempView* view, int index);
// The back buffer (surface size, stride width x 4) for tests; null without a window.
const uint8_t* Direct2D_TempPixels(const TempView* view, unsigned* width, unsigned* height);

// ----- Video view (H.264, mix and RTSP previews) -----

struct VideoView;

// Makes the view of a width x height picture; output size = picture size.
// With param->window the back buffer is made too. Null on any failure.
VideoView* Direct2D_VideoCreate(PreviewParam* param, unsigned width, unsigned height);
// Erases the window (when there is one) and frees the view; null is ignored.
void Direct2D_VideoRelease(VideoView* view);
// Draws one decoded picture (frame->bgra, the picture size) and presents it.
void Direct2D_VideoUpdate(VideoView* view, const FrameRecord* frame);
// The same drawing for the RTSP delivery thread (its own log line).
void Direct2D_RtspDraw(VideoView* view, const FrameRecord* frame);
const uint8_t* Direct2D_VideoPixels(const VideoView* view, unsigned* width, unsigned* height);

// ----- PNG -----

// Encodes width x height BGRA pixels as PNG into work (workSize bytes) and
// writes the file in one piece; 0, or -1 when any step fails.
int Direct2D_SavePng(const uint8_t* bgra, unsigned width, unsigned height, uint8_t* work, unsigned workSize,
                     const char* path);
