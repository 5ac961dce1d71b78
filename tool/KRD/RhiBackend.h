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
// Uploads the frame and prepares its pipelines; before beginPass.
void flushRhiFrame(VectorContext* ctx);
// Records the frame's draws into the current pass and empties the frame.
void renderRhiFrame(VectorContext* ctx);

// How many GPU objects (buffers, textures, samplers, bindings, pipelines) the
// back end of `ctx` has created so far.
int rhiBackendCreatedObjects(const VectorContext* ctx);

// Test hook: the next `budget` array allocations of every back end succeed,
// later ones fail; -1 (the default) means no limit.
void setRhiBackendAllocBudget(long budget);

}  // namespace krd
