// stb_image, compiled here (internal linkage) for decoding images held in memory.
#include "KRD/VectorInternal.h"

// Third-party code: its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace krd {

unsigned char* decodeImageRgba(const unsigned char* data, int size, int* width, int* height) {
    int n = 0;
    return stbi_load_from_memory(data, size, width, height, &n, 4);
}

void freeDecodedImage(unsigned char* pixels) { stbi_image_free(pixels); }

}  // namespace krd
