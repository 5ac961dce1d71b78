// stb_truetype, compiled here with its allocations routed to the font atlas's
// scratch allocator (see FontAtlas.cpp).
#include <cstddef>

namespace krd {
void* atlasScratchAlloc(size_t size, void* user);
void atlasScratchFree(void* ptr, void* user);
}  // namespace krd

#define STBTT_malloc(x, u) krd::atlasScratchAlloc(x, u)
#define STBTT_free(x, u) krd::atlasScratchFree(x, u)
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
