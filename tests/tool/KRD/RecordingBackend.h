/*
 * Implements the render callbacks of the vector core without a GPU, so that tests can read back
 * what the core asked for. A test makes a RecordingBackend, passes the result of params() to the
 * core, draws, and then inspects the public fields. Each callback finds its object through the
 * user pointer and either appends a deep copy to the call list, edits the texture map or raises a
 * counter. The fail and record switches are read at call time, so a test may change them between
 * calls.
 */
#pragma once
// A back end for the vector core that records every call with its vertices,
// paints and scissors, and keeps textures as byte arrays. Test equipment.

#include <cstring>
#include <map>
#include <vector>

#include "KRD/VectorContext.h"

namespace krdtest {

struct RecordedPath {
    std::vector<krd::FlatVertex> fill;
    std::vector<krd::FlatVertex> stroke;
    int count = 0;
    int closed = 0;
    int convex = 0;
    int winding = 0;
    int nbevel = 0;
};

// One draw call, held by value so that it stays readable after the core reuses its buffers. The
// kind decides which fields carry data: bounds is set for fills, strokeWidth for strokes, paths
// for both, and verts for triangles; the rest keep their defaults.
struct RecordedCall {
    enum Kind { Fill, Stroke, Triangles } kind = Fill;
    krd::VectorPaint paint{};
    krd::CompositeOperation op{};
    krd::VectorScissor scissor{};
    float fringe = 0;
    float strokeWidth = 0;
    float bounds[4] = {0, 0, 0, 0};
    std::vector<RecordedPath> paths;
    std::vector<krd::FlatVertex> verts;  // triangles
};

struct RecordedTexture {
    int type = 0;
    int width = 0;
    int height = 0;
    int flags = 0;
    std::vector<unsigned char> data;
};

struct RecordingBackend {
    std::vector<RecordedCall> calls;
    std::map<int, RecordedTexture> textures;
    std::vector<int> deleted;
    // Starts at 1 because createTexture returns 0 for failure, so 0 must not be handed out as an
    // id.
    int nextId = 1;
    int created = 0;
    int destroyed = 0;
    int flushes = 0;
    int updates = 0;
    // Order: x, y, width, height, device pixel ratio. Holds the latest viewport call.
    float viewport[5] = {0, 0, 0, 0, 0};
    bool failCreate = false;
    int failTextureAfter = -1;  // texture creations left before they fail; -1 = never
    bool record = true;         // benchmarks turn recording of vertices off

    static RecordingBackend* self(void* u) { return static_cast<RecordingBackend*>(u); }

    // Copies the vertices out of the core's arrays. With rec off it returns an empty list before
    // touching the input, which keeps the copying out of benchmark timings.
    static std::vector<RecordedPath> copyPaths(const krd::FlatPath* paths, int npaths, bool rec) {
        std::vector<RecordedPath> out;
        if (!rec) return out;
        out.resize(size_t(npaths));
        for (int i = 0; i < npaths; i++) {
            const krd::FlatPath& p = paths[i];
            RecordedPath& r = out[size_t(i)];
            // The vertex pointers are read only for a positive count, so a path without fill or
            // stroke may leave them unset.
            if (p.nfill > 0) r.fill.assign(p.fill, p.fill + p.nfill);
            if (p.nstroke > 0) r.stroke.assign(p.stroke, p.stroke + p.nstroke);
            r.count = p.count;
            r.closed = p.closed;
            r.convex = p.convex;
            r.winding = p.winding;
            r.nbevel = p.nbevel;
        }
        return out;
    }

    // The table holds a plain pointer to this object, so the backend must stay at its address for
    // as long as the core uses the table.
    krd::RenderParams params(int edgeAntiAlias = 1) {
        krd::RenderParams p;
        // Clears the whole table first, so a member not assigned below is zero instead of
        // indeterminate.
        std::memset(&p, 0, sizeof(p));
        p.user = this;
        p.edgeAntiAlias = edgeAntiAlias;
        p.create = [](void* u) {
            self(u)->created++;
            return self(u)->failCreate ? 0 : 1;
        };
        p.createTexture = [](void* u, int type, int w, int h, int flags, const unsigned char* data) {
            RecordingBackend* b = self(u);
            // Counts down to a lasting failure: with 2, two creations succeed and bring it to 0,
            // and later ones return 0 until the test changes the field. A negative value skips
            // both lines.
            if (b->failTextureAfter == 0) return 0;
            if (b->failTextureAfter > 0) b->failTextureAfter--;
            RecordedTexture t;
            t.type = type;
            t.width = w;
            t.height = h;
            t.flags = flags;
            size_t bpp = type == krd::TEXTURE_ALPHA ? 1 : 4;
            // Zero-filled first, so a texture created with null data has defined contents.
            t.data.assign(size_t(w) * size_t(h) * bpp, 0);
            if (data) std::memcpy(t.data.data(), data, t.data.size());
            // Ids only go up, so a deleted id is not given to a later texture.
            int id = b->nextId++;
            b->textures[id] = std::move(t);
            return id;
        };
        p.deleteTexture = [](void* u, int id) {
            RecordingBackend* b = self(u);
            // An unknown or already deleted id returns 0 and is not logged, so the deleted list
            // holds successful deletions in order.
            if (!b->textures.erase(id)) return 0;
            b->deleted.push_back(id);
            return 1;
        };
        p.updateTexture = [](void* u, int id, int x, int y, int w, int h, const unsigned char* data) {
            RecordingBackend* b = self(u);
            auto it = b->textures.find(id);
            if (it == b->textures.end()) return 0;
            RecordedTexture& t = it->second;
            size_t bpp = t.type == krd::TEXTURE_ALPHA ? 1 : 4;
            // Like a GPU back end: data is the whole image, the rectangle is copied.
            for (int row = y; row < y + h; row++) {
                // Source and target use the same offset. For an RGBA texture 8 wide with x = 2 and
                // y = 1, both start at byte (1 * 8 + 2) * 4 = 40. The rectangle must lie inside
                // the texture, as nothing is clipped here.
                std::memcpy(&t.data[(size_t(row) * size_t(t.width) + size_t(x)) * bpp],
                            &data[(size_t(row) * size_t(t.width) + size_t(x)) * bpp], size_t(w) * bpp);
            }
            b->updates++;
            return 1;
        };
        p.textureSize = [](void* u, int id, int* w, int* h) {
            RecordingBackend* b = self(u);
            auto it = b->textures.find(id);
            if (it == b->textures.end()) return 0;
            *w = it->second.width;
            *h = it->second.height;
            return 1;
        };
        p.viewport = [](void* u, float x, float y, float w, float h, float dpr) {
            float* v = self(u)->viewport;
            v[0] = x;
            v[1] = y;
            v[2] = w;
            v[3] = h;
            v[4] = dpr;
        };
        p.reserved = nullptr;
        // Does nothing, so calls recorded before a cancel stay in the list.
        p.cancel = [](void*) {};
        p.flush = [](void* u) { self(u)->flushes++; };
        p.fill = [](void* u, krd::VectorPaint* paint, krd::CompositeOperation op, krd::VectorScissor* scissor,
                    float fringe, const float bounds[4], const krd::FlatPath* paths, int npaths) {
            RecordingBackend* b = self(u);
            RecordedCall c;
            c.kind = RecordedCall::Fill;
            c.paint = *paint;
            c.op = op;
            c.scissor = *scissor;
            c.fringe = fringe;
            std::memcpy(c.bounds, bounds, sizeof(c.bounds));
            c.paths = copyPaths(paths, npaths, b->record);
            if (b->record) b->calls.push_back(std::move(c));
        };
        p.stroke = [](void* u, krd::VectorPaint* paint, krd::CompositeOperation op, krd::VectorScissor* scissor,
                      float fringe, float strokeWidth, const krd::FlatPath* paths, int npaths) {
            RecordingBackend* b = self(u);
            RecordedCall c;
            c.kind = RecordedCall::Stroke;
            c.paint = *paint;
            c.op = op;
            c.scissor = *scissor;
            c.fringe = fringe;
            c.strokeWidth = strokeWidth;
            c.paths = copyPaths(paths, npaths, b->record);
            if (b->record) b->calls.push_back(std::move(c));
        };
        p.triangles = [](void* u, krd::VectorPaint* paint, krd::CompositeOperation op, krd::VectorScissor* scissor,
                         const krd::FlatVertex* verts, int nverts, float fringe) {
            RecordingBackend* b = self(u);
            // Leaves before any copy is made when recording is off.
            if (!b->record) return;
            RecordedCall c;
            c.kind = RecordedCall::Triangles;
            c.paint = *paint;
            c.op = op;
            c.scissor = *scissor;
            c.fringe = fringe;
            c.verts.assign(verts, verts + nverts);
            b->calls.push_back(std::move(c));
        };
        p.destroy = [](void* u) { self(u)->destroyed++; };
        return p;
    }
};

}  // namespace krdtest
