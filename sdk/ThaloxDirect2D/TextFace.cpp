/*
 * Turns a font family name into a table of ready-made glyph bitmaps and blends text from it, in
 * black, into a 4-byte-a-pixel buffer. Creation runs in a fixed order: fontconfig names a file and
 * face index, the whole file is loaded, and stb_truetype rasterises each character at one pixel
 * scale. Drawing then uses only the stored bitmaps, offsets and advances, and never goes back to
 * the outlines.
 */
#include "ThaloxDirect2D/TextFace.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Common/Alloc.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace {

// Codes 32 to 126 have a glyph; the array index is the code minus 32, so 'A' (65) is entry 33.
constexpr int kFirstChar = 32;
constexpr int kCharCount = 95;
constexpr long kMaxFontFile = 64L << 20;

// Coverage is one byte a pixel, 0 to 255, in rows of width bytes without padding. xoff and yoff
// lead from the pen on the baseline to the bitmap's top left corner; yoff is negative for ink
// above the baseline.
struct Glyph {
    std::vector<uint8_t> coverage;
    int width = 0, height = 0, xoff = 0, yoff = 0;
    float advance = 0;
};

// A configuration of our own, destroyed after the look-up: the process-wide
// one belongs to the host (its toolkit may use it), and is never torn down.
bool ResolveFont(const char* family, std::string* file, int* index) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        FcConfigDestroy(config);
        return false;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    // Both substitutions have to run before the match: they add the configuration's aliases and
    // fill in the properties left unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        FcConfigDestroy(config);
        return false;
    }
    FcChar8* path = nullptr;
    // The path belongs to match, so it is copied into *file before match is destroyed.
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    FcConfigDestroy(config);
    return found;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>* data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    // A failed ftell gives -1 and is refused here together with empty and oversized files.
    ok = ok && size > 0 && size <= kMaxFontFile && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data->resize(size_t(size));
        ok = std::fread(data->data(), 1, data->size(), f) == data->size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace

struct TextFace {
    std::string family;
    float size = 0;
    std::string file;
    std::vector<unsigned char> data;
    // Holds pointers into data, so data must not be resized or freed while info is in use.
    stbtt_fontinfo info;
    int ascent = 0;  // pixels above the baseline
    Glyph glyphs[kCharCount];
};

TextFace* TextFace_Create(const char* family, float size, float dpi) {
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!family || !(size > 0) || !(dpi > 0)) return nullptr;
    TextFace* face = Sdk_New<TextFace>();
    if (!face) return nullptr;
    face->family = family;
    face->size = size;
    int index = 0;
    bool ok = ResolveFont(family, &face->file, &index) && ReadFile(face->file, &face->data);
    // A collection file holds several faces; an index the file does not have gives -1, which fails
    // the next check.
    int offset = ok ? stbtt_GetFontOffsetForIndex(face->data.data(), index) : -1;
    ok = ok && offset >= 0 && stbtt_InitFont(&face->info, face->data.data(), offset) != 0;
    if (!ok) {
        Sdk_Delete(face);
        return nullptr;
    }
    // Size 12 gives an em of 12 pixels at 96 dpi and 18 pixels at 144 dpi.
    const float scale = stbtt_ScaleForMappingEmToPixels(&face->info, size * dpi / 96.0f);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &gap);
    face->ascent = int(std::lround(ascent * scale));
    for (int i = 0; i < kCharCount; ++i) {
        Glyph& g = face->glyphs[i];
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&face->info, kFirstChar + i, &advance, &bearing);
        g.advance = advance * scale;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&face->info, kFirstChar + i, scale, scale, &x0, &y0, &x1, &y1);
        g.width = x1 - x0;
        g.height = y1 - y0;
        g.xoff = x0;
        g.yoff = y0;
        // A character without ink, such as the space, keeps its advance but gets no bitmap, so
        // drawing only moves the pen.
        if (g.width <= 0 || g.height <= 0) {
            g.width = g.height = 0;
            continue;
        }
        g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
        stbtt_MakeCodepointBitmap(&face->info, g.coverage.data(), g.width, g.height, g.width, scale, scale,
                                  kFirstChar + i);
    }
    return face;
}

void TextFace_Free(TextFace* face) { Sdk_Delete(face); }

const char* TextFace_Family(const TextFace* face) { return face->family.c_str(); }
float TextFace_Size(const TextFace* face) { return face->size; }
const char* TextFace_File(const TextFace* face) { return face->file.c_str(); }

void TextFace_Draw(const TextFace* face, const char* text, size_t length, uint8_t* dst, size_t stride, int left,
                   int top, int right, int bottom) {
    const int baseline = top + face->ascent;
    float pen = float(left);
    for (size_t k = 0; k < length; ++k) {
        int c = static_cast<unsigned char>(text[k]) - kFirstChar;
        if (c < 0 || c >= kCharCount) continue;
        const Glyph& g = face->glyphs[c];
        // The pen stays fractional and only the placement is rounded, so errors do not add up:
        // with an advance of 7.4 the third glyph lands at 15, not 14.
        const int gx = int(std::lround(pen)) + g.xoff;
        const int gy = baseline + g.yoff;
        pen += g.advance;
        for (int row = 0; row < g.height; ++row) {
            const int y = gy + row;
            // Clipping is against the caller's rectangle alone, so that rectangle must lie inside
            // dst.
            if (y < top || y >= bottom) continue;
            uint8_t* out = dst + size_t(y) * stride;
            const uint8_t* cov = g.coverage.data() + size_t(row) * size_t(g.width);
            for (int col = 0; col < g.width; ++col) {
                const int x = gx + col;
                const uint32_t a = cov[col];
                if (x < left || x >= right || a == 0) continue;
                // Black over the background: each colour channel keeps 255 - a of itself.
                uint8_t* p = out + size_t(x) * 4;
                // Adding 127 rounds to nearest: a channel of 200 under coverage 128 becomes (200 *
                // 127 + 127) / 255 = 100. The fourth byte is left alone.
                for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t((p[ch] * (255 - a) + 127) / 255);
            }
        }
    }
}
