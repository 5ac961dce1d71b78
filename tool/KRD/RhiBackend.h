#pragma once
// The vector core's GPU back end on Qt's RHI. Everything here runs on the
// Qt Quick render thread (or the one thread that owns the QRhi in tests).

#include "RhiCompat.h"
#include "VectorContext.h"

namespace krd {

enum RhiBackendFlags {
    EdgeAntiAlias = 1 << 0,
    StencilStrokes = 1 << 1,
};

// Creates a vector context drawing through `rhi`; null on failure.
VectorContext* createRhiContext(QRhi* rhi, int flags);
void deleteRhiContext(VectorContext* ctx);

// Starts a frame over `rt` with view origin (x, y). A ratio of 0 takes the
// render target's own.
void beginRhiFrame(VectorContext* ctx, QRhiCommandBuffer* cb, QRhiRenderTarget* rt, float x, float y, float dpr);
// Starts a frame of width x height logical pixels drawn into a part of `rt`,
// placed by placeRhiFrame before it is rendered.
void beginRhiFramePlaced(VectorContext* ctx, QRhiCommandBuffer* cb, QRhiRenderTarget* rt, float width, float height,
                         float dpr);
// Where the placed frame goes: a rectangle of the target in pixels, origin
// bottom left; its draws are clipped to it. Inside the pass, before renderRhiFrame.
void placeRhiFrame(VectorContext* ctx, int x, int y, int w, int h);
// Uploads the frame and prepares its pipelines; before beginPass.
void flushRhiFrame(VectorContext* ctx);
// Records the frame's draws into the current pass and empties the frame.
void renderRhiFrame(VectorContext* ctx);

// How many GPU objects (buffers, textures, samplers, bindings, pipelines) the
// back end of `ctx` has created so far.
int rhiBackendCreatedObjects(const VectorContext* ctx);

}  // namespace krd
