/*
 * Creates and tears down the renderer's context, keeps its stack of drawing states and supplies
 * the affine-transform arithmetic. Setters write to the top state, which drawing code reads
 * through currentState, so the stack must hold at least one state before any of them runs;
 * creation and beginFrame both see to that. Each frame restarts the stack and derives the
 * flattening tolerances and fringe width from the device-pixel ratio. Textures and user data
 * belong to the back end and are reached through the callbacks copied into the context.
 */
#include "KRD/VectorContext.h"

#include <cmath>
#include <cstring>

#include "KRD/FontAtlas.h"
#include "KRD/KrdAlloc.h"
#include "KRD/VectorInternal.h"

namespace krd {

namespace {

// The zeroed block starts all counts at 0. If one array cannot be had, everything is released and
// null is returned, so a cache that exists has all three arrays.
PathCache* allocPathCache() {
    PathCache* c = static_cast<PathCache*>(krdCalloc(1, sizeof(PathCache)));
    if (!c) return nullptr;
    c->points = static_cast<FlatPoint*>(krdMalloc(sizeof(FlatPoint) * INIT_POINTS));
    c->paths = static_cast<FlatPath*>(krdMalloc(sizeof(FlatPath) * INIT_PATHS));
    c->verts = static_cast<FlatVertex*>(krdMalloc(sizeof(FlatVertex) * INIT_VERTS));
    if (!c->points || !c->paths || !c->verts) {
        krdFree(c->points);
        krdFree(c->paths);
        krdFree(c->verts);
        krdFree(c);
        return nullptr;
    }
    c->cpoints = INIT_POINTS;
    c->cpaths = INIT_PATHS;
    c->cverts = INIT_VERTS;
    return c;
}

void freePathCache(PathCache* c) {
    if (!c) return;
    krdFree(c->points);
    krdFree(c->paths);
    krdFree(c->verts);
    krdFree(c);
}

// Zeroing alone would not do, because only a negative extent means that there is no scissor.
void resetScissor(VectorScissor* s) {
    std::memset(s->xform, 0, sizeof(s->xform));
    s->extent[0] = -1.0f;
    s->extent[1] = -1.0f;
}

}  // namespace

// Clearing the paint also sets image to 0, so a plain colour replaces any image pattern held
// before.
void setPaintColor(VectorPaint* p, RHIPainterColor color) {
    std::memset(p, 0, sizeof(*p));
    transformIdentity(p->xform);
    p->radius = 0.0f;
    p->feather = 1.0f;
    p->innerColor = color;
    p->outerColor = color;
}

// Colours are straight, so only alpha is scaled. The drawing calls use this on a copy, leaving the
// paint in the state unchanged.
void multiplyPaintAlpha(VectorPaint* p, float a) {
    p->innerColor.a *= a;
    p->outerColor.a *= a;
}

// Takes over params.user: every failure path calls params.destroy, so the caller must not release
// it again after a null result. The zeroed context lets deleteVectorContext handle one that is
// only partly built.
VectorContext* createVectorContext(const RenderParams& params) {
    VectorContext* ctx = static_cast<VectorContext*>(krdCalloc(1, sizeof(VectorContext)));
    if (!ctx) {
        // The back end's user data is still released.
        if (params.destroy) params.destroy(params.user);
        return nullptr;
    }
    ctx->params = params;
    for (int i = 0; i < MAX_FONT_IMAGES; i++) ctx->fontImages[i] = 0;

    ctx->commands = static_cast<float*>(krdMalloc(sizeof(float) * INIT_COMMANDS));
    if (!ctx->commands) goto error;
    ctx->ccommands = INIT_COMMANDS;
    ctx->ncommands = 0;

    ctx->cache = allocPathCache();
    if (!ctx->cache) goto error;

    // save must come first: with nstates at 0, the currentState call in reset would index before
    // the array.
    save(ctx);
    reset(ctx);

    ctx->tessTol = 0.25f;
    ctx->distTol = 0.01f;
    ctx->fringeWidth = 1.0f;
    ctx->devicePxRatio = 1.0f;

    if (!ctx->params.create || ctx->params.create(ctx->params.user) == 0) goto error;

    {
        // The atlas and the first font texture below are created with the same size, so glyph
        // positions in one fit the other.
        AtlasParams ap;
        ap.width = INIT_FONT_TEXTURE;
        ap.height = INIT_FONT_TEXTURE;
        ap.flags = ATLAS_ZERO_TOPLEFT;
        ctx->fs = createAtlas(ap);
        if (!ctx->fs) goto error;
    }

    ctx->fontImages[0] = ctx->params.createTexture
                             ? ctx->params.createTexture(ctx->params.user, TEXTURE_ALPHA, INIT_FONT_TEXTURE,
                                                         INIT_FONT_TEXTURE, 0, nullptr)
                             : 0;
    if (ctx->fontImages[0] == 0) goto error;
    ctx->fontImageIdx = 0;
    return ctx;

error:
    deleteVectorContext(ctx);
    return nullptr;
}

// Also cleans up after a failed creation, hence the tests for members not yet set. Textures go
// before params.destroy, since deleteTexture still needs the user data.
void deleteVectorContext(VectorContext* ctx) {
    if (!ctx) return;
    krdFree(ctx->commands);
    freePathCache(ctx->cache);
    if (ctx->fs) deleteAtlas(ctx->fs);
    for (int i = 0; i < MAX_FONT_IMAGES; i++) {
        if (ctx->fontImages[i] != 0 && ctx->params.deleteTexture) {
            ctx->params.deleteTexture(ctx->params.user, ctx->fontImages[i]);
        }
        ctx->fontImages[i] = 0;
    }
    if (ctx->params.destroy) ctx->params.destroy(ctx->params.user);
    krdFree(ctx);
}

void beginFrame(VectorContext* ctx, float x, float y, float width, float height, float devicePixelRatio) {
    // Dropping to zero discards states left by unbalanced saves in the previous frame.
    ctx->nstates = 0;
    save(ctx);
    reset(ctx);

    // Lengths are in logical pixels, so dividing keeps them constant in device pixels: at ratio 2
    // the fringe is 0.5 logical, or 1 device pixel. The ratio must be above zero.
    ctx->tessTol = 0.25f / devicePixelRatio;
    ctx->distTol = 0.01f / devicePixelRatio;
    ctx->fringeWidth = 1.0f / devicePixelRatio;
    ctx->devicePxRatio = devicePixelRatio;

    // The previous frame has been flushed, so nothing refers to the glyphs of
    // a full last atlas any more: start it over rather than stop drawing text.
    if (ctx->atlasFull) {
        resetAtlas(ctx->fs, ctx->fs->params.width, ctx->fs->params.height);
        ctx->atlasFull = 0;
    }

    if (ctx->params.viewport) ctx->params.viewport(ctx->params.user, x, y, width, height, devicePixelRatio);
}

VectorState* currentState(VectorContext* ctx) { return &ctx->states[ctx->nstates - 1]; }

// Pushes a copy of the top state; on an empty stack the new state is not filled in, so reset must
// follow. At 32 states nothing is pushed, so nesting must stay below that for save and restore to
// pair up.
void save(VectorContext* ctx) {
    if (ctx->nstates >= MAX_STATES) return;
    if (ctx->nstates > 0) ctx->states[ctx->nstates] = ctx->states[ctx->nstates - 1];
    ctx->nstates++;
}

void restore(VectorContext* ctx) {
    // The last state stays, which keeps currentState valid.
    if (ctx->nstates <= 1) return;
    ctx->nstates--;
}

void reset(VectorContext* ctx) {
    VectorState* st = currentState(ctx);
    std::memset(st, 0, sizeof(*st));
    setPaintColor(&st->fill, RHIPainterColor{1.0f, 1.0f, 1.0f, 1.0f});
    setPaintColor(&st->stroke, RHIPainterColor{0.0f, 0.0f, 0.0f, 1.0f});
    // Source-over blending for colour already multiplied by its alpha.
    st->compositeOperation = CompositeOperation{BLEND_ONE, BLEND_ONE_MINUS_SRC_ALPHA, BLEND_ONE,
                                                BLEND_ONE_MINUS_SRC_ALPHA};
    st->shapeAntiAlias = 1;
    st->strokeWidth = 1.0f;
    st->miterLimit = 10.0f;
    st->lineJoin = JOIN_MITER;
    st->lineCap = CAP_BUTT;
    st->alpha = 1.0f;
    transformIdentity(st->xform);
    resetScissor(&st->scissor);
    st->fontSize = 16.0f;
    st->letterSpacing = 0.0f;
    st->lineHeight = 1.0f;
    st->fontBlur = 0.0f;
    st->textAlign = ALIGN_LEFT | ALIGN_BASELINE;
    st->fontId = 0;
}

void fillColor(VectorContext* ctx, RHIPainterColor color) { setPaintColor(&currentState(ctx)->fill, color); }

void strokeColor(VectorContext* ctx, RHIPainterColor color) { setPaintColor(&currentState(ctx)->stroke, color); }

void strokeWidth(VectorContext* ctx, float width) { currentState(ctx)->strokeWidth = width; }

void fontSize(VectorContext* ctx, float size) { currentState(ctx)->fontSize = size; }

void fontBlur(VectorContext* ctx, float blur) { currentState(ctx)->fontBlur = blur; }

void textLetterSpacing(VectorContext* ctx, float spacing) { currentState(ctx)->letterSpacing = spacing; }

void textLineHeight(VectorContext* ctx, float lineHeight) { currentState(ctx)->lineHeight = lineHeight; }

void fontFaceId(VectorContext* ctx, int font) { currentState(ctx)->fontId = font; }

void transformIdentity(float* t) {
    t[0] = 1.0f;
    t[1] = 0.0f;
    t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = 0.0f;
    t[5] = 0.0f;
}

void transformTranslate(float* t, float tx, float ty) {
    transformIdentity(t);
    t[4] = tx;
    t[5] = ty;
}

void transformScale(float* t, float sx, float sy) {
    transformIdentity(t);
    t[0] = sx;
    t[3] = sy;
}

// All six results are computed before t is written, because each needs the old values. Translating
// by (10, 0) and then scaling by 2 gives e = 10 * 2 = 20.
void transformMultiply(float* t, const float* s) {
    float a = t[0] * s[0] + t[1] * s[2];
    float c = t[2] * s[0] + t[3] * s[2];
    float e = t[4] * s[0] + t[5] * s[2] + s[4];
    float b = t[0] * s[1] + t[1] * s[3];
    float d = t[2] * s[1] + t[3] * s[3];
    float f = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = a;
    t[1] = b;
    t[2] = c;
    t[3] = d;
    t[4] = e;
    t[5] = f;
}

// A determinant within 1e-6 of zero counts as singular: a uniform scale of 0.0005 gives 2.5e-7 and
// is refused. The two arrays must not overlap, since t is still read after inverse has been partly
// written.
int transformInverse(float* inverse, const float* t) {
    double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    if (det > -1e-6 && det < 1e-6) {
        transformIdentity(inverse);
        return 0;
    }
    double invdet = 1.0 / det;
    inverse[0] = float(t[3] * invdet);
    inverse[2] = float(-t[2] * invdet);
    inverse[4] = float((double(t[2]) * t[5] - double(t[3]) * t[4]) * invdet);
    inverse[1] = float(-t[1] * invdet);
    inverse[3] = float(t[0] * invdet);
    inverse[5] = float((double(t[1]) * t[4] - double(t[0]) * t[5]) * invdet);
    return 1;
}

void transformPoint(float* dx, float* dy, const float* t, float sx, float sy) {
    *dx = sx * t[0] + sy * t[2] + t[4];
    *dy = sx * t[1] + sy * t[3] + t[5];
}

float transformAverageScale(const float* t) {
    float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

// Rounds to steps of 0.01 and caps at 4, so nearly equal scales give the same value: 1.234 becomes
// 1.23, and 5 becomes 4.
float transformFontScale(const float* t) {
    float s = transformAverageScale(t);
    float q = std::trunc(s / 0.01f + 0.5f) * 0.01f;
    return q < 4.0f ? q : 4.0f;
}

}  // namespace krd
