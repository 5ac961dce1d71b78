#pragma once
// Glyph atlas: faces read with stb_truetype, glyphs rasterised on first use
// into a single-channel bitmap packed by a skyline allocator, and the text
// iteration the vector core lays text out with. Render thread only.

#include <cstddef>
#include <cstdint>

#include <stb/stb_truetype.h>

namespace krd {

enum { ATLAS_ZERO_TOPLEFT = 1 };
enum { ATLAS_SCRATCH_SIZE = 96000, ATLAS_MAX_STATES = 20, ATLAS_HASH_SIZE = 256 };
enum { GLYPH_BITMAP_OPTIONAL = 1, GLYPH_BITMAP_REQUIRED = 2 };

struct AtlasParams {
    int width;
    int height;
    unsigned char flags;
};

struct AtlasState {
    int font;
    int align;
    int roundGlyphs;
    float size;
    float blur;
    float spacing;
};

struct AtlasGlyph {
    uint32_t codepoint;
    int index;
    int next;
    int16_t size;
    int16_t blur;
    int16_t x0, y0, x1, y1;  // box in the atlas, -1 without bitmap
    int16_t xadv;            // tenths of a pixel
    int16_t xoff, yoff;
};

struct AtlasFont {
    stbtt_fontinfo font;
    char* name;  // the whole name (a font file path), zero-terminated
    unsigned char* data;
    int dataSize;
    unsigned char freeData;
    float ascender;
    float descender;
    float lineh;
    AtlasGlyph* glyphs;
    int cglyphs;
    int nglyphs;
    int lut[ATLAS_HASH_SIZE];
};

struct GlyphQuad {
    float x0, y0, s0, t0;
    float x1, y1, s1, t1;
};

struct TextIter {
    float x, y, nextx, nexty, scale, spacing;
    unsigned int codepoint;
    int16_t isize, iblur;
    AtlasFont* font;
    int prevGlyphIndex;
    const char* str;
    const char* next;
    const char* end;
    unsigned int utf8state;
    int bitmapOption;
};

struct SkylineNode {
    int16_t x, y, width;
};

struct FontAtlas {
    AtlasParams params;
    float itw, ith;
    unsigned char* texData;
    int dirtyRect[4];
    AtlasFont** fonts;
    int cfonts;
    int nfonts;
    SkylineNode* nodes;
    int nnodes;
    int cnodes;
    unsigned char* scratch;
    int nscratch;
    AtlasState states[ATLAS_MAX_STATES];
    int nstates;
};

FontAtlas* createAtlas(const AtlasParams& params);  // null on failure
void deleteAtlas(FontAtlas* atlas);
// Returns the face index or -1. The atlas frees data only when freeData is set.
int addFontFromMemory(FontAtlas* atlas, const char* name, unsigned char* data, int dataSize, int freeData);
int fontByName(FontAtlas* atlas, const char* name);  // whole-name match, -1 when absent
AtlasState* atlasState(FontAtlas* atlas);
void setTextRounding(FontAtlas* atlas, int round);
// Back to an empty w x h atlas; every glyph is rasterised again on demand. 0 on failure.
int resetAtlas(FontAtlas* atlas, int width, int height);
// Returns the advance; bounds (min x, min y, max x, max y) may be null.
float atlasTextBounds(FontAtlas* atlas, float x, float y, const char* str, const char* end, float* bounds);
void lineBounds(FontAtlas* atlas, float y, float* miny, float* maxy);
void vertMetrics(FontAtlas* atlas, float* ascender, float* descender, float* lineh);
int textIterInit(FontAtlas* atlas, TextIter* iter, float x, float y, const char* str, const char* end,
                 int bitmapOption);
int textIterNext(FontAtlas* atlas, TextIter* iter, GlyphQuad* quad);
// Copies and clears the dirty rectangle; returns 1 when it was not empty.
int atlasTakeDirty(FontAtlas* atlas, int* dirty);
// Looks up (and with GLYPH_BITMAP_REQUIRED rasterises) one glyph; null when it cannot be placed.
AtlasGlyph* atlasGlyph(FontAtlas* atlas, AtlasFont* font, unsigned int codepoint, short isize, short iblur,
                       int bitmapOption);
// Skyline packing of a w x h box; 1 and the position on success.
int atlasAddRect(FontAtlas* atlas, int w, int h, int* x, int* y);

// Scratch allocator stb_truetype's allocation hooks point at.
void* atlasScratchAlloc(size_t size, void* user);
void atlasScratchFree(void* ptr, void* user);

}  // namespace krd
