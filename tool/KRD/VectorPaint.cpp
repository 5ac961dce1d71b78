/*
 * Builds image paints and passes image requests on to the back end's texture callbacks. Image ids
 * come from the back end and are handed back to it unchanged; no pixels or sizes are kept here. A
 * missing callback turns a request into a no-op or a 0 id.
 */
#include <cmath>
#include <cstring>

#include "KRD/VectorContext.h"
#include "KRD/VectorInternal.h"

namespace krd {

// The angle is in radians; the matrix rotates first and then moves the origin to (ox, oy).
VectorPaint imagePattern(VectorContext*, float ox, float oy, float ex, float ey, float angle, int image, float alpha) {
    VectorPaint p;
    std::memset(&p, 0, sizeof(p));
    float cs = std::cos(angle), sn = std::sin(angle);
    p.xform[0] = cs;
    p.xform[1] = sn;
    p.xform[2] = -sn;
    p.xform[3] = cs;
    p.xform[4] = ox;
    p.xform[5] = oy;
    p.extent[0] = ex;
    p.extent[1] = ey;
    p.radius = 0.0f;
    p.feather = 0.0f;
    p.image = image;
    p.innerColor = p.outerColor = RHIPainterColor{1.0f, 1.0f, 1.0f, alpha};
    return p;
}

void fillPaint(VectorContext* ctx, VectorPaint paint) {
    VectorState* st = currentState(ctx);
    st->fill = paint;
    // The transform is applied once, here, so later changes to the state's transform do not move
    // the paint.
    transformMultiply(st->fill.xform, st->xform);
}

int createImageBgra(VectorContext* ctx, int width, int height, int imageFlags, const unsigned char* data) {
    if (!ctx->params.createTexture) return 0;
    return ctx->params.createTexture(ctx->params.user, TEXTURE_BGRA, width, height, imageFlags, data);
}

int createImageFromMemory(VectorContext* ctx, int imageFlags, const unsigned char* data, int size) {
    if (!data || size <= 0 || !ctx->params.createTexture) return 0;
    int w = 0, h = 0;
    unsigned char* img = decodeImageRgba(data, size, &w, &h);
    if (!img) return 0;
    int image = ctx->params.createTexture(ctx->params.user, TEXTURE_RGBA, w, h, imageFlags, img);
    // The decoded pixels are released whether or not the texture was created.
    freeDecodedImage(img);
    return image;
}

// Replaces the whole image, so data must cover the size the back end reports.
void updateImage(VectorContext* ctx, int image, const unsigned char* data) {
    int w = 0, h = 0;
    if (!ctx->params.textureSize || !ctx->params.updateTexture) return;
    if (!ctx->params.textureSize(ctx->params.user, image, &w, &h)) return;
    ctx->params.updateTexture(ctx->params.user, image, 0, 0, w, h, data);
}

void imageSize(VectorContext* ctx, int image, int* width, int* height) {
    if (ctx->params.textureSize) ctx->params.textureSize(ctx->params.user, image, width, height);
}

void deleteImage(VectorContext* ctx, int image) {
    if (ctx->params.deleteTexture) ctx->params.deleteTexture(ctx->params.user, image);
}

}  // namespace krd
