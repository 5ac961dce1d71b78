/*
 * Draws TrueType glyphs on demand into one texture with a byte per texel and lays out UTF-8 text
 * as textured quads. addFontFromMemory() registers a font; atlasGlyph() finds a glyph in the
 * font's hash chains or measures it, takes room from the skyline packer and draws it.
 * atlasTextBounds() and the text iterator both decode text and place glyphs through glyphQuad(),
 * using the top entry of the state stack. Changed texels collect in dirtyRect until
 * atlasTakeDirty() hands them over. resetAtlas() forgets the glyphs, so quads made before it no
 * longer match the texture.
 */
#include "KRD/FontAtlas.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KRD/KrdAlloc.h"

namespace krd {

namespace {

constexpr int kInitFonts = 4;
constexpr int kInitGlyphs = 256;
constexpr int kInitNodes = 256;
// Bounds the padding: at blur 20 a glyph gets 22 extra texels on each side.
constexpr int kMaxBlur = 20;

// Spreads the code point over the whole word, because atlasGlyph() keeps only the low bits as the
// bucket number.
unsigned int hashInt(unsigned int a) {
    a += ~(a << 15);
    a ^= (a >> 10);
    a += (a << 3);
    a ^= (a >> 6);
    a += ~(a << 11);
    a ^= (a >> 16);
    return a;
}

// UTF-8 decoding, one byte at a time. *state counts the continuation bytes
// still expected. Returns 1 when a code point is complete, 0 while one is
// pending and -1 for a byte that starts nothing (it is skipped).
int decodeUtf8(unsigned int* state, unsigned int* cp, unsigned char b) {
    if (*state == 0) {
        if (b < 0x80) {
            *cp = b;
            return 1;
        }
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to -1.
        if (b >= 0xC2 && b <= 0xDF) {
            *cp = b & 0x1Fu;
            *state = 1;
            return 0;
        }
        if ((b & 0xF0) == 0xE0) {
            *cp = b & 0x0Fu;
            *state = 2;
            return 0;
        }
        // Lead bytes above 0xF4 would lie beyond U+10FFFF and are skipped too.
        if (b >= 0xF0 && b <= 0xF4) {
            *cp = b & 0x07u;
            *state = 3;
            return 0;
        }
        return -1;
    }
    if ((b & 0xC0) != 0x80) {
        // A broken sequence is dropped; the byte may start a new one.
        *state = 0;
        // The state is zero now, so this recursion goes one level deep.
        return decodeUtf8(state, cp, b);
    }
    *cp = (*cp << 6) | (b & 0x3Fu);
    // For E2 82 AC the lead leaves cp 2 and state 2; 82 gives 2 * 64 + 2 = 130, and AC gives 130 *
    // 64 + 44 = 8364, which is U+20AC.
    return --*state == 0 ? 1 : 0;
}

// Also takes a half-built font from addFontFromMemory(). freeData is still 0 there, so the
// caller's bytes survive.
void freeFont(AtlasFont* font) {
    if (!font) return;
    krdFree(font->glyphs);
    krdFree(font->name);
    if (font->freeData && font->data) krdFree(font->data);
    krdFree(font);
}

// The casts to 16 bits hold because createAtlas() and resetAtlas() limit the atlas to INT16_MAX in
// both directions. When growing fails, the list keeps its nodes and the result is 0.
int insertNode(FontAtlas* a, int idx, int x, int y, int w) {
    if (!krdGrow(a->nodes, a->cnodes, int64_t(a->nnodes) + 1, a->cnodes == 0 ? 8 : int64_t(a->cnodes) * 2))
        return 0;
    // Runs from the end so that no node is overwritten before it has been moved.
    for (int i = a->nnodes; i > idx; i--) a->nodes[i] = a->nodes[i - 1];
    a->nodes[idx].x = int16_t(x);
    a->nodes[idx].y = int16_t(y);
    a->nodes[idx].width = int16_t(w);
    a->nnodes++;
    return 1;
}

void removeNode(FontAtlas* a, int idx) {
    if (a->nnodes == 0) return;
    for (int i = idx; i < a->nnodes - 1; i++) a->nodes[i] = a->nodes[i + 1];
    a->nnodes--;
}

// Lowest y at which a w x h box fits starting at node i, or -1.
int rectFits(const FontAtlas* a, int i, int w, int h) {
    int x = a->nodes[i].x;
    int y = a->nodes[i].y;
    if (x + w > a->params.width) return -1;
    int spaceLeft = w;
    // The box rests on the largest y among the nodes it spans. Over a node of width 10 at y 5 and
    // one of width 30 at y 12, a box 20 wide gets y 12, provided 12 + h still fits the height.
    while (spaceLeft > 0) {
        if (i == a->nnodes) return -1;
        if (a->nodes[i].y > y) y = a->nodes[i].y;
        if (y + h > a->params.height) return -1;
        spaceLeft -= a->nodes[i].width;
        ++i;
    }
    return y;
}

// Raises the skyline over the placed box and restores its rules: nodes are ordered by x, do not
// overlap, and neighbours differ in y.
int addSkylineLevel(FontAtlas* a, int idx, int x, int y, int w, int h) {
    if (!insertNode(a, idx, x, y + h, w)) return 0;
    // The new level covers the start of the following nodes.
    for (int i = idx + 1; i < a->nnodes; i++) {
        int prevEnd = a->nodes[i - 1].x + a->nodes[i - 1].width;
        if (a->nodes[i].x >= prevEnd) break;
        // In an empty atlas 256 wide, a 2 x 2 box inserts a node at x 0 with width 2; the old node
        // is then cut by 2 to x 2 and width 254.
        int shrink = prevEnd - a->nodes[i].x;
        a->nodes[i].x = int16_t(a->nodes[i].x + shrink);
        a->nodes[i].width = int16_t(a->nodes[i].width - shrink);
        if (a->nodes[i].width > 0) break;
        // A fully covered node goes away, and stepping back makes the loop test the node that
        // moved into its place.
        removeNode(a, i);
        i--;
    }
    // Merging levels of equal height keeps the list short and shows later boxes the full width;
    // the step back tests the merged node against its next neighbour.
    for (int i = 0; i < a->nnodes - 1; i++) {
        if (a->nodes[i].y == a->nodes[i + 1].y) {
            a->nodes[i].width = int16_t(a->nodes[i].width + a->nodes[i + 1].width);
            removeNode(a, i + 1);
            i--;
        }
    }
    return 1;
}

// The rectangle is half open. Its empty form is (width, height, 0, 0), so the first box added
// replaces all four sides.
void extendDirty(FontAtlas* a, int x0, int y0, int x1, int y1) {
    if (x0 < a->dirtyRect[0]) a->dirtyRect[0] = x0;
    if (y0 < a->dirtyRect[1]) a->dirtyRect[1] = y0;
    if (x1 > a->dirtyRect[2]) a->dirtyRect[2] = x1;
    if (y1 > a->dirtyRect[3]) a->dirtyRect[3] = y1;
}

// Both callers run this on a fresh skyline, so the block lands at (0, 0), a fixed place with full
// coverage.
int addWhiteRect(FontAtlas* a, int w, int h) {
    int gx, gy;
    if (!atlasAddRect(a, w, h, &gx, &gy)) return 0;
    for (int y = 0; y < h; y++) std::memset(&a->texData[gx + (gy + y) * a->params.width], 0xff, size_t(w));
    extendDirty(a, gx, gy, gx + w, gy + h);
    return 1;
}

// A running average with 7 fractional bits in z and 16 in alpha. Smearing forward and then
// backward keeps the result centred. The product stays within int, since 65536 * 255 * 128 is
// 2139095040. With alpha 32768, a first value of 255 gives z 16320 and is stored as 127.
void blurLine(unsigned char* dst, int n, int step, int alpha) {
    int z = 0;
    for (int i = step; i < n * step; i += step) {
        z += (alpha * ((int(dst[i]) << 7) - z)) >> 16;
        dst[i] = static_cast<unsigned char>(z >> 7);
    }
    // Both ends are forced to zero, so the blurred box keeps an empty frame.
    dst[(n - 1) * step] = 0;
    z = 0;
    for (int i = (n - 2) * step; i >= 0; i -= step) {
        z += (alpha * ((int(dst[i]) << 7) - z)) >> 16;
        dst[i] = static_cast<unsigned char>(z >> 7);
    }
    dst[0] = 0;
}

void blurBox(unsigned char* dst, int w, int h, int stride, int blur) {
    if (blur < 1 || w < 2 || h < 2) return;
    float sigma = float(blur) * 0.57735f;
    // A larger blur gives a smaller alpha and a wider smear: about 0.77 of 65536 for blur 1 and
    // about 0.17 for blur 20. The two rounds bring the shape closer to a bell curve.
    int alpha = int((1 << 16) * (1.0f - std::exp(-2.3f / (sigma + 1.0f))));
    for (int pass = 0; pass < 2; pass++) {
        for (int y = 0; y < h; y++) blurLine(dst + y * stride, w, 1, alpha);
        for (int x = 0; x < w; x++) blurLine(dst + x, h, stride, alpha);
    }
}

// Gives the offset from the caller's y to the baseline. Sizes are in tenths of a pixel: with
// ascender 0.8 and isize 120, bit 8 yields 9.6, so y then means the top of the line. If several
// bits are set, the first one tested wins.
float vertAlign(const AtlasFont* font, int align, short isize) {
    if (align & 8) return font->ascender * float(isize) / 10.0f;
    if (align & 16) return (font->ascender + font->descender) / 2.0f * float(isize) / 10.0f;
    if (align & 64) return 0.0f;
    if (align & 32) return font->descender * float(isize) / 10.0f;
    return 0.0f;
}

void glyphQuad(FontAtlas* a, AtlasFont* font, int prevGlyphIndex, const AtlasGlyph* glyph, float scale,
               float spacing, float* x, float* y, GlyphQuad* q) {
    // Kerning and spacing belong between two glyphs, so the first glyph of a run, or one after a
    // failed glyph, gets neither.
    if (prevGlyphIndex != -1) {
        float adv = float(stbtt_GetGlyphKernAdvance(&font->font, prevGlyphIndex, glyph->index)) * scale;
        *x += adv + spacing;
    }
    // The quad is drawn one texel inside the padded box; offset and corners move together, so the
    // glyph stays in place and sampling has a blank border.
    float xoff = float(short(glyph->xoff + 1));
    float yoff = float(short(glyph->yoff + 1));
    float x0 = float(glyph->x0 + 1);
    float y0 = float(glyph->y0 + 1);
    float x1 = float(glyph->x1 - 1);
    float y1 = float(glyph->y1 - 1);

    // Read from the current state for each glyph and not stored in the iterator, so changing it in
    // the middle of a text affects the rest.
    int round = atlasState(a)->roundGlyphs;
    float rx, ry;
    if (round) {
        rx = std::trunc(*x + 0.5f + xoff);
        ry = std::trunc(*y + 0.5f + yoff);
    } else {
        rx = *x + xoff;
        ry = *y + yoff;
    }
    q->x0 = rx;
    q->y0 = ry;
    q->x1 = rx + x1 - x0;
    q->y1 = ry + y1 - y0;
    q->s0 = x0 * a->itw;
    q->t0 = y0 * a->ith;
    q->s1 = x1 * a->itw;
    q->t1 = y1 * a->ith;

    // The advance is in tenths too: 67 moves the pen by 6.7, or by 7 with rounding, which keeps
    // glyphs on whole pixels.
    if (round) *x += std::trunc(float(glyph->xadv) / 10.0f + 0.5f);
    else *x += float(glyph->xadv) / 10.0f;
}

// Growing can move the array, so a glyph pointer is good only until the next allocation. The hash
// chains link by index for that reason.
AtlasGlyph* allocGlyph(AtlasFont* font) {
    if (!krdGrow(font->glyphs, font->cglyphs, int64_t(font->nglyphs) + 1,
                 font->cglyphs == 0 ? 8 : int64_t(font->cglyphs) * 2))
        return nullptr;
    font->nglyphs++;
    return &font->glyphs[font->nglyphs - 1];
}

// Font files store numbers with the high byte first, whatever the machine's own order.
uint32_t readU32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The rasteriser trusts the table directory; check that it and every table
// it lists lie inside the bytes we were given.
bool fontTablesFit(const unsigned char* data, int dataSize, int offset) {
    const uint64_t size = uint64_t(dataSize);
    // The header takes 12 bytes and each table record 16. Sums are done in 64 bits, so two large
    // 32-bit values cannot wrap around to a small one.
    if (offset < 0 || uint64_t(offset) + 12 > size) return false;
    const unsigned char* dir = data + offset;
    uint64_t numTables = (uint64_t(dir[4]) << 8) | dir[5];
    if (uint64_t(offset) + 12 + numTables * 16 > size) return false;
    for (uint64_t i = 0; i < numTables; i++) {
        const unsigned char* rec = dir + 12 + i * 16;
        // Bytes 8 to 11 of a record hold the table's offset, counted from the start of the data
        // and not from the directory; bytes 12 to 15 hold its length.
        if (uint64_t(readU32(rec + 8)) + uint64_t(readU32(rec + 12)) > size) return false;
    }
    return true;
}

}  // namespace

void* atlasScratchAlloc(size_t size, void* user) {
    // stb_truetype used without an atlas (outside the renderer) allocates normally.
    if (!user) return std::malloc(size);
    FontAtlas* a = static_cast<FontAtlas*>(user);
    // Rounds up to a multiple of 16 to keep later pieces aligned; a request for 20 bytes takes 32.
    size = (size + 0xf) & ~size_t(0xf);
    if (size > size_t(ATLAS_SCRATCH_SIZE - a->nscratch)) return nullptr;
    unsigned char* p = a->scratch + a->nscratch;
    a->nscratch += int(size);
    return p;
}

void atlasScratchFree(void* ptr, void* user) {
    // Scratch pieces are released all at once before the next glyph.
    if (!user) std::free(ptr);
}

FontAtlas* createAtlas(const AtlasParams& params) {
    // Skyline nodes and glyph boxes store their coordinates as int16_t.
    if (params.width <= 0 || params.height <= 0 || params.width > INT16_MAX || params.height > INT16_MAX) {
        return nullptr;
    }
    FontAtlas* a = static_cast<FontAtlas*>(krdCalloc(1, sizeof(FontAtlas)));
    if (!a) return nullptr;
    a->params = params;

    a->scratch = static_cast<unsigned char*>(krdMalloc(ATLAS_SCRATCH_SIZE));
    a->nodes = static_cast<SkylineNode*>(krdMalloc(sizeof(SkylineNode) * kInitNodes));
    a->fonts = static_cast<AtlasFont**>(krdCalloc(kInitFonts, sizeof(AtlasFont*)));
    a->texData = static_cast<unsigned char*>(krdCalloc(size_t(params.width) * size_t(params.height), 1));
    // The structure was allocated zeroed, so deleteAtlas() finds no fonts and can clean up
    // whichever parts exist.
    if (!a->scratch || !a->nodes || !a->fonts || !a->texData) {
        deleteAtlas(a);
        return nullptr;
    }
    a->cnodes = kInitNodes;
    a->cfonts = kInitFonts;
    a->nnodes = 0;
    // One node across the full width at y 0 is the empty skyline.
    insertNode(a, 0, 0, 0, params.width);

    a->itw = 1.0f / float(params.width);
    a->ith = 1.0f / float(params.height);
    a->dirtyRect[0] = params.width;
    a->dirtyRect[1] = params.height;
    a->dirtyRect[2] = 0;
    a->dirtyRect[3] = 0;

    // Needs the skyline and the dirty rectangle set up above, since it packs a box and marks it as
    // changed.
    addWhiteRect(a, 2, 2);

    a->nstates = 1;
    AtlasState* st = &a->states[0];
    st->font = 0;
    // Without bit 2 or 4, x is the left edge of the text; bit 64 makes y the baseline.
    st->align = 1 | 64;
    st->roundGlyphs = 1;
    st->size = 12.0f;
    st->blur = 0.0f;
    st->spacing = 0.0f;
    return a;
}

void deleteAtlas(FontAtlas* a) {
    if (!a) return;
    for (int i = 0; i < a->nfonts; i++) freeFont(a->fonts[i]);
    krdFree(a->fonts);
    krdFree(a->texData);
    krdFree(a->nodes);
    krdFree(a->scratch);
    krdFree(a);
}

// Returns the font's index or -1. The bytes are not copied and are read again for new glyphs, so
// they must outlive the font. With freeData set, a successful call passes them to the atlas, which
// releases them with krdFree(); they have to come from the matching allocator.
int addFontFromMemory(FontAtlas* a, const char* name, unsigned char* data, int dataSize, int freeData) {
    if (!name || !data || dataSize <= 0) return -1;
    if (!krdGrow(a->fonts, a->cfonts, int64_t(a->nfonts) + 1, a->cfonts == 0 ? 8 : int64_t(a->cfonts) * 2))
        return -1;
    AtlasFont* font = static_cast<AtlasFont*>(krdCalloc(1, sizeof(AtlasFont)));
    if (!font) return -1;
    font->glyphs = static_cast<AtlasGlyph*>(krdMalloc(sizeof(AtlasGlyph) * kInitGlyphs));
    size_t nameLen = std::strlen(name);
    font->name = static_cast<char*>(krdMalloc(nameLen + 1));
    if (!font->glyphs || !font->name) {
        freeFont(font);
        return -1;
    }
    font->cglyphs = kInitGlyphs;
    font->nglyphs = 0;
    // Zero is a valid glyph index, so empty chains are marked with -1.
    for (int i = 0; i < ATLAS_HASH_SIZE; i++) font->lut[i] = -1;
    std::memcpy(font->name, name, nameLen + 1);

    font->data = data;
    font->dataSize = dataSize;
    font->freeData = 0;  // the caller keeps the bytes when adding fails

    a->nscratch = 0;
    // 28 bytes are the header plus one table record. For less, the offset becomes -1 and
    // fontTablesFit() refuses it.
    int offset = dataSize >= 28 ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    if (!fontTablesFit(data, dataSize, offset) || !stbtt_InitFont(&font->font, data, offset)) {
        freeFont(font);
        return -1;
    }
    // Directs the rasteriser's later allocations to this atlas's scratch block.
    font->font.userdata = a;
    font->freeData = static_cast<unsigned char>(freeData ? 1 : 0);

    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font->font, &ascent, &descent, &lineGap);
    // The line gap counts as ascent. With ascent 1800, descent -400 and gap 200, the height is
    // 2400, the ascender 0.833 and the descender -0.167; multiplied by the font size they give
    // pixels.
    ascent += lineGap;
    int fh = ascent - descent;
    if (fh == 0) fh = 1;
    font->ascender = float(ascent) / float(fh);
    font->descender = float(descent) / float(fh);
    font->lineh = font->ascender - font->descender;

    a->fonts[a->nfonts++] = font;
    return a->nfonts - 1;
}

// When a name was registered twice, the font added first is found.
int fontByName(FontAtlas* a, const char* name) {
    if (!name) return -1;
    for (int i = 0; i < a->nfonts; i++) {
        if (std::strcmp(a->fonts[i]->name, name) == 0) return i;
    }
    return -1;
}

AtlasState* atlasState(FontAtlas* a) { return &a->states[a->nstates - 1]; }

void setTextRounding(FontAtlas* a, int round) { atlasState(a)->roundGlyphs = round; }

int atlasAddRect(FontAtlas* a, int w, int h, int* rx, int* ry) {
    int bestH = INT_MAX, bestW = INT_MAX, bestI = -1, bestX = -1, bestY = -1;
    for (int i = 0; i < a->nnodes; i++) {
        int y = rectFits(a, i, w, h);
        if (y == -1) continue;
        // Prefers the position whose bottom edge is lowest in value, to keep the atlas filled from
        // the top. On a tie the narrower starting node wins, which saves wide levels for wide
        // boxes.
        if (y + h < bestH || (y + h == bestH && a->nodes[i].width < bestW)) {
            bestI = i;
            bestW = a->nodes[i].width;
            bestH = y + h;
            bestX = a->nodes[i].x;
            bestY = y;
        }
    }
    if (bestI == -1) return 0;
    if (!addSkylineLevel(a, bestI, bestX, bestY, w, h)) return 0;
    *rx = bestX;
    *ry = bestY;
    return 1;
}

int resetAtlas(FontAtlas* a, int width, int height) {
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return 0;
    // Reallocation comes before the other changes, so a failure returns with the dimensions,
    // skyline and glyphs still as they were.
    if (width != a->params.width || height != a->params.height) {
        unsigned char* data = static_cast<unsigned char*>(krdRealloc(a->texData, size_t(width) * size_t(height)));
        if (!data) return 0;
        a->texData = data;
    }
    std::memset(a->texData, 0, size_t(width) * size_t(height));
    a->params.width = width;
    a->params.height = height;
    a->itw = 1.0f / float(width);
    a->ith = 1.0f / float(height);

    a->nnodes = 0;
    insertNode(a, 0, 0, 0, width);

    a->dirtyRect[0] = width;
    a->dirtyRect[1] = height;
    a->dirtyRect[2] = 0;
    a->dirtyRect[3] = 0;

    for (int i = 0; i < a->nfonts; i++) {
        AtlasFont* font = a->fonts[i];
        // Glyph counts and hash chains have to be cleared together, or a chain would lead to
        // entries that no longer count. The glyph arrays keep their capacity.
        font->nglyphs = 0;
        for (int j = 0; j < ATLAS_HASH_SIZE; j++) font->lut[j] = -1;
    }
    addWhiteRect(a, 2, 2);
    return 1;
}

// Returns the cached or newly made glyph for this code point, size in tenths and blur. Null means
// a size below 2, no room in the atlas or no memory. With GLYPH_BITMAP_OPTIONAL an entry may carry
// metrics alone, which is enough for measuring.
AtlasGlyph* atlasGlyph(FontAtlas* a, AtlasFont* font, unsigned int codepoint, short isize, short iblur,
                       int bitmapOption) {
    if (isize < 2) return nullptr;
    // Clamping before the lookup lets blur 25 and blur 20 share one entry.
    if (iblur > kMaxBlur) iblur = kMaxBlur;
    if (iblur < 0) iblur = 0;
    int pad = iblur + 2;

    a->nscratch = 0;

    // Masking works as a modulo only while ATLAS_HASH_SIZE is a power of two.
    unsigned int h = hashInt(codepoint) & (ATLAS_HASH_SIZE - 1);
    AtlasGlyph* glyph = nullptr;
    for (int i = font->lut[h]; i != -1; i = font->glyphs[i].next) {
        AtlasGlyph* g = &font->glyphs[i];
        if (g->codepoint == codepoint && g->size == isize && g->blur == iblur) {
            // An entry made while measuring has x0 and y0 of -1. When the bitmap is needed, that
            // entry is completed in place instead of adding a second one to the chain.
            if (bitmapOption == GLYPH_BITMAP_OPTIONAL || (g->x0 >= 0 && g->y0 >= 0)) return g;
            glyph = g;
            break;
        }
    }

    float size = float(isize) / 10.0f;
    float scale = stbtt_ScaleForMappingEmToPixels(&font->font, size);
    // A character the font lacks yields index 0, the font's missing-glyph shape, so it is still
    // drawn.
    int g = stbtt_FindGlyphIndex(&font->font, int(codepoint));
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font->font, g, &advance, &lsb);
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetGlyphBitmapBox(&font->font, g, scale, scale, &bx0, &by0, &bx1, &by1);
    int gw = bx1 - bx0 + pad * 2;
    int gh = by1 - by0 + pad * 2;

    int gx = -1, gy = -1;
    // Room is taken before an entry is created, so a full atlas leaves no glyph in the chain that
    // claims a bitmap.
    if (bitmapOption == GLYPH_BITMAP_REQUIRED) {
        if (gw > a->params.width || gh > a->params.height || !atlasAddRect(a, gw, gh, &gx, &gy)) return nullptr;
    }

    if (!glyph) {
        glyph = allocGlyph(font);
        if (!glyph) return nullptr;
        glyph->codepoint = codepoint;
        glyph->size = isize;
        glyph->blur = iblur;
        glyph->next = font->lut[h];
        font->lut[h] = font->nglyphs - 1;
    }
    glyph->index = g;
    glyph->x0 = int16_t(gx);
    glyph->y0 = int16_t(gy);
    // Without a bitmap x0 is -1 and x1 is gw - 1, so the width still comes out as gw and measured
    // quads match drawn ones.
    glyph->x1 = int16_t(gx + gw);
    glyph->y1 = int16_t(gy + gh);
    glyph->xadv = int16_t(scale * float(advance) * 10.0f);
    glyph->xoff = int16_t(bx0 - pad);
    glyph->yoff = int16_t(by0 - pad);

    if (bitmapOption == GLYPH_BITMAP_OPTIONAL) return glyph;

    const int stride = a->params.width;
    // Drawing starts inside the padding, which leaves space for the blur to spread into.
    unsigned char* dst = &a->texData[(glyph->x0 + pad) + (glyph->y0 + pad) * stride];
    stbtt_MakeGlyphBitmapSubpixel(&font->font, dst, gw - pad * 2, gh - pad * 2, stride, scale, scale, 0.0f, 0.0f, g);

    // The outermost frame stays empty so that sampling never bleeds.
    dst = &a->texData[glyph->x0 + glyph->y0 * stride];
    for (int y = 0; y < gh; y++) {
        dst[y * stride] = 0;
        dst[gw - 1 + y * stride] = 0;
    }
    for (int x = 0; x < gw; x++) {
        dst[x] = 0;
        dst[x + (gh - 1) * stride] = 0;
    }

    if (iblur > 0) {
        a->nscratch = 0;
        blurBox(dst, gw, gh, stride, iblur);
    }

    extendDirty(a, glyph->x0, glyph->y0, glyph->x1, glyph->y1);
    return glyph;
}

float atlasTextBounds(FontAtlas* a, float x, float y, const char* str, const char* end, float* bounds) {
    AtlasState* st = atlasState(a);
    if (st->font < 0 || st->font >= a->nfonts) return 0.0f;
    AtlasFont* font = a->fonts[st->font];
    if (!font->data) return 0.0f;
    // Drops anything finer than a tenth: 12.34 becomes 123, or 12.3 pixels.
    short isize = short(st->size * 10.0f);
    short iblur = short(st->blur);
    float scale = stbtt_ScaleForMappingEmToPixels(&font->font, float(isize) / 10.0f);
    if (!end) end = str + std::strlen(str);

    y += vertAlign(font, st->align, isize);
    float minx = x, maxx = x, miny = y, maxy = y;
    float startx = x;
    unsigned int utf8state = 0, codepoint = 0;
    int prevGlyphIndex = -1;

    for (; str != end; ++str) {
        int r = decodeUtf8(&utf8state, &codepoint, static_cast<unsigned char>(*str));
        if (r != 1) continue;
        // Measuring asks for metrics only, so it uses no texture space.
        AtlasGlyph* glyph = atlasGlyph(a, font, codepoint, isize, iblur, GLYPH_BITMAP_OPTIONAL);
        if (glyph) {
            GlyphQuad q;
            glyphQuad(a, font, prevGlyphIndex, glyph, scale, st->spacing, &x, &y, &q);
            if (q.x0 < minx) minx = q.x0;
            if (q.x1 > maxx) maxx = q.x1;
            if (q.y0 < miny) miny = q.y0;
            if (q.y1 > maxy) maxy = q.y1;
        }
        prevGlyphIndex = glyph ? glyph->index : -1;
    }

    float advance = x - startx;
    // The glyphs were laid out from x to the right, so the box is shifted afterwards. An advance
    // of 80 moves it left by 80 for bit 4 and by 40 for bit 2.
    if (st->align & 4) {
        minx -= advance;
        maxx -= advance;
    } else if (st->align & 2) {
        minx -= advance * 0.5f;
        maxx -= advance * 0.5f;
    }
    if (bounds) {
        bounds[0] = minx;
        bounds[1] = miny;
        bounds[2] = maxx;
        bounds[3] = maxy;
    }
    return advance;
}

// Without a valid font the outputs are left untouched, so callers should preset them.
void vertMetrics(FontAtlas* a, float* ascender, float* descender, float* lineh) {
    AtlasState* st = atlasState(a);
    if (st->font < 0 || st->font >= a->nfonts) return;
    AtlasFont* font = a->fonts[st->font];
    short isize = short(st->size * 10.0f);
    if (ascender) *ascender = font->ascender * float(isize) / 10.0f;
    if (descender) *descender = font->descender * float(isize) / 10.0f;
    if (lineh) *lineh = font->lineh * float(isize) / 10.0f;
}

// Depends on font, size and alignment, not on the text. With bit 8 the ascender is added and taken
// off again, so miny equals the y passed in.
void lineBounds(FontAtlas* a, float y, float* miny, float* maxy) {
    AtlasState* st = atlasState(a);
    if (st->font < 0 || st->font >= a->nfonts) return;
    AtlasFont* font = a->fonts[st->font];
    short isize = short(st->size * 10.0f);
    y += vertAlign(font, st->align, isize);
    *miny = y - font->ascender * float(isize) / 10.0f;
    *maxy = *miny + font->lineh * float(isize) / 10.0f;
}

int textIterInit(FontAtlas* a, TextIter* iter, float x, float y, const char* str, const char* end,
                 int bitmapOption) {
    // Clearing first leaves the font null when setup fails, and textIterNext() then ends at once.
    std::memset(iter, 0, sizeof(*iter));
    AtlasState* st = atlasState(a);
    if (st->font < 0 || st->font >= a->nfonts) return 0;
    iter->font = a->fonts[st->font];
    if (!iter->font->data) return 0;

    iter->isize = short(st->size * 10.0f);
    iter->iblur = short(st->blur);
    iter->scale = stbtt_ScaleForMappingEmToPixels(&iter->font->font, float(iter->isize) / 10.0f);
    if (!end) end = str + std::strlen(str);

    // Aligned text is measured in full first to find its left edge, so its characters are decoded
    // twice.
    if (st->align & 4) {
        x -= atlasTextBounds(a, x, y, str, end, nullptr);
    } else if (st->align & 2) {
        x -= atlasTextBounds(a, x, y, str, end, nullptr) * 0.5f;
    }
    y += vertAlign(iter->font, st->align, iter->isize);

    iter->x = iter->nextx = x;
    iter->y = iter->nexty = y;
    iter->spacing = st->spacing;
    iter->str = str;
    iter->next = str;
    iter->end = end;
    iter->codepoint = 0;
    iter->prevGlyphIndex = -1;
    iter->bitmapOption = bitmapOption;
    return 1;
}

// Moves on by one code point and returns 1, even if its glyph could not be made. quad is then left
// unwritten and prevGlyphIndex is -1, which is how a caller can tell. str and next enclose the
// bytes just consumed.
int textIterNext(FontAtlas* a, TextIter* iter, GlyphQuad* quad) {
    const char* str = iter->next;
    iter->str = iter->next;
    if (!iter->font || str == iter->end) return 0;

    for (; str != iter->end; ++str) {
        if (decodeUtf8(&iter->utf8state, &iter->codepoint, static_cast<unsigned char>(*str)) != 1) continue;
        // The return below skips the loop's own increment, so the last byte is stepped over here.
        ++str;
        iter->x = iter->nextx;
        iter->y = iter->nexty;
        AtlasGlyph* glyph = atlasGlyph(a, iter->font, iter->codepoint, iter->isize, iter->iblur, iter->bitmapOption);
        if (glyph) {
            glyphQuad(a, iter->font, iter->prevGlyphIndex, glyph, iter->scale, iter->spacing, &iter->nextx,
                      &iter->nexty, quad);
        }
        iter->prevGlyphIndex = glyph ? glyph->index : -1;
        iter->next = str;
        return 1;
    }
    // Only an unfinished sequence was left.
    iter->next = str;
    return 0;
}

int atlasTakeDirty(FontAtlas* a, int* dirty) {
    // An empty rectangle returns 0 and leaves dirty unwritten. Otherwise the area is reported once
    // and cleared, so the caller has to use it before asking again.
    if (a->dirtyRect[0] >= a->dirtyRect[2] || a->dirtyRect[1] >= a->dirtyRect[3]) return 0;
    for (int i = 0; i < 4; i++) dirty[i] = a->dirtyRect[i];
    a->dirtyRect[0] = a->params.width;
    a->dirtyRect[1] = a->params.height;
    a->dirtyRect[2] = 0;
    a->dirtyRect[3] = 0;
    return 1;
}

}  // namespace krd
