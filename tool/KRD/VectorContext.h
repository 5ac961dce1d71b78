#pragma once
// The vector core: an immediate-mode path renderer that flattens and
// tessellates paths and text on the CPU and hands vertex lists with a paint to
// a back end through the function block in RenderParams. It never includes a
// GPU interface. One context is used by one render thread.

#include <cstdint>

namespace krd {

struct FontAtlas;

// Colour of the painter and of paints: straight (not premultiplied), 0..1.
struct RHIPainterColor {
    float r, g, b, a;
};

// A paint: plain colour (inner == outer, no image) or an image pattern.
struct VectorPaint {
    float xform[6];
    float extent[2];
    float radius;
    float feather;
    RHIPainterColor innerColor;
    RHIPainterColor outerColor;
    int image;  // 0 = none
};

// Blend factor bits of a composite operation.
enum BlendFactor {
    BLEND_ZERO = 1 << 0,
    BLEND_ONE = 1 << 1,
    BLEND_SRC_COLOR = 1 << 2,
    BLEND_ONE_MINUS_SRC_COLOR = 1 << 3,
    BLEND_DST_COLOR = 1 << 4,
    BLEND_ONE_MINUS_DST_COLOR = 1 << 5,
    BLEND_SRC_ALPHA = 1 << 6,
    BLEND_ONE_MINUS_SRC_ALPHA = 1 << 7,
    BLEND_DST_ALPHA = 1 << 8,
    BLEND_ONE_MINUS_DST_ALPHA = 1 << 9,
    BLEND_SRC_ALPHA_SATURATE = 1 << 10,
};

struct CompositeOperation {
    int srcRGB;
    int dstRGB;
    int srcAlpha;
    int dstAlpha;
};

// Scissor: transform and half extent; a negative extent means no scissor.
struct VectorScissor {
    float xform[6];
    float extent[2];
};

// Texture types of the create-texture slot.
enum TextureType {
    TEXTURE_ALPHA = 1,  // 1 byte coverage (font atlas)
    TEXTURE_RGBA = 2,   // 4 bytes R, G, B, A (decoded files)
    TEXTURE_BGRA = 4,   // 4 bytes B, G, R, A, sampled as colour
};

// Image flags (bits).
enum ImageFlags {
    IMAGE_GENERATE_MIPMAPS = 1 << 0,
    IMAGE_REPEATX = 1 << 1,
    IMAGE_REPEATY = 1 << 2,
    IMAGE_FLIPY = 1 << 3,
    IMAGE_PREMULTIPLIED = 1 << 4,
    IMAGE_NEAREST = 1 << 5,
    IMAGE_NODELETE = 1 << 16,  // the back end must not release the texture on delete
};

// Text align bits.
enum TextAlign {
    ALIGN_LEFT = 1 << 0,
    ALIGN_CENTER = 1 << 1,
    ALIGN_RIGHT = 1 << 2,
    ALIGN_TOP = 1 << 3,
    ALIGN_MIDDLE = 1 << 4,
    ALIGN_BOTTOM = 1 << 5,
    ALIGN_BASELINE = 1 << 6,
};

enum LineCap { CAP_BUTT = 0, CAP_ROUND = 1, CAP_SQUARE = 2 };
enum LineJoin { JOIN_ROUND = 1, JOIN_BEVEL = 3, JOIN_MITER = 4 };

// Vertex as the back end uploads it (16 bytes).
struct FlatVertex {
    float x, y, u, v;
};
static_assert(sizeof(FlatVertex) == 16, "FlatVertex layout");

enum PointFlags : unsigned char {
    PT_CORNER = 0x01,
    PT_LEFT = 0x02,
    PT_BEVEL = 0x04,
    PT_INNERBEVEL = 0x08,
};

struct FlatPoint {
    float x, y;
    float dx, dy;  // unit direction to the next point
    float len;     // length of the segment to the next point
    float dmx, dmy;  // scaled average normal
    unsigned char flags;
};

enum Winding { WINDING_CCW = 1, WINDING_CW = 2 };  // CCW = solid, CW = hole

// One flattened sub-path. fill/stroke point into the context's temporary
// vertex array and stay valid until the next fill, stroke or text call.
struct FlatPath {
    int first;
    int count;
    unsigned char closed;
    int nbevel;
    FlatVertex* fill;
    int nfill;
    FlatVertex* stroke;
    int nstroke;
    int winding;
    int convex;
};

// The back end: 13 slots, each handed `user` as its first argument.
struct RenderParams {
    void* user;
    int edgeAntiAlias;
    int (*create)(void* user);  // 0 = failure
    int (*createTexture)(void* user, int type, int width, int height, int imageFlags,
                         const unsigned char* data);  // id, 0 on failure
    int (*deleteTexture)(void* user, int image);
    int (*updateTexture)(void* user, int image, int x, int y, int width, int height,
                         const unsigned char* data);
    int (*textureSize)(void* user, int image, int* width, int* height);
    void (*viewport)(void* user, float x, float y, float width, float height, float devicePixelRatio);
    void (*reserved)(void* user);  // always null, never called
    void (*cancel)(void* user);
    void (*flush)(void* user);
    void (*fill)(void* user, VectorPaint* paint, CompositeOperation op, VectorScissor* scissor,
                 float fringe, const float bounds[4], const FlatPath* paths, int npaths);
    void (*stroke)(void* user, VectorPaint* paint, CompositeOperation op, VectorScissor* scissor,
                   float fringe, float strokeWidth, const FlatPath* paths, int npaths);
    void (*triangles)(void* user, VectorPaint* paint, CompositeOperation op, VectorScissor* scissor,
                      const FlatVertex* verts, int nverts, float fringe);
    void (*destroy)(void* user);
};

struct VectorState {
    CompositeOperation compositeOperation;
    int shapeAntiAlias;
    VectorPaint fill;
    VectorPaint stroke;
    float strokeWidth;
    float miterLimit;
    int lineJoin;
    int lineCap;
    float alpha;
    float xform[6];
    VectorScissor scissor;
    float fontSize;
    float letterSpacing;
    float lineHeight;
    float fontBlur;
    int textAlign;
    int fontId;  // -1 = none
};

struct PathCache {
    FlatPoint* points;
    int npoints;
    int cpoints;
    FlatPath* paths;
    int npaths;
    int cpaths;
    FlatVertex* verts;
    int nverts;
    int cverts;
    float bounds[4];
};

enum { MAX_STATES = 32, MAX_FONT_IMAGES = 4 };

// Text row of textBreakLines: pointers into the caller's text.
struct TextRow {
    const char* start;
    const char* end;
    const char* next;
    float width;
    float minx, maxx;
};

struct VectorContext {
    RenderParams params;
    float* commands;
    int ccommands;
    int ncommands;
    float commandx, commandy;  // last command point, untransformed
    VectorState states[MAX_STATES];
    int nstates;
    PathCache* cache;
    float tessTol;
    float distTol;
    float fringeWidth;
    float devicePxRatio;
    FontAtlas* fs;
    int fontImages[MAX_FONT_IMAGES];
    int fontImageIdx;
    int atlasFull;  // the last font texture ran full; reset when the next frame begins
};

// Context and frames.
VectorContext* createVectorContext(const RenderParams& params);  // null on failure
void deleteVectorContext(VectorContext* ctx);
// Starts a frame: one state with the defaults; the view (x, y, width, height)
// in logical pixels is handed to the back end unrounded. There is no end of
// frame here: the caller calls the back end's flush.
void beginFrame(VectorContext* ctx, float x, float y, float width, float height, float devicePixelRatio);

// State stack (32 states).
void save(VectorContext* ctx);
void restore(VectorContext* ctx);
void reset(VectorContext* ctx);
VectorState* currentState(VectorContext* ctx);

void fillColor(VectorContext* ctx, RHIPainterColor color);
void strokeColor(VectorContext* ctx, RHIPainterColor color);
void fillPaint(VectorContext* ctx, VectorPaint paint);
void strokeWidth(VectorContext* ctx, float width);
void fontSize(VectorContext* ctx, float size);
void fontBlur(VectorContext* ctx, float blur);
void textLetterSpacing(VectorContext* ctx, float spacing);
void textLineHeight(VectorContext* ctx, float lineHeight);
void fontFaceId(VectorContext* ctx, int font);

// 6-float affine transforms (a, b, c, d, e, f): x' = a*x + c*y + e, y' = b*x + d*y + f.
void transformIdentity(float* t);
void transformTranslate(float* t, float tx, float ty);
void transformScale(float* t, float sx, float sy);
void transformMultiply(float* t, const float* s);  // t = t followed by s
int transformInverse(float* inverse, const float* t);  // 0 (identity result) when singular
void transformPoint(float* dx, float* dy, const float* t, float sx, float sy);
float transformAverageScale(const float* t);
float transformFontScale(const float* t);

// Paths and tessellation.
void beginPath(VectorContext* ctx);
void moveTo(VectorContext* ctx, float x, float y);
void lineTo(VectorContext* ctx, float x, float y);
void rect(VectorContext* ctx, float x, float y, float w, float h);
void ellipse(VectorContext* ctx, float cx, float cy, float rx, float ry);
void fill(VectorContext* ctx);
void stroke(VectorContext* ctx);

// Paints and images. Image ids > 0 are valid; 0 is failure.
VectorPaint imagePattern(VectorContext* ctx, float ox, float oy, float ex, float ey, float angle, int image,
                         float alpha);
int createImageBgra(VectorContext* ctx, int width, int height, int imageFlags, const unsigned char* data);
int createImageFromMemory(VectorContext* ctx, int imageFlags, const unsigned char* data, int size);
void updateImage(VectorContext* ctx, int image, const unsigned char* data);
void imageSize(VectorContext* ctx, int image, int* width, int* height);
void deleteImage(VectorContext* ctx, int image);

// Text. A null end means the end of the zero-terminated string.
int createFontFromMemory(VectorContext* ctx, const char* name, unsigned char* data, int size, int freeData);
int findFont(VectorContext* ctx, const char* name);
void setTextRounding(VectorContext* ctx, int round);
float text(VectorContext* ctx, float x, float y, const char* string, const char* end);
void textBox(VectorContext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end);
float textBounds(VectorContext* ctx, float x, float y, const char* string, const char* end, float* bounds);
void textBoxBounds(VectorContext* ctx, float x, float y, float breakRowWidth, const char* string,
                   const char* end, float* bounds);
int textBreakLines(VectorContext* ctx, const char* string, const char* end, float breakRowWidth, TextRow* rows,
                   int maxRows);

// Test hook: the next `budget` allocations of the renderer (the core, the font
// atlas and the RHI back end's arrays) succeed, later ones fail; -1 (the
// default) means no limit.
void setAllocBudget(long budget);

}  // namespace krd
