// The font atlas: packing, glyph cache, rasterisation, blur, faces.

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KrdTestUtil.h"

using namespace krd;
using namespace krdtest;

namespace {

// Owns one atlas for the length of a test scope and deletes it on every way out, including the
// early return of a failed ASSERT. Pointers taken from the atlas must not be used after this
// object is gone.
struct AtlasPtr {
    FontAtlas* a;
    explicit AtlasPtr(int w, int h) {
        AtlasParams p{w, h, ATLAS_ZERO_TOPLEFT};
        a = createAtlas(p);
    }
    ~AtlasPtr() { deleteAtlas(a); }
};

// The same blur, written out plainly as the reference.
void referenceBlur(std::vector<unsigned char>& img, int w, int h, int blur) {
    double sigma = blur * 0.57735f;
    // A fraction in 16-bit fixed point, where 65536 is one. A wider blur gives a smaller fraction
    // and so more smoothing: blur 3 gives sigma 1.73 and about 0.57 of 65536.
    int alpha = int((1 << 16) * (1.0f - std::exp(-2.3f / (float(sigma) + 1.0f))));
    // Smooths n pixels in place with one running value. The accessor returns a reference, so one
    // body serves both rows and columns. n must be at least 1.
    auto line = [&](auto at, int n) {
        int z = 0;
        for (int i = 1; i < n; i++) {
            // z holds the intensity with 7 extra fractional bits and moves towards the pixel by
            // the share alpha. With alpha 32768, z 0 and pixel 255 the target is 32640, z becomes
            // 16320 and the pixel is written as 127. The product stays below 2^31, so int is
            // enough.
            z += (alpha * ((int(at(i)) << 7) - z)) >> 16;
            at(i) = static_cast<unsigned char>(z >> 7);
        }
        // The far end is cleared before the way back, which starts from z = 0 as if that pixel
        // were black. The second sweep evens out the one-sided tail left by the first.
        at(n - 1) = 0;
        z = 0;
        for (int i = n - 2; i >= 0; i--) {
            z += (alpha * ((int(at(i)) << 7) - z)) >> 16;
            at(i) = static_cast<unsigned char>(z >> 7);
        }
        at(0) = 0;
    };
    // Rows come before columns, twice over. Each step rounds to whole bytes, so another order
    // could give slightly different pixels, and the caller compares byte for byte.
    for (int pass = 0; pass < 2; pass++) {
        for (int y = 0; y < h; y++) line([&](int i) -> unsigned char& { return img[size_t(y * w + i)]; }, w);
        for (int x = 0; x < w; x++) line([&](int i) -> unsigned char& { return img[size_t(i * w + x)]; }, h);
    }
}

}  // namespace

TEST(Atlas, DefaultFontIsAnUncompressedResource) {
    QFile f(":/KRD/Roboto-Regular.ttf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Must stop the test on a mismatch, because the memcmp below reads as many bytes as
    // fontBytes() holds.
    ASSERT_EQ(size_t(bytes.size()), fontBytes().size());
    EXPECT_EQ(std::memcmp(bytes.constData(), fontBytes().data(), fontBytes().size()), 0);
}

TEST(Atlas, CreateReservesAWhiteBlockAndOneState) {
    AtlasPtr p(64, 64);
    ASSERT_NE(p.a, nullptr);
    FontAtlas* a = p.a;
    EXPECT_EQ(a->nstates, 1);
    EXPECT_EQ(atlasState(a)->align, 65);
    EXPECT_EQ(atlasState(a)->roundGlyphs, 1);
    EXPECT_EQ(atlasState(a)->size, 12.0f);
    EXPECT_EQ(a->texData[0], 255);
    EXPECT_EQ(a->texData[1], 255);
    // The texture is 64 wide, so index 64 is the first pixel of the second row. Together with 0, 1
    // and 65 this is the 2 x 2 white block; index 2 is the first pixel outside it.
    EXPECT_EQ(a->texData[64], 255);
    EXPECT_EQ(a->texData[65], 255);
    EXPECT_EQ(a->texData[2], 0);
    int dirty[4];
    // The rectangle comes as left, top, right, bottom with the last two exclusive, here the white
    // block. Taking it also clears it, so the second call reports nothing.
    ASSERT_EQ(atlasTakeDirty(a, dirty), 1);
    EXPECT_EQ(dirty[0], 0);
    EXPECT_EQ(dirty[1], 0);
    EXPECT_EQ(dirty[2], 2);
    EXPECT_EQ(dirty[3], 2);
    EXPECT_EQ(atlasTakeDirty(a, dirty), 0);
}

// The rows build on each other, so their order matters. After the first two, the tops are 2 over x
// 0..2, 10 over 2..12, 5 over 12..17 and 0 beyond. The 62 wide row then rests at height 10 from x
// 0 or x 2, and x 0 wins. The two refused rows must leave the packing as it was.
TEST(Atlas, SkylinePackingTable) {
    AtlasPtr p(64, 64);
    struct Row {
        int w, h;
        int ok, x, y;
    };
    // After the 2 x 2 block at the origin.
    const Row rows[] = {
        {10, 10, 1, 2, 0},   // lowest place
        {5, 5, 1, 12, 0},    // beside it
        {62, 3, 1, 0, 10},   // equal height: the narrower start node wins
        {47, 5, 1, 0, 13},
        {64, 100, 0, 0, 0},  // taller than the atlas
        {65, 1, 0, 0, 0},    // wider than the atlas
        {2, 64, 1, 62, 0},   // the full height still fits in the last column
    };
    for (const Row& r : rows) {
        int x = -1, y = -1;
        EXPECT_EQ(atlasAddRect(p.a, r.w, r.h, &x, &y), r.ok) << r.w << "x" << r.h;
        if (r.ok) {
            EXPECT_EQ(x, r.x) << r.w << "x" << r.h;
            EXPECT_EQ(y, r.y) << r.w << "x" << r.h;
        }
    }
}

TEST(Atlas, RandomPackingNeverOverlapsAndFillsWell) {
    // The fixed seed makes a failure repeatable, and one generator across the rounds gives each
    // its own sequence of sizes.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> size(1, 40);
    for (int round = 0; round < 20; round++) {
        AtlasPtr p(256, 256);
        std::vector<int> owner(256 * 256, 0);
        // Marks the white block as taken, so a rectangle placed over it counts as an overlap too.
        owner[0] = owner[1] = owner[256] = owner[257] = -1;
        int area = 4, n = 0;
        // Failures are counted in total, not in a row, since a small rectangle may still fit after
        // a large one was refused. The loop ends because each success uses up at least one free
        // pixel.
        for (int fails = 0; fails < 20;) {
            int w = size(rng), h = size(rng), x, y;
            if (!atlasAddRect(p.a, w, h, &x, &y)) {
                fails++;
                continue;
            }
            n++;
            ASSERT_GE(x, 0);
            ASSERT_GE(y, 0);
            ASSERT_LE(x + w, 256);
            ASSERT_LE(y + h, 256);
            for (int yy = y; yy < y + h; yy++) {
                for (int xx = x; xx < x + w; xx++) {
                    ASSERT_EQ(owner[size_t(yy * 256 + xx)], 0) << "overlap at " << xx << "," << yy;
                    owner[size_t(yy * 256 + xx)] = n;
                }
            }
            area += w * h;
        }
        EXPECT_GT(area, 256 * 256 / 2) << "round " << round;
    }
}

TEST(Atlas, GlyphBitmapsEqualTheRasteriser) {
    std::vector<unsigned char>& bytes = fontBytes();
    ASSERT_FALSE(bytes.empty());
    stbtt_fontinfo ref;
    std::memset(&ref, 0, sizeof(ref));
    ASSERT_TRUE(stbtt_InitFont(&ref, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)));

    AtlasPtr p(512, 512);
    int face = addFontFromMemory(p.a, "roboto", bytes.data(), int(bytes.size()), 0);
    ASSERT_EQ(face, 0);
    AtlasFont* font = p.a->fonts[face];
    const unsigned int cps[] = {'A', 'g', 'W', '@', '.', 0xE9, 0x4E00 /* missing: the face's own shape */};
    // Sizes are in tenths of a pixel: 123 means 12.3 pixels, hence the division by 10 for the
    // reference scale.
    const short sizes[] = {80, 123, 160, 365};
    for (short isize : sizes) {
        for (unsigned int cp : cps) {
            AtlasGlyph* g = atlasGlyph(p.a, font, cp, isize, 0, GLYPH_BITMAP_REQUIRED);
            ASSERT_NE(g, nullptr) << cp << " " << isize;
            const int pad = 2;
            float scale = stbtt_ScaleForMappingEmToPixels(&ref, isize / 10.0f);
            int gi = stbtt_FindGlyphIndex(&ref, int(cp));
            EXPECT_EQ(g->index, gi);
            int bx0, by0, bx1, by1;
            stbtt_GetGlyphBitmapBox(&ref, gi, scale, scale, &bx0, &by0, &bx1, &by1);
            int w = bx1 - bx0, h = by1 - by0;
            // The cached box is the rasteriser's box with two pixels added on each side, and the
            // offsets below move out by the same amount.
            ASSERT_EQ(g->x1 - g->x0, w + 2 * pad);
            ASSERT_EQ(g->y1 - g->y0, h + 2 * pad);
            EXPECT_EQ(g->xoff, bx0 - pad);
            EXPECT_EQ(g->yoff, by0 - pad);
            int adv, lsb;
            stbtt_GetGlyphHMetrics(&ref, gi, &adv, &lsb);
            // The advance is also kept in tenths of a pixel and cut, not rounded: 9.37 pixels
            // becomes 93.
            EXPECT_EQ(g->xadv, short(scale * adv * 10.0f));

            // At least one element, so that taking an address stays valid for a glyph whose box
            // has no area.
            std::vector<unsigned char> want(size_t(std::max(w * h, 1)), 0);
            if (w > 0 && h > 0) stbtt_MakeGlyphBitmapSubpixel(&ref, want.data(), w, h, w, scale, scale, 0, 0, gi);
            for (int y = 0; y < h; y++) {
                // The two buffers have different strides, 512 for the atlas and w for the
                // reference, so they are compared row by row.
                ASSERT_EQ(std::memcmp(&p.a->texData[size_t((g->y0 + pad + y) * 512 + g->x0 + pad)], &want[size_t(y * w)],
                                      size_t(w)),
                          0)
                    << "glyph " << cp << " size " << isize << " row " << y;
            }
            // The frame around the bitmap is empty.
            for (int x = g->x0; x < g->x1; x++) {
                EXPECT_EQ(p.a->texData[size_t(g->y0 * 512 + x)], 0);
                EXPECT_EQ(p.a->texData[size_t((g->y1 - 1) * 512 + x)], 0);
            }
        }
    }
}

TEST(Atlas, BlurMatchesTheReference) {
    std::vector<unsigned char>& bytes = fontBytes();
    stbtt_fontinfo ref;
    std::memset(&ref, 0, sizeof(ref));
    ASSERT_TRUE(stbtt_InitFont(&ref, bytes.data(), 0));
    AtlasPtr p(512, 512);
    ASSERT_EQ(addFontFromMemory(p.a, "roboto", bytes.data(), int(bytes.size()), 0), 0);
    for (short blur : {1, 3, 8, 20, 25}) {
        AtlasGlyph* g = atlasGlyph(p.a, p.a->fonts[0], 'B', 240, blur, GLYPH_BITMAP_REQUIRED);
        ASSERT_NE(g, nullptr);
        // Blur is capped at 20, so asking for 25 must give the same picture as 20.
        int b = blur > 20 ? 20 : blur;
        EXPECT_EQ(g->blur, b);
        // The margin grows with the blur to leave room for the spread: blur 3 gives 5 pixels on
        // each side.
        int pad = b + 2;
        int gw = g->x1 - g->x0, gh = g->y1 - g->y0;
        float scale = stbtt_ScaleForMappingEmToPixels(&ref, 24.0f);
        int gi = stbtt_FindGlyphIndex(&ref, 'B');
        std::vector<unsigned char> img(size_t(gw * gh), 0);
        // Draws into the middle of the padded box, with the box width as stride. The blur must
        // then run over the whole box, margin included, because the spread reaches into it.
        stbtt_MakeGlyphBitmapSubpixel(&ref, &img[size_t(pad * gw + pad)], gw - 2 * pad, gh - 2 * pad, gw, scale,
                                      scale, 0, 0, gi);
        referenceBlur(img, gw, gh, b);
        for (int y = 0; y < gh; y++) {
            ASSERT_EQ(std::memcmp(&p.a->texData[size_t((g->y0 + y) * 512 + g->x0)], &img[size_t(y * gw)], size_t(gw)), 0)
                << "blur " << blur << " row " << y;
        }
    }
}

TEST(Atlas, GlyphCacheHits) {
    std::vector<unsigned char>& bytes = fontBytes();
    AtlasPtr p(512, 512);
    ASSERT_EQ(addFontFromMemory(p.a, "roboto", bytes.data(), int(bytes.size()), 0), 0);
    AtlasFont* font = p.a->fonts[0];
    int dirty[4];

    // Measuring makes an entry without a bitmap; drawing gives that entry one.
    AtlasGlyph* m = atlasGlyph(p.a, font, 'Q', 160, 0, GLYPH_BITMAP_OPTIONAL);
    ASSERT_NE(m, nullptr);
    // A position of -1 marks an entry that has metrics but no place in the texture yet.
    EXPECT_EQ(m->x0, -1);
    EXPECT_EQ(m->y0, -1);
    EXPECT_EQ(font->nglyphs, 1);
    // Discards the area left from creating the atlas, so that the check after the next lookup sees
    // only what that lookup drew.
    atlasTakeDirty(p.a, dirty);
    AtlasGlyph* g = atlasGlyph(p.a, font, 'Q', 160, 0, GLYPH_BITMAP_REQUIRED);
    EXPECT_EQ(g, m);
    EXPECT_GE(g->x0, 0);
    EXPECT_EQ(font->nglyphs, 1);
    EXPECT_EQ(atlasTakeDirty(p.a, dirty), 1);

    // A second lookup is a hit: no new entry, nothing rasterised.
    EXPECT_EQ(atlasGlyph(p.a, font, 'Q', 160, 0, GLYPH_BITMAP_REQUIRED), g);
    EXPECT_EQ(atlasGlyph(p.a, font, 'Q', 160, 0, GLYPH_BITMAP_OPTIONAL), g);
    EXPECT_EQ(font->nglyphs, 1);
    EXPECT_EQ(atlasTakeDirty(p.a, dirty), 0);

    // Size and blur are part of the key.
    EXPECT_NE(atlasGlyph(p.a, font, 'Q', 161, 0, GLYPH_BITMAP_REQUIRED), nullptr);
    EXPECT_NE(atlasGlyph(p.a, font, 'Q', 160, 2, GLYPH_BITMAP_REQUIRED), nullptr);
    EXPECT_EQ(font->nglyphs, 3);

    // More glyphs than the first capacity and one hash chain's worth.
    for (unsigned int cp = 0x20; cp < 0x20 + 600; cp++) ASSERT_NE(atlasGlyph(p.a, font, cp, 60, 0, GLYPH_BITMAP_OPTIONAL), nullptr);
    int n = font->nglyphs;
    // The second sweep must find each entry again under its own code point, even after the table
    // has grown, and add none.
    for (unsigned int cp = 0x20; cp < 0x20 + 600; cp++) ASSERT_EQ(atlasGlyph(p.a, font, cp, 60, 0, GLYPH_BITMAP_OPTIONAL)->codepoint, cp);
    EXPECT_EQ(font->nglyphs, n);

    // Below 0.2 pixels there is no glyph.
    EXPECT_EQ(atlasGlyph(p.a, font, 'Q', 1, 0, GLYPH_BITMAP_OPTIONAL), nullptr);
}

TEST(Atlas, ResetEmptiesTheCache) {
    std::vector<unsigned char>& bytes = fontBytes();
    AtlasPtr p(512, 512);
    ASSERT_EQ(addFontFromMemory(p.a, "roboto", bytes.data(), int(bytes.size()), 0), 0);
    ASSERT_NE(atlasGlyph(p.a, p.a->fonts[0], 'x', 200, 0, GLYPH_BITMAP_REQUIRED), nullptr);
    // The face survives a reset and keeps its index, while its glyphs, the packing and the pixels
    // start afresh at the new size.
    ASSERT_EQ(resetAtlas(p.a, 1024, 512), 1);
    EXPECT_EQ(p.a->params.width, 1024);
    EXPECT_EQ(p.a->params.height, 512);
    EXPECT_EQ(p.a->fonts[0]->nglyphs, 0);
    // -1 marks an empty hash chain. A leftover index would point at a glyph that no longer exists.
    for (int i = 0; i < ATLAS_HASH_SIZE; i++) ASSERT_EQ(p.a->fonts[0]->lut[i], -1);
    EXPECT_EQ(p.a->nnodes, 2);  // the white block and the rest
    EXPECT_EQ(p.a->texData[0], 255);
    size_t lit = 0;
    for (int i = 0; i < 1024 * 512; i++) lit += p.a->texData[i] != 0;
    // Only the 2 x 2 white block may be lit; a higher count would mean pixels of the old 'x'
    // remained.
    EXPECT_EQ(lit, 4u);
}

TEST(Atlas, FacesAreFoundByTheirWholeName) {
    std::vector<unsigned char>& bytes = fontBytes();
    AtlasPtr p(64, 64);
    // Two paths that share their first 63 characters.
    std::string base = "/usr/share/fonts/truetype/some/very/long/folder/name/for/the/test/";
    ASSERT_GT(base.size(), 63u);
    // The names first differ at index 66. A store that kept only 63 characters would make them
    // equal, and looking up the second would return the first face.
    std::string a = base + "a.ttf", b = base + "b.ttf";
    int ia = addFontFromMemory(p.a, a.c_str(), bytes.data(), int(bytes.size()), 0);
    int ib = addFontFromMemory(p.a, b.c_str(), bytes.data(), int(bytes.size()), 0);
    EXPECT_EQ(ia, 0);
    EXPECT_EQ(ib, 1);
    EXPECT_EQ(fontByName(p.a, a.c_str()), ia);
    EXPECT_EQ(fontByName(p.a, b.c_str()), ib);
    EXPECT_EQ(fontByName(p.a, base.c_str()), -1);
    EXPECT_EQ(fontByName(p.a, nullptr), -1);

    // More faces than the first capacity.
    for (int i = 0; i < 6; i++) {
        std::string n = "face" + std::to_string(i);
        // Indices follow the order of adding, so with two faces present face0 gets 2 and face5
        // gets 7.
        EXPECT_EQ(addFontFromMemory(p.a, n.c_str(), bytes.data(), int(bytes.size()), 0), 2 + i);
    }
    EXPECT_EQ(fontByName(p.a, "face5"), 7);

    // Bytes that are no font are refused.
    unsigned char junk[64] = {1, 2, 3};
    EXPECT_EQ(addFontFromMemory(p.a, "junk", junk, sizeof(junk), 0), -1);
    // The start of a real font, but too short to hold its tables, so the length has to be checked
    // as well as the content.
    EXPECT_EQ(addFontFromMemory(p.a, "short", bytes.data(), 4, 0), -1);
    EXPECT_EQ(fontByName(p.a, "junk"), -1);
}

TEST(Atlas, MetricsOfTheFace) {
    std::vector<unsigned char>& bytes = fontBytes();
    AtlasPtr p(64, 64);
    ASSERT_EQ(addFontFromMemory(p.a, "roboto", bytes.data(), int(bytes.size()), 0), 0);
    stbtt_fontinfo ref;
    std::memset(&ref, 0, sizeof(ref));
    ASSERT_TRUE(stbtt_InitFont(&ref, bytes.data(), 0));
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&ref, &asc, &desc, &gap);
    // The descent is negative in font units, so subtracting it adds its size. Ascent 1900, descent
    // -500 and gap 0 give 2400.
    float h = float(asc + gap - desc);
    const AtlasFont* f = p.a->fonts[0];
    // The line gap is counted into the ascender, and both values are shares of the full height. In
    // that example they are about 0.79 and -0.21, so the line height comes to 1.
    EXPECT_FLOAT_EQ(f->ascender, float(asc + gap) / h);
    EXPECT_FLOAT_EQ(f->descender, float(desc) / h);
    EXPECT_FLOAT_EQ(f->lineh, f->ascender - f->descender);
}
