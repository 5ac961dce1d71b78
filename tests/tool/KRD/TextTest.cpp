// Text through the vector core: glyph quads, atlas upload and growth, rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KrdTestUtil.h"

using namespace krd;
using namespace krdtest;

namespace {

// A context on the recording back end with one font loaded and selected. triangles() returns
// pointers into backend.calls, so they must not be used once the calls are cleared.
struct TextCtx : Ctx {
    explicit TextCtx(float dpr = 1.0f) : Ctx(1, dpr) {
        // The tests rely on this font having id 0: they select face 0 and read fs->fonts[0]
        // directly.
        EXPECT_EQ(addFont(), 0);
        fontFaceId(ctx, 0);
    }
    std::vector<const RecordedCall*> triangles() const {
        std::vector<const RecordedCall*> out;
        for (const RecordedCall& c : backend.calls) {
            if (c.kind == RecordedCall::Triangles) out.push_back(&c);
        }
        return out;
    }
    // Follows fontImageIdx, so after the atlas has grown it gives the newest texture; at() throws
    // if the back end does not know the id.
    const RecordedTexture& currentFontTexture() const {
        return backend.textures.at(ctx->fontImages[ctx->fontImageIdx]);
    }
};

// Pen advance of a whole string from x = 0, used as the yardstick for row widths.
float advance(VectorContext* ctx, const std::string& s) { return textBounds(ctx, 0, 0, s.c_str(), nullptr, nullptr); }

}  // namespace

// Five glyphs of two triangles each make 5 * 6 = 30 vertices in a single call, which shows that a
// run of text is batched.
TEST(Text, GlyphsBecomeSixVerticesWithTheFontTexture) {
    TextCtx c;
    fillColor(c.ctx, RHIPainterColor{0.2f, 0.4f, 0.6f, 0.8f});
    currentState(c.ctx)->alpha = 0.5f;
    float x = text(c.ctx, 10, 50, "Hello", nullptr);
    auto tris = c.triangles();
    ASSERT_EQ(tris.size(), 1u);
    const RecordedCall& call = *tris[0];
    EXPECT_EQ(call.verts.size(), 30u);
    EXPECT_EQ(call.paint.image, c.ctx->fontImages[0]);
    // The state's alpha multiplies the fill's: 0.8 * 0.5 = 0.4. The green channel keeps its 0.4,
    // so the colour is not premultiplied at this stage.
    EXPECT_FLOAT_EQ(call.paint.innerColor.a, 0.4f);
    EXPECT_FLOAT_EQ(call.paint.outerColor.a, 0.4f);
    EXPECT_EQ(call.paint.innerColor.g, 0.4f);
    EXPECT_EQ(call.fringe, 1.0f);
    for (const FlatVertex& v : call.verts) {
        ASSERT_TRUE(finite(v));
        EXPECT_GE(v.u, 0.0f);
        EXPECT_LE(v.u, 1.0f);
    }
    // Triangle layout of a quad: (x0,y0) (x1,y1) (x1,y0) (x0,y0) (x0,y1) (x1,y1).
    const FlatVertex* q = call.verts.data();
    EXPECT_EQ(q[0].x, q[3].x);
    EXPECT_EQ(q[1].x, q[2].x);
    EXPECT_EQ(q[1].y, q[5].y);
    EXPECT_EQ(q[0].y, q[2].y);
    EXPECT_EQ(q[4].x, q[0].x);
    EXPECT_EQ(q[4].y, q[1].y);

    EXPECT_FLOAT_EQ(x, 10 + advance(c.ctx, "Hello"));
    // The back end's texture holds exactly the atlas's bitmap.
    const RecordedTexture& t = c.currentFontTexture();
    // The first atlas is 512 x 512 with one byte per texel.
    ASSERT_EQ(t.data.size(), size_t(512 * 512));
    EXPECT_EQ(std::memcmp(t.data.data(), c.ctx->fs->texData, t.data.size()), 0);
    // Drawing the same text again rasterises and uploads nothing.
    int updates = c.backend.updates;
    text(c.ctx, 10, 80, "Hello", nullptr);
    EXPECT_EQ(c.backend.updates, updates);
}

// Positions start at fractions (0.3, 20.3) so that rounding on and rounding off give different
// quads.
TEST(Text, GlyphRounding) {
    for (int round : {1, 0}) {
        TextCtx c;
        setTextRounding(c.ctx, round);
        text(c.ctx, 0.3f, 20.3f, "ab", nullptr);
        auto tris = c.triangles();
        ASSERT_EQ(tris.size(), 1u);
        ASSERT_EQ(tris[0]->verts.size(), 12u);
        const FlatVertex& a = tris[0]->verts[0];
        // Vertex 6 is the first corner of the second glyph's quad.
        const FlatVertex& b = tris[0]->verts[6];
        AtlasFont* f = c.ctx->fs->fonts[0];
        // Atlas sizes are in tenths of a pixel: 160 stands for the 16 pixel font that the kerning
        // scale below uses. The advance xadv is in tenths as well.
        const AtlasGlyph* ga = atlasGlyph(c.ctx->fs, f, 'a', 160, 0, GLYPH_BITMAP_OPTIONAL);
        const AtlasGlyph* gb = atlasGlyph(c.ctx->fs, f, 'b', 160, 0, GLYPH_BITMAP_OPTIONAL);
        float scale = stbtt_ScaleForMappingEmToPixels(&f->font, 16.0f);
        float kern = float(stbtt_GetGlyphKernAdvance(&f->font, ga->index, gb->index)) * scale;
        if (round) {
            EXPECT_EQ(a.x, std::trunc(a.x));
            EXPECT_EQ(a.y, std::trunc(a.y));
            EXPECT_EQ(b.x, std::trunc(b.x));
            // With rounding, the advance is rounded by itself before the kerning is added: an xadv
            // of 87 gives trunc(8.7 + 0.5) = 9. The pen keeps its fraction of 0.3, and it is the
            // quad's corner that is snapped afterwards.
            float pen = 0.3f + std::trunc(ga->xadv / 10.0f + 0.5f) + kern;
            EXPECT_EQ(b.x, std::trunc(pen + 0.5f + float(gb->xoff + 1)));
        } else {
            // Without rounding the pen moves by the exact tenths and the corner keeps its
            // fraction.
            EXPECT_FLOAT_EQ(a.x, 0.3f + float(ga->xoff + 1));
            EXPECT_FLOAT_EQ(b.x, 0.3f + ga->xadv / 10.0f + kern + float(gb->xoff + 1));
        }
    }
}

// The same text at ratios 1 and 2 must land on the same logical positions, while its glyphs are
// rasterised at twice the size for ratio 2.
TEST(Text, DevicePixelRatioScalesGlyphsNotPositions) {
    TextCtx c1(1.0f), c2(2.0f);
    setTextRounding(c1.ctx, 0);
    setTextRounding(c2.ctx, 0);
    float x1 = text(c1.ctx, 5, 30, "Wg", nullptr);
    float x2 = text(c2.ctx, 5, 30, "Wg", nullptr);
    // The advances come from glyphs measured at two different sizes, so the pen ends agree within
    // a tolerance and not exactly.
    EXPECT_NEAR(x1, x2, 0.2f);
    // 16 pixels * ratio 2, in tenths, is 320.
    EXPECT_EQ(c2.ctx->fs->fonts[0]->glyphs[0].size, 320);
    auto t1 = c1.triangles(), t2 = c2.triangles();
    ASSERT_EQ(t2.size(), 1u);
    EXPECT_NEAR(t1[0]->verts[0].x, t2[0]->verts[0].x, 1.0f);
    // The fringe is one device pixel expressed in logical units: 1 / 2 = 0.5.
    EXPECT_EQ(t2[0]->fringe, 0.5f);
}

// Sizes below 2 must give no draw call, no new atlas step and no new texture. The pen still must
// not move backwards.
TEST(Text, TinyTextDrawsNothingAndKeepsTheAtlas) {
    for (float size : {0.01f, 0.15f, 1.0f, 1.99f}) {
        TextCtx c;
        fontSize(c.ctx, size);
        float x = text(c.ctx, 10, 10, "tiny text", nullptr);
        EXPECT_TRUE(c.triangles().empty()) << size;
        EXPECT_EQ(c.ctx->fontImageIdx, 0) << size;
        EXPECT_EQ(c.backend.textures.size(), 1u) << size;
        EXPECT_GE(x, 10.0f) << size;
        // Measuring and breaking rows at that size leave the atlas alone too.
        TextRow rows[2];
        textBreakLines(c.ctx, "tiny text", nullptr, 100, rows, 2);
        float b[4];
        textBounds(c.ctx, 0, 0, "tiny", nullptr, b);
        textBox(c.ctx, 0, 0, 100, "tiny text", nullptr);
        EXPECT_EQ(c.ctx->fontImageIdx, 0) << size;
        EXPECT_EQ(c.backend.textures.size(), 1u) << size;
        EXPECT_TRUE(c.triangles().empty()) << size;
    }
    TextCtx c;
    // Size 2 is the other side of the limit: it draws again, where 1.99 did not.
    fontSize(c.ctx, 2.0f);
    text(c.ctx, 10, 10, "ok", nullptr);
    EXPECT_EQ(c.triangles().size(), 1u);
}

// Font ids -1 and 5 name no loaded font. Every call must then leave the pen alone, measure zero
// and draw nothing.
TEST(Text, NoFace) {
    TextCtx c;
    for (int id : {-1, 5}) {
        fontFaceId(c.ctx, id);
        // The nines show that the bounds are really written as zeros and not just left untouched.
        float b[4] = {9, 9, 9, 9};
        EXPECT_EQ(text(c.ctx, 3, 4, "abc", nullptr), 3.0f);
        EXPECT_EQ(textBounds(c.ctx, 3, 4, "abc", nullptr, b), 0.0f);
        for (float v : b) EXPECT_EQ(v, 0.0f);
        float bb[4] = {9, 9, 9, 9};
        textBoxBounds(c.ctx, 3, 4, 100, "abc", nullptr, bb);
        for (float v : bb) EXPECT_EQ(v, 0.0f);
        TextRow rows[2];
        EXPECT_EQ(textBreakLines(c.ctx, "abc", nullptr, 100, rows, 2), 0);
        textBox(c.ctx, 0, 0, 100, "abc", nullptr);
    }
    EXPECT_TRUE(c.triangles().empty());
}

TEST(Text, Bounds) {
    TextCtx c;
    float b[4];
    float adv = textBounds(c.ctx, 10, 40, "Hello", nullptr, b);
    EXPECT_GT(adv, 20.0f);
    // Two pixels of slack on either side allow for glyphs whose ink starts after the pen or ends
    // before the advance.
    EXPECT_LE(b[0], 12.0f);
    EXPECT_GE(b[2], 10 + adv - 2);
    // Vertical extent is the line: ascender above the baseline, line height in all.
    AtlasFont* f = c.ctx->fs->fonts[0];
    // y grows downwards, so the top is the baseline minus the ascender. Ascender and lineh are
    // fractions of the font size, hence the factor 16.
    EXPECT_NEAR(b[1], 40 - f->ascender * 16, 1e-3f);
    EXPECT_NEAR(b[3] - b[1], f->lineh * 16, 1e-3f);

    float e[4];
    // Empty text gives a box without area at the given position, here (7, 9).
    textBoxBounds(c.ctx, 7, 9, 100, "", nullptr, e);
    EXPECT_EQ(e[0], 7.0f);
    EXPECT_EQ(e[1], 9.0f);
    EXPECT_EQ(e[2], 7.0f);
    EXPECT_EQ(e[3], 9.0f);

    // Two rows: one line height apart, each as wide as its text.
    textLineHeight(c.ctx, 1.5f);
    // One pixel wider than a single word, so the second "Hello" has to go to a row of its own.
    float w = advance(c.ctx, "Hello") + 1;
    float tb[4];
    textBoxBounds(c.ctx, 0, 20, w, "Hello Hello", nullptr, tb);
    EXPECT_NEAR(tb[1], 20 - f->ascender * 16, 1e-3f);
    // The second baseline lies lineh * 16 * 1.5 below 20. The part under it is lineh - ascender
    // without the 1.5: the line height factor spreads the rows but does not stretch the last one.
    EXPECT_NEAR(tb[3], 20 + f->lineh * 16 * 1.5f + (f->lineh - f->ascender) * 16, 1e-3f);
    EXPECT_LE(tb[2], w + 1);
}

// The width holds one word, so three words give three rows, and each row is a draw call of its own
// with 5 * 6 vertices.
TEST(Text, TextBoxDrawsRowsOneLineApart) {
    TextCtx c;
    textLineHeight(c.ctx, 1.1f);
    float w = advance(c.ctx, "Hello") + 1;
    textBox(c.ctx, 5, 30, w, "Hello Hello Hello", nullptr);
    auto tris = c.triangles();
    ASSERT_EQ(tris.size(), 3u);
    AtlasFont* f = c.ctx->fs->fonts[0];
    float lineh = f->lineh * 16 * 1.1f;
    // Each row draws the same glyphs, one line height lower.
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(tris[size_t(i)]->verts.size(), 30u);
        EXPECT_EQ(tris[size_t(i)]->verts[0].x, tris[0]->verts[0].x);
        // The tolerance of 1 leaves room for rows snapped to whole pixels, as the spacing itself
        // is fractional.
        EXPECT_NEAR(tris[size_t(i)]->verts[0].y - tris[0]->verts[0].y, lineh * float(i), 1.0f) << i;
    }
    // After drawing its rows, textBox must leave the state's alignment at left on the baseline.
    EXPECT_EQ(currentState(c.ctx)->textAlign, ALIGN_LEFT | ALIGN_BASELINE);
}

// A broken sequence must vanish without a glyph and without taking the valid characters around it
// along.
TEST(Text, InvalidUtf8IsSkipped) {
    struct Row {
        const char* s;
        size_t verts;
    };
    // The literals are split before "ab" and "a" because a hex escape would otherwise swallow
    // those letters as further digits. The last row is valid: two bytes forming one character,
    // thus 6 vertices.
    const Row rows[] = {{"a\xE4", 6}, {"\xFF\xFE" "ab", 12}, {"a\xC3", 6}, {"\xE4\xB8" "a", 6}, {"\xC3\xA9", 6}};
    for (const Row& r : rows) {
        TextCtx c;
        text(c.ctx, 0, 20, r.s, nullptr);
        auto tris = c.triangles();
        // If nothing is drawable there is no call to look at, and the count is 0.
        size_t n = tris.empty() ? 0 : tris[0]->verts.size();
        EXPECT_EQ(n, r.verts) << r.s;
    }
}

// The atlas doubles width and height in turn through four textures. Once the last is full, text
// stops drawing until the next frame clears that texture.
TEST(Text, AtlasGrowsInStepsAndStartsOverWhenTheLastIsFull) {
    TextCtx c;
    std::vector<std::pair<int, int>> sizes{{512, 512}};
    // Ever new sizes of a few large glyphs fill the atlas quickly.
    int drawnWhenFull = -1;
    // The 400 is a bound against an endless loop; atlasFull is meant to end it, and the assertion
    // below confirms that it did.
    for (int i = 0; i < 400 && !c.ctx->atlasFull; i++) {
        // Glyphs are cached by size, so each new size adds four new bitmaps to the atlas.
        fontSize(c.ctx, 60.0f + float(i));
        text(c.ctx, 0, 100, "WMQ@", nullptr);
        const RecordedTexture& t = c.currentFontTexture();
        // Recorded on a change only, so sizes ends up as the list of growth steps.
        if (sizes.back() != std::make_pair(t.width, t.height)) sizes.emplace_back(t.width, t.height);
        drawnWhenFull = i;
    }
    ASSERT_TRUE(c.ctx->atlasFull);
    std::vector<std::pair<int, int>> want{{512, 512}, {1024, 512}, {1024, 1024}, {2048, 1024}};
    EXPECT_EQ(sizes, want);
    EXPECT_EQ(c.ctx->fontImageIdx, 3);
    EXPECT_EQ(c.backend.textures.size(), 4u);
    // The four steps must last for more than a handful of sizes; filling up at once would mean
    // that space is wasted or growth is skipped.
    EXPECT_GT(drawnWhenFull, 10);

    // While full, new glyphs are not drawn in this frame.
    c.backend.calls.clear();
    fontSize(c.ctx, 300);
    text(c.ctx, 0, 100, "WMQ@", nullptr);
    // With all glyphs missing there is not even an empty draw call.
    EXPECT_TRUE(c.triangles().empty());

    // The next frame starts the last atlas over, and text draws again.
    beginFrame(c.ctx, 0, 0, 800, 600, 1);
    fontFaceId(c.ctx, 0);
    EXPECT_FALSE(c.ctx->atlasFull);
    EXPECT_EQ(c.ctx->fontImageIdx, 3);
    // The cached glyphs must go together with the bitmap, or they would point at texels that are
    // now blank or reused.
    EXPECT_EQ(c.ctx->fs->fonts[0]->nglyphs, 0);
    fontSize(c.ctx, 300);
    text(c.ctx, 0, 100, "WMQ@", nullptr);
    auto tris = c.triangles();
    ASSERT_EQ(tris.size(), 1u);
    // Four glyphs * 6 vertices: the whole string draws again.
    EXPECT_EQ(tris[0]->verts.size(), 24u);
    EXPECT_EQ(tris[0]->paint.image, c.ctx->fontImages[3]);
    // Starting over reuses the fourth texture instead of creating a fifth.
    EXPECT_EQ(c.backend.textures.size(), 4u);
}

// Grows the atlas to its third step, index 2, and checks that a new frame goes on with it.
TEST(Text, GrownTextureStaysInUseInLaterFrames) {
    TextCtx c;
    for (int i = 0; i < 400 && c.ctx->fontImageIdx < 2; i++) {
        fontSize(c.ctx, 60.0f + float(i));
        text(c.ctx, 0, 100, "WMQ@", nullptr);
    }
    ASSERT_EQ(c.ctx->fontImageIdx, 2);
    EXPECT_EQ(c.currentFontTexture().width, 1024);
    EXPECT_EQ(c.currentFontTexture().height, 1024);
    beginFrame(c.ctx, 0, 0, 800, 600, 1);
    fontFaceId(c.ctx, 0);
    c.backend.calls.clear();
    text(c.ctx, 0, 20, "next frame", nullptr);
    auto tris = c.triangles();
    ASSERT_EQ(tris.size(), 1u);
    // Going back to image 0 here would make the next frame fill and grow the atlas all over again.
    EXPECT_EQ(tris[0]->paint.image, c.ctx->fontImages[2]);
}

// Each case gives a text, the width of a row and the rows expected. Spaces at either end of a row
// and the line breaks themselves are not part of it, while an empty line in the middle counts as a
// row.
TEST(Text, BreakLinesTable) {
    TextCtx c;
    struct Row {
        const char* name;
        std::string text;
        std::string fitting;  // the row width is the advance of this text plus a little
        std::vector<std::string> rows;
    };
    const std::string cjk = "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94\xE5\x85\xAD";  // six CJK
    const std::string one = "\xE4\xB8\x80", two = "\xE4\xBA\x8C";
    // Words move to the next row whole if they can: with room for "hello w", the row is still just
    // "hello". A word wider than a row is cut where the width ends, so "cdefghijkl" becomes
    // "cdefghi" and "jkl". CJK text may break between any two characters.
    const Row rows[] = {
        {"carriage return line feed", "a\r\nb", "", {"a", "b"}},
        {"line feed carriage return", "a\n\rb", "", {"a", "b"}},
        {"carriage return", "a\rb", "", {"a", "b"}},
        {"empty middle row", "a\n\nb", "", {"a", "", "b"}},
        {"trailing new line", "x\n", "", {"x"}},
        {"leading spaces", "   lead", "", {"lead"}},
        {"spaces after a new line", "a\n   b", "", {"a", "b"}},
        {"trailing spaces", "ab   ", "", {"ab"}},
        {"inner spaces kept", "hello  world", "", {"hello  world"}},
        {"break at the space", "hello world", "hello w", {"hello", "world"}},
        {"break after the last word", "one two three", "one two", {"one two", "three"}},
        {"long word broken inside", "abcdefghij", "abcde", {"abcde", "fghij"}},
        {"word then long word", "ab cdefghijkl", "ab cdef", {"ab", "cdefghi", "jkl"}},
        {"cjk between any two", cjk, one + two, {one + two, "\xE4\xB8\x89\xE5\x9B\x9B", "\xE4\xBA\x94\xE5\x85\xAD"}},
        {"latin then cjk", "ab" + one + two, "ab" + one, {"ab" + one, two}},
        {"tabs are spaces", "\tx\ty", "", {"x\ty"}},
    };
    for (const Row& r : rows) {
        // An empty fitting means a width that nothing reaches, leaving explicit line breaks as the
        // sole reason for a new row. The 0.5 keeps float rounding from pushing out the last
        // character that should fit.
        float width = r.fitting.empty() ? 10000.0f : advance(c.ctx, r.fitting) + 0.5f;
        TextRow out[8];
        int n = textBreakLines(c.ctx, r.text.c_str(), nullptr, width, out, 8);
        std::vector<std::string> got;
        for (int i = 0; i < n; i++) got.emplace_back(out[i].start, out[i].end);
        EXPECT_EQ(got, r.rows) << r.name;
        for (int i = 0; i < n; i++) {
            EXPECT_LE(out[i].width, width + 1e-3f) << r.name << " row " << i;
            EXPECT_GE(out[i].next, out[i].end) << r.name;
        }
        if (n > 0) {
            // The last row's next must reach the end of the text, past trailing spaces and line
            // breaks: for "x\n" the row ends after x, but next lies after the line feed.
            EXPECT_EQ(out[n - 1].next, r.text.c_str() + r.text.size()) << r.name;
        }
    }

    TextRow out[2];
    // No text and no room for rows both give 0 rows.
    EXPECT_EQ(textBreakLines(c.ctx, "", nullptr, 100, out, 2), 0);
    EXPECT_EQ(textBreakLines(c.ctx, "abc", nullptr, 100, out, 0), 0);
    const char* three = "a\nb\nc";
    ASSERT_EQ(textBreakLines(c.ctx, three, nullptr, 100, out, 2), 2);
    // With room for two rows, next of the second is where a caller carries on: "a\nb\nc" has its c
    // at offset 4.
    EXPECT_EQ(out[1].next, three + 4);

    // A row's width is the pen advance to its end.
    ASSERT_EQ(textBreakLines(c.ctx, "hello world", nullptr, 10000, out, 2), 1);
    EXPECT_NEAR(out[0].width, advance(c.ctx, "hello world"), 1e-3f);
}

// Draws the same glyph upright and with y scaled by -1, and compares the first two vertices of the
// quads.
TEST(Text, MirroredTransformSwapsTheQuadRows) {
    TextCtx c;
    text(c.ctx, 0, 50, "H", nullptr);
    // A copy and not a reference, since clearing the calls below destroys the recorded vertices.
    const std::vector<FlatVertex> up = c.triangles()[0]->verts;
    c.backend.calls.clear();
    transformScale(currentState(c.ctx)->xform, 1, -1);
    text(c.ctx, 0, 50, "H", nullptr);
    auto tris = c.triangles();
    ASSERT_EQ(tris.size(), 1u);
    const FlatVertex* q = tris[0]->verts.data();
    // The rows of the box trade places with their texture rows, so the
    // mirrored glyph keeps its triangles' winding and reads the right texels.
    for (int i : {0, 1}) {
        // Vertices 0 and 1 are opposite corners, so 1 - i picks the other row: y0 of the mirrored
        // quad is -y1 of the upright one, and v is swapped along with it. x and u stay as they
        // were.
        EXPECT_EQ(q[i].x, up[size_t(i)].x);
        EXPECT_EQ(q[i].y, -up[size_t(1 - i)].y);
        EXPECT_EQ(q[i].v, up[size_t(1 - i)].v);
        EXPECT_EQ(q[i].u, up[size_t(i)].u);
    }
}
