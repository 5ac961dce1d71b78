// PNG snapshots of RTSP pictures: encoded into the caller's work buffer, then
// written in one piece.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/Alloc.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// The PNG must fit the work buffer; anything that does not is refused.
struct WorkSink {
    uint8_t* data;
    size_t capacity;
    size_t size;
    bool overflow;
};

void Append(void* context, void* bytes, int length) {
    WorkSink* sink = static_cast<WorkSink*>(context);
    if (length < 0 || sink->overflow) return;
    if (size_t(length) > sink->capacity - sink->size) {
        sink->overflow = true;
        return;
    }
    std::memcpy(sink->data + sink->size, bytes, size_t(length));
    sink->size += size_t(length);
}

constexpr unsigned kMaxSide = 65535;

}  // namespace

int Direct2D_SavePng(const uint8_t* bgra, unsigned width, unsigned height, uint8_t* work, unsigned workSize,
                     const char* path) {
    if (!bgra || !work || !path || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return -1;
    const size_t bytes = size_t(width) * height * 4;
    uint8_t* rgba = static_cast<uint8_t*>(Sdk_Calloc(bytes));
    if (!rgba) return -1;
    // stb's writer takes its 4-byte pixels as red, green, blue, alpha.
    for (size_t i = 0; i < bytes; i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = bgra[i + 3];
    }
    WorkSink sink{work, workSize, 0, false};
    int encoded = stbi_write_png_to_func(Append, &sink, int(width), int(height), 4, rgba, int(width * 4));
    Sdk_Free(rgba);
    if (!encoded || sink.overflow || sink.size == 0) return -1;

    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    bool ok = std::fwrite(work, 1, sink.size, f) == sink.size;
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 0 : -1;
}
