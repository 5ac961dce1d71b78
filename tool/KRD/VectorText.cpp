/*
 * Draws, wraps and measures text in a vector canvas by driving a shared glyph atlas. Entry points
 * taking a string turn the current state into atlas settings, lay glyphs out in device pixels, and
 * divide results by the same scale to return to user units. Drawing turns glyph quads into
 * triangles, and when a glyph does not fit, pending triangles are drawn before a larger texture is
 * selected. Box functions repeatedly ask the line breaker for a few rows, place each one
 * themselves, and temporarily force left alignment in the shared state.
 */
#include <cmath>
#include <cstring>

#include "KRD/FontAtlas.h"
#include "KRD/VectorContext.h"
#include "KRD/VectorInternal.h"

namespace krd {

namespace {

// Text smaller than this many device pixels is not drawn: its glyphs would be
// unreadable and each size would take atlas space of its own.
constexpr float kMinTextPixels = 2.0f;

// Copies the current state's text settings, scaled to device pixels, into the atlas.
void setAtlasState(VectorContext* ctx, float scale) {
    VectorState* st = currentState(ctx);
    AtlasState* as = atlasState(ctx->fs);
    as->size = st->fontSize * scale;
    as->spacing = st->letterSpacing * scale;
    as->blur = st->fontBlur * scale;
    // Alignment is copied, so a later change to textAlign reaches the atlas only when this runs
    // again.
    as->align = st->textAlign;
    as->font = st->fontId;
}

// Draws the triangles with a copy of the fill paint, so the font image and the multiplied alpha do
// not leak into the state. The image is picked by fontImageIdx at call time, so quads must be
// drawn before that index moves on.
void renderText(VectorContext* ctx, FlatVertex* verts, int nverts) {
    VectorState* st = currentState(ctx);
    VectorPaint paint = st->fill;
    paint.image = ctx->fontImages[ctx->fontImageIdx];
    multiplyPaintAlpha(&paint, st->alpha);
    if (ctx->params.triangles) {
        ctx->params.triangles(ctx->params.user, &paint, st->compositeOperation, &st->scissor, verts, nverts,
                              ctx->fringeWidth);
    }
}

// Classes used for line breaking. CP_CJK is separate from CP_CHAR because a row may break before
// such a code point without a space.
enum CodepointType { CP_SPACE, CP_NEWLINE, CP_CHAR, CP_CJK };

// Classifies cp with the help of pcp, the code point before it. In "a\r\nb" the 13 follows 'a' and
// is a newline, then the 10 follows 13 and counts as a space, so the pair ends one row rather than
// two.
int codepointType(unsigned int cp, unsigned int pcp) {
    switch (cp) {
    case 9:
    case 11:
    case 12:
    case 32:
    case 0x00a0:
        return CP_SPACE;
    case 10:
        return pcp == 13 ? CP_SPACE : CP_NEWLINE;
    case 13:
        return pcp == 10 ? CP_SPACE : CP_NEWLINE;
    case 0x0085:
        return CP_NEWLINE;
    default:
        break;
    }
    // Ideographs, kana, Hangul and full-width forms. Ideographs above 0xFFFF are outside these
    // ranges and wrap like ordinary letters, at spaces.
    if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
        (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F) || (cp >= 0xAC00 && cp <= 0xD7AF)) {
        return CP_CJK;
    }
    return CP_CHAR;
}

// Checks the id against the fonts now loaded, which also rejects negative ids.
bool hasFont(VectorContext* ctx) {
    int id = currentState(ctx)->fontId;
    return id >= 0 && id < ctx->fs->nfonts;
}

}  // namespace

// Device pixels per user unit: a transform scale of 1.5 at a pixel ratio of 2 gives 3, so a size
// of 10 is rasterised at 30 pixels.
float textScale(VectorContext* ctx) {
    return transformFontScale(currentState(ctx)->xform) * ctx->devicePxRatio;
}

// Uploads the atlas area changed since it was last taken, and does nothing if there is none. It
// targets the current font image, so it has to run before fontImageIdx changes.
void flushTextTexture(VectorContext* ctx) {
    int dirty[4];
    if (!atlasTakeDirty(ctx->fs, dirty)) return;
    int fontImage = ctx->fontImages[ctx->fontImageIdx];
    if (fontImage != 0 && ctx->params.updateTexture) {
        // The dirty area is held as two corners: {10, 20, 50, 60} becomes position 10, 20 with
        // size 40 by 40. The pixel pointer is the start of the whole atlas, not of the area.
        ctx->params.updateTexture(ctx->params.user, fontImage, dirty[0], dirty[1], dirty[2] - dirty[0],
                                  dirty[3] - dirty[1], ctx->fs->texData);
    }
}

// Moves to the next font image and resets the atlas to its size. Returns 0 when the last slot is
// already in use, otherwise 1. After a 1 the caller must look its glyph up again, and any quads
// built for the old image must already be drawn.
int growTextAtlas(VectorContext* ctx) {
    flushTextTexture(ctx);
    if (ctx->fontImageIdx >= MAX_FONT_IMAGES - 1) return 0;
    int iw, ih;
    // A slot filled by an earlier growth is reused at its existing size.
    if (ctx->fontImages[ctx->fontImageIdx + 1] != 0) {
        iw = 0;
        ih = 0;
        imageSize(ctx, ctx->fontImages[ctx->fontImageIdx + 1], &iw, &ih);
    } else {
        iw = 0;
        ih = 0;
        imageSize(ctx, ctx->fontImages[ctx->fontImageIdx], &iw, &ih);
        // The sizes were zeroed first, so an image with no usable size is noticed here and the
        // atlas's own size is used.
        if (iw <= 0 || ih <= 0) {
            iw = ctx->fs->params.width;
            ih = ctx->fs->params.height;
        }
        // Doubles the shorter side, or the width when both are equal: 512x512 becomes 1024x512,
        // then 1024x1024. If either side passes the limit, both are set to it.
        if (iw > ih) ih *= 2;
        else iw *= 2;
        if (iw > MAX_FONT_TEXTURE || ih > MAX_FONT_TEXTURE) iw = ih = MAX_FONT_TEXTURE;
        ctx->fontImages[ctx->fontImageIdx + 1] =
            ctx->params.createTexture ? ctx->params.createTexture(ctx->params.user, TEXTURE_ALPHA, iw, ih, 0, nullptr)
                                      : 0;
    }
    ++ctx->fontImageIdx;
    if (iw <= 0 || ih <= 0) {
        iw = ctx->fs->params.width;
        ih = ctx->fs->params.height;
    }
    resetAtlas(ctx->fs, iw, ih);
    return 1;
}

// The font bytes and the freeData flag go straight to the atlas; nothing is copied or released
// here.
int createFontFromMemory(VectorContext* ctx, const char* name, unsigned char* data, int size, int freeData) {
    return addFontFromMemory(ctx->fs, name, data, size, freeData);
}

// Returns -1 for a null name, the same id the text functions treat as no font.
int findFont(VectorContext* ctx, const char* name) {
    if (!name) return -1;
    return fontByName(ctx->fs, name);
}

// The inner call picks the overload that takes the atlas, so this does not recurse.
void setTextRounding(VectorContext* ctx, int round) { setTextRounding(ctx->fs, round); }

// Draws one run without wrapping and returns the pen's x after it in user units, or x unchanged
// without a usable font or string. A null end means the string is zero-terminated. Glyphs are laid
// out at their final pixel size, then each corner is scaled back and put through the transform; at
// scale 2, x = 10 is laid out at 20 and divided by 2 again.
float text(VectorContext* ctx, float x, float y, const char* string, const char* end) {
    VectorState* st = currentState(ctx);
    if (st->fontId == -1 || !hasFont(ctx) || !string) return x;
    if (!end) end = string + std::strlen(string);

    float scale = textScale(ctx);
    float invscale = 1.0f / scale;
    setAtlasState(ctx, scale);

    if (st->fontSize * scale < kMinTextPixels) {
        // Too small to draw; the pen still moves by the text's advance.
        return x + atlasTextBounds(ctx->fs, x * scale, y * scale, string, end, nullptr) * invscale;
    }

    long long nbytes = end - string;
    if (nbytes > (1 << 24)) nbytes = 1 << 24;  // longer runs are cut, never overflow the count
    // Each code point takes at least one byte and each glyph six vertices, so six per byte is
    // enough. At the cap this is 6 * 2^24 = 100663296, which fits an int.
    int cverts = int((nbytes > 2 ? nbytes : 2) * 6);
    FlatVertex* verts = allocTempVerts(ctx, cverts);
    if (!verts) return x;
    int nverts = 0;

    TextIter iter, prevIter;
    GlyphQuad q;
    textIterInit(ctx->fs, &iter, x * scale, y * scale, string, end, GLYPH_BITMAP_REQUIRED);
    // prevIter holds the position before the glyph about to be fetched, so that glyph can be
    // retried after the atlas changes.
    prevIter = iter;
    while (textIterNext(ctx->fs, &iter, &q)) {
        if (iter.prevGlyphIndex == -1) {
            // The glyph did not fit: draw what is done and move to a larger texture.
            if (nverts != 0) {
                // These quads refer to the current image. Growing first would draw them with the
                // new texture and wrong coordinates.
                flushTextTexture(ctx);
                renderText(ctx, verts, nverts);
                nverts = 0;
            }
            if (!growTextAtlas(ctx)) {
                ctx->atlasFull = 1;
                break;
            }
            iter = prevIter;
            textIterNext(ctx->fs, &iter, &q);
            // A glyph that still fails right after the reset ends the run, instead of using up
            // further images.
            if (iter.prevGlyphIndex == -1) {
                break;
            }
        }
        prevIter = iter;
        float c[4 * 2];
        // A negative determinant means the transform mirrors, which would reverse the triangles'
        // winding. Swapping y together with t reverses it back while each texture edge stays on
        // its own side of the glyph.
        if (st->xform[0] * st->xform[3] - st->xform[2] * st->xform[1] < 0.0f) {
            float tmp = q.y0;
            q.y0 = q.y1;
            q.y1 = tmp;
            tmp = q.t0;
            q.t0 = q.t1;
            q.t1 = tmp;
        }
        transformPoint(&c[0], &c[1], st->xform, q.x0 * invscale, q.y0 * invscale);
        transformPoint(&c[2], &c[3], st->xform, q.x1 * invscale, q.y0 * invscale);
        transformPoint(&c[4], &c[5], st->xform, q.x1 * invscale, q.y1 * invscale);
        transformPoint(&c[6], &c[7], st->xform, q.x0 * invscale, q.y1 * invscale);
        // Glyphs beyond the capped buffer are left out, though the pen still moves past them.
        if (nverts + 6 <= cverts) {
            vset(&verts[nverts + 0], c[0], c[1], q.s0, q.t0);
            vset(&verts[nverts + 1], c[4], c[5], q.s1, q.t1);
            vset(&verts[nverts + 2], c[2], c[3], q.s1, q.t0);
            vset(&verts[nverts + 3], c[0], c[1], q.s0, q.t0);
            vset(&verts[nverts + 4], c[6], c[7], q.s0, q.t1);
            vset(&verts[nverts + 5], c[4], c[5], q.s1, q.t1);
            nverts += 6;
        }
    }

    // Upload before drawing, so the texture holds the new glyphs that the last quads sample.
    flushTextTexture(ctx);
    if (nverts > 0) renderText(ctx, verts, nverts);
    return iter.nextx * invscale;
}

// Splits text into at most maxRows rows and returns how many were filled. Rows point into the
// caller's string, and the last row's next is where to resume. With glyphs one unit wide and a
// limit of 4, "aa bb" reaches 5 at the last b, so "aa" is emitted with width 2 and next at "bb",
// which becomes the second row.
int textBreakLines(VectorContext* ctx, const char* string, const char* end, float breakRowWidth, TextRow* rows,
                   int maxRows) {
    VectorState* st = currentState(ctx);
    if (maxRows <= 0 || st->fontId == -1 || !hasFont(ctx) || !string) return 0;
    if (!end) end = string + std::strlen(string);
    if (string == end) return 0;

    float scale = textScale(ctx);
    float invscale = 1.0f / scale;
    setAtlasState(ctx, scale);
    // The limit is compared with pen positions, which are in device pixels.
    breakRowWidth *= scale;

    // Row geometry is kept relative to the row's start x, in device pixels.
    int nrows = 0;
    // A null rowStart means no row is open, so spaces are skipped until a visible code point opens
    // one.
    const char* rowStart = nullptr;
    const char* rowEnd = nullptr;
    float rowStartX = 0, rowWidth = 0, rowMinX = 0, rowMaxX = 0;
    const char* breakEnd = nullptr;  // end of the last complete word
    float breakWidth = 0, breakMaxX = 0;
    const char* wordStart = nullptr;  // start of the last word
    float wordStartX = 0, wordMinX = 0;
    int ptype = CP_SPACE;
    unsigned int pcodepoint = 0;

    // Stores a row in user units. It does not check capacity itself, so each call inside the loop
    // must be followed by the maxRows test.
    auto emit = [&](const char* rs, const char* re, const char* next, float w, float mn, float mx) {
        rows[nrows].start = rs;
        rows[nrows].end = re;
        rows[nrows].next = next;
        rows[nrows].width = w * invscale;
        rows[nrows].minx = mn * invscale;
        rows[nrows].maxx = mx * invscale;
        nrows++;
    };

    TextIter iter, prevIter;
    GlyphQuad q;
    textIterInit(ctx->fs, &iter, 0, 0, string, end, GLYPH_BITMAP_OPTIONAL);
    prevIter = iter;
    // Measuring never needs atlas space; only a lookup that failed for want of
    // it is worth a larger texture, and text below the drawn size never is.
    const bool mayGrow = st->fontSize * scale >= kMinTextPixels;
    while (textIterNext(ctx->fs, &iter, &q)) {
        // Retries the same code point from the saved iterator once the atlas has grown.
        if (iter.prevGlyphIndex < 0 && mayGrow && growTextAtlas(ctx)) {
            iter = prevIter;
            textIterNext(ctx->fs, &iter, &q);
        }
        prevIter = iter;
        if (iter.prevGlyphIndex < 0) {
            // No metrics for this code point: it takes no room.
            q.x0 = q.x1 = iter.x;
            q.y0 = q.y1 = iter.y;
        }
        int type = codepointType(iter.codepoint, pcodepoint);
        bool visible = type == CP_CHAR || type == CP_CJK;

        if (type == CP_NEWLINE) {
            // A newline with no open row yields an empty row, so "a\n\nb" gives "a", an empty row
            // and "b".
            if (rowStart) emit(rowStart, rowEnd, iter.next, rowWidth, rowMinX, rowMaxX);
            else emit(iter.str, iter.str, iter.next, 0, 0, 0);
            if (nrows >= maxRows) return nrows;
            rowStart = rowEnd = breakEnd = wordStart = nullptr;
            rowStartX = rowWidth = rowMinX = rowMaxX = 0;
        } else if (!rowStart) {
            if (visible) {
                rowStart = iter.str;
                rowEnd = iter.next;
                rowStartX = iter.x;
                rowWidth = iter.nextx - rowStartX;
                rowMinX = q.x0 - rowStartX;
                rowMaxX = q.x1 - rowStartX;
                wordStart = iter.str;
                wordStartX = iter.x;
                wordMinX = q.x0;
                // breakEnd equal to rowStart marks that no word has ended in this row yet.
                breakEnd = rowStart;
                breakWidth = 0;
                breakMaxX = 0;
            }
        } else {
            // A space after a character, or any CJK code point, ends a word.
            if ((type == CP_SPACE && (ptype == CP_CHAR || ptype == CP_CJK)) || type == CP_CJK) {
                // rowEnd and the row sizes still describe the last visible code point before this
                // one, since they are updated at the bottom of the loop. A break here therefore
                // leaves out both the space and the new CJK code point.
                breakEnd = rowEnd;
                breakWidth = rowWidth;
                breakMaxX = rowMaxX;
            }
            // A character after a space, or any CJK code point, starts one.
            if ((visible && ptype == CP_SPACE) || type == CP_CJK) {
                wordStart = iter.str;
                wordStartX = iter.x;
                wordMinX = q.x0;
            }
            // Spaces do not trigger a break and are not counted in the width until a visible code
            // point follows them.
            if (visible && iter.nextx - rowStartX > breakRowWidth) {
                if (breakEnd == rowStart) {
                    // No word ends in this row: break just before this code point.
                    emit(rowStart, rowEnd, iter.str, rowWidth, rowMinX, rowMaxX);
                    if (nrows >= maxRows) return nrows;
                    // The new row takes this code point even if it alone exceeds the limit, so
                    // each row consumes some text and callers that loop make progress.
                    rowStart = iter.str;
                    rowStartX = iter.x;
                    rowMinX = q.x0 - rowStartX;
                    wordStart = iter.str;
                    wordStartX = iter.x;
                    wordMinX = q.x0;
                } else {
                    // Break after the last complete word; the next row starts with the last word.
                    emit(rowStart, breakEnd, wordStart, breakWidth, rowMinX, breakMaxX);
                    if (nrows >= maxRows) return nrows;
                    rowStart = wordStart;
                    rowStartX = wordStartX;
                    rowMinX = wordMinX - rowStartX;
                }
                // The new row has no finished word yet; its end and width are filled in just below
                // from the current code point.
                breakEnd = rowStart;
                breakWidth = 0;
                breakMaxX = 0;
                rowMaxX = q.x1 - rowStartX;
            }
            if (visible) {
                rowEnd = iter.next;
                rowWidth = iter.nextx - rowStartX;
                if (q.x1 - rowStartX > rowMaxX) rowMaxX = q.x1 - rowStartX;
            }
        }
        pcodepoint = iter.codepoint;
        ptype = type;
    }

    // The last row has no newline after it; next is set to end so that callers stop.
    if (rowStart) emit(rowStart, rowEnd, end, rowWidth, rowMinX, rowMaxX);
    return nrows;
}

// Draws wrapped text from x, y downwards, fetching two rows at a time and resuming at the last
// row's next. Horizontal alignment is worked out here against breakRowWidth, while vertical
// alignment is left to text().
void textBox(VectorContext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end) {
    VectorState* st = currentState(ctx);
    if (st->fontId == -1 || !hasFont(ctx) || !string) return;
    if (!end) end = string + std::strlen(string);

    int oldAlign = st->textAlign;
    int halign = st->textAlign & (ALIGN_LEFT | ALIGN_CENTER | ALIGN_RIGHT);
    int valign = st->textAlign & (ALIGN_TOP | ALIGN_MIDDLE | ALIGN_BOTTOM | ALIGN_BASELINE);

    float scale = textScale(ctx);
    setAtlasState(ctx, scale);
    float lineh = 0;
    vertMetrics(ctx->fs, nullptr, nullptr, &lineh);
    lineh /= scale;

    // Each row's x already includes its alignment offset; leaving centre or right set would make
    // text() shift it a second time.
    st->textAlign = ALIGN_LEFT | valign;

    TextRow rows[2];
    int nrows;
    while ((nrows = textBreakLines(ctx, string, end, breakRowWidth, rows, 2)) > 0) {
        for (int i = 0; i < nrows; i++) {
            const TextRow* row = &rows[i];
            if (halign & ALIGN_LEFT) text(ctx, x, y, row->start, row->end);
            else if (halign & ALIGN_CENTER) text(ctx, x + breakRowWidth * 0.5f - row->width * 0.5f, y, row->start, row->end);
            else if (halign & ALIGN_RIGHT) text(ctx, x + breakRowWidth - row->width, y, row->start, row->end);
            y += lineh * st->lineHeight;
        }
        string = rows[nrows - 1].next;
        if (string >= end) break;
    }

    // The state belongs to the caller, so a return added above would leave it left-aligned.
    st->textAlign = oldAlign;
}

// Returns the run's advance, not an end position, and fills bounds, if given, as min x, min y, max
// x, max y in user units.
float textBounds(VectorContext* ctx, float x, float y, const char* string, const char* end, float* bounds) {
    VectorState* st = currentState(ctx);
    if (st->fontId == -1 || !hasFont(ctx) || !string) {
        if (bounds) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
        return 0.0f;
    }
    if (!end) end = string + std::strlen(string);
    float scale = textScale(ctx);
    float invscale = 1.0f / scale;
    setAtlasState(ctx, scale);

    float width = atlasTextBounds(ctx->fs, x * scale, y * scale, string, end, bounds);
    if (bounds) {
        // Replaces the glyphs' vertical extent with that of the line, so the height does not
        // depend on which letters the string has.
        lineBounds(ctx->fs, y * scale, &bounds[1], &bounds[3]);
        bounds[0] *= invscale;
        bounds[1] *= invscale;
        bounds[2] *= invscale;
        bounds[3] *= invscale;
    }
    return width * invscale;
}

// Walks the rows as textBox does but gathers their extents instead of drawing. The row offsets and
// the y step must match textBox, or the box will not fit what is drawn.
void textBoxBounds(VectorContext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end,
                   float* bounds) {
    VectorState* st = currentState(ctx);
    if (st->fontId == -1 || !hasFont(ctx) || !string) {
        if (bounds) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
        return;
    }
    if (!end) end = string + std::strlen(string);

    int oldAlign = st->textAlign;
    int halign = st->textAlign & (ALIGN_LEFT | ALIGN_CENTER | ALIGN_RIGHT);
    int valign = st->textAlign & (ALIGN_TOP | ALIGN_MIDDLE | ALIGN_BOTTOM | ALIGN_BASELINE);

    float scale = textScale(ctx);
    float invscale = 1.0f / scale;
    setAtlasState(ctx, scale);
    float lineh = 0;
    vertMetrics(ctx->fs, nullptr, nullptr, &lineh);
    lineh *= invscale;

    st->textAlign = ALIGN_LEFT | valign;

    float rminy = 0, rmaxy = 0;
    // Copies the changed alignment, which the earlier call could not have seen.
    setAtlasState(ctx, scale);
    // Measured at y = 0, so the results are offsets that can be added to each row's y.
    lineBounds(ctx->fs, 0, &rminy, &rmaxy);
    rminy *= invscale;
    rmaxy *= invscale;

    // The box starts as the point x, y and only grows, so it includes that point even when a
    // right-aligned row begins further along. Text with no rows leaves just the point.
    float minx = x, maxx = x, miny = y, maxy = y;
    TextRow rows[2];
    int nrows;
    while ((nrows = textBreakLines(ctx, string, end, breakRowWidth, rows, 2)) > 0) {
        for (int i = 0; i < nrows; i++) {
            const TextRow* row = &rows[i];
            float dx = 0;
            if (halign & ALIGN_LEFT) dx = 0;
            else if (halign & ALIGN_CENTER) dx = breakRowWidth * 0.5f - row->width * 0.5f;
            else if (halign & ALIGN_RIGHT) dx = breakRowWidth - row->width;
            minx = minf(minx, x + row->minx + dx);
            maxx = maxf(maxx, x + row->maxx + dx);
            miny = minf(miny, y + rminy);
            maxy = maxf(maxy, y + rmaxy);
            y += lineh * st->lineHeight;
        }
        string = rows[nrows - 1].next;
        if (string >= end) break;
    }

    st->textAlign = oldAlign;
    if (bounds) {
        bounds[0] = minx;
        bounds[1] = miny;
        bounds[2] = maxx;
        bounds[3] = maxy;
    }
}

}  // namespace krd
