#pragma once
// Helpers shared by the sources of the vector core.

#include "KRD/VectorContext.h"

namespace krd {

inline float minf(float a, float b) { return a < b ? a : b; }
inline float maxf(float a, float b) { return a > b ? a : b; }

// Writes one vertex and returns the next.
inline FlatVertex* vset(FlatVertex* v, float x, float y, float u, float w) {
    v->x = x;
    v->y = y;
    v->u = u;
    v->v = w;
    return v + 1;
}

enum Command { CMD_MOVETO = 0, CMD_LINETO = 1, CMD_BEZIERTO = 2, CMD_CLOSE = 3, CMD_WINDING = 4 };

enum { INIT_COMMANDS = 256, INIT_POINTS = 128, INIT_PATHS = 16, INIT_VERTS = 256, INIT_FONT_TEXTURE = 512,
       MAX_FONT_TEXTURE = 2048 };

// Grows the temporary vertex array to hold n vertices (rounded up to 256); null on failure.
FlatVertex* allocTempVerts(VectorContext* ctx, int n);
// Font scale of the current state times the device-pixel ratio.
float textScale(VectorContext* ctx);
// Uploads the atlas's dirty rectangle to the current font texture.
void flushTextTexture(VectorContext* ctx);
// Moves text to the next, larger font texture; 0 when there is none left.
int growTextAtlas(VectorContext* ctx);
// Decodes an image file held in memory to R, G, B, A bytes; null on failure.
unsigned char* decodeImageRgba(const unsigned char* data, int size, int* width, int* height);
void freeDecodedImage(unsigned char* pixels);
void setPaintColor(VectorPaint* p, RHIPainterColor color);
void multiplyPaintAlpha(VectorPaint* p, float a);

}  // namespace krd
