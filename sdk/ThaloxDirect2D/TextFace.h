// The views' text formats: a font family resolved through fontconfig and
// rasterised with stb_truetype. Glyphs of printable ASCII are rendered once at
// creation, so drawing reads only and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextFace;

// size is in device-independent pixels (1/96 inch) at dpi; null when no font
// file is found or it cannot be read.
TextFace* TextFace_Create(const char* family, float size, float dpi);
void TextFace_Free(TextFace* face);

const char* TextFace_Family(const TextFace* face);  // the family asked for
float TextFace_Size(const TextFace* face);           // the size asked for
const char* TextFace_File(const TextFace* face);     // the font file used

// Draws text in black from (left, top), the first line's ascent below top,
// clipped to [left, right) x [top, bottom). Characters outside printable ASCII
// are skipped.
void TextFace_Draw(const TextFace* face, const char* text, size_t length, uint8_t* dst, size_t stride, int left,
                   int top, int right, int bottom);
