// Uncompressed BMP files of BGRA and of 8-bit grey frames.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Common/FileRead.h"
#include "Common/LittleEndian.h"
#include "ThaloxSDK.h"

namespace {

// Writes a frame to disk as one BMP: a 54-byte header, for grey a 1024-byte palette, then the
// pixel rows in memory order. Both savers check the arguments and the 32-bit file size first, so a
// call rejected there leaves an existing file untouched, and only then fill the header and open
// the file. Once a write fails the later ones are skipped, and the file still goes through
// File_CloseWritten, whose result is returned.
constexpr uint32_t kBmpHeaderBytes = 54;
constexpr uint32_t kBmpPaletteBytes = 1024;

// The 54-byte header of an uncompressed BMP.
void FillBmpHeader(uint8_t h[kBmpHeaderBytes], uint32_t fileSize, uint32_t pixelOffset, int width, int height,
                   int bits) {
    std::memset(h, 0, kBmpHeaderBytes);
    h[0] = 'B';
    h[1] = 'M';
    Cmd_Put32(h + 2, fileSize);
    Cmd_Put32(h + 10, pixelOffset);
    Cmd_Put32(h + 14, 40);
    Cmd_Put32(h + 18, uint32_t(width));
    // The sign is kept: BMP readers take a negative height as top row first and a positive one as
    // bottom row first.
    Cmd_Put32(h + 22, uint32_t(height));
    Cmd_Put16(h + 26, 1);
    Cmd_Put16(h + 28, uint16_t(bits));
}

// Rows of width x |height| pixels of bytesPerPixel fit a BMP (sizes in 32 bits).
bool BmpSizeValid(int width, int height, uint64_t rowBytes, uint64_t headerBytes) {
    // abs of the smallest int would overflow, so that height is turned away before the product.
    if (width <= 0 || height == 0 || height == std::numeric_limits<int>::min()) return false;
    return rowBytes * uint64_t(std::abs(height)) + headerBytes <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

int Util_SaveBGRA(const void* bgra, int width, int height, const char* path) {
    if (!bgra || !path || !BmpSizeValid(width, height, uint64_t(width) * 4, kBmpHeaderBytes))
        return THALOX_ERR_ARGUMENT;
    const size_t bytes = size_t(width) * 4 * size_t(std::abs(height));
    uint8_t header[kBmpHeaderBytes];
    FillBmpHeader(header, uint32_t(bytes + kBmpHeaderBytes), kBmpHeaderBytes, width, height, 32);
    FILE* f = std::fopen(path, "wb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    const bool ok = File_Write(f, header, sizeof header) && File_Write(f, bgra, bytes);
    return File_CloseWritten(f, ok);
}

int Util_SaveGRAY(const void* gray, int width, int height, const char* path, const void* colours) {
    // Rows in the file are padded to four bytes, as readers of the format expect.
    const uint64_t stride = (uint64_t(width > 0 ? width : 0) + 3) & ~uint64_t(3);
    if (!gray || !path || !BmpSizeValid(width, height, stride, kBmpHeaderBytes + kBmpPaletteBytes))
        return THALOX_ERR_ARGUMENT;
    const size_t rows = size_t(std::abs(height));
    uint8_t header[kBmpHeaderBytes];
    FillBmpHeader(header, uint32_t(stride * rows + kBmpHeaderBytes + kBmpPaletteBytes),
                  kBmpHeaderBytes + kBmpPaletteBytes, width, height, 8);
    // Declared outside the branch because colours may point at it until the palette is written.
    uint8_t ramp[kBmpPaletteBytes];
    if (!colours) {
        for (int i = 0; i < 256; ++i) {
            ramp[4 * i] = ramp[4 * i + 1] = ramp[4 * i + 2] = uint8_t(i);
            ramp[4 * i + 3] = 0;
        }
        colours = ramp;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    bool ok = File_Write(f, header, sizeof header) && File_Write(f, colours, kBmpPaletteBytes);
    const uint8_t pad[3] = {0, 0, 0};
    const auto* row = static_cast<const uint8_t*>(gray);
    // The source rows are packed, so row advances by width while the file advances by stride:
    // width 5 gives stride 8 and 3 pad bytes.
    for (size_t y = 0; ok && y < rows; ++y, row += width)
        ok = File_Write(f, row, size_t(width)) && File_Write(f, pad, size_t(stride) - size_t(width));
    return File_CloseWritten(f, ok);
}
