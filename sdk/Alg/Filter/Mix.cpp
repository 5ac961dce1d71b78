// Visible and thermal mixing: edge overlay, blend and picture in picture.
#include <cstdlib>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

// The buffer comes first so that the box mean's release frees this object too.
struct MixObject {
    uint8_t* buffer;
    // Can exceed pixels after a switch to a smaller frame, as the buffer is kept.
    size_t capacity;  // pixels the buffer holds
    uint16_t width, height;
    size_t pixels;
    uint8_t mode, weight;
    uint16_t quarterW, quarterH, halfW, halfH;
    // This pointer and the next two are views into buffer and are not freed on their own.
    int16_t* edge;   // pixels
    uint8_t* luma;   // pixels
    uint8_t* clip;   // 65536, indexed by the int16 value as uint16
};

namespace {

constexpr size_t kClipBytes = 65536;

// A failed allocation leaves no buffer and a size of 0 x 0, so the next call
// of any other size tries again.
bool Prepare(MixObject* o, uint16_t w, uint16_t h) {
    const size_t pixels = size_t(w) * h;
    if (!o->buffer || pixels > o->capacity) {
        Sdk_Free(o->buffer);
        o->buffer = nullptr;
        o->capacity = 0;
        o->width = o->height = 0;
        o->pixels = 0;
        // Two bytes a pixel for edge, one for luma, then the clip table. The int16 plane comes
        // first, so it has the alignment of the allocation.
        o->buffer = static_cast<uint8_t*>(Sdk_Calloc(pixels * 3 + kClipBytes));
        if (!o->buffer) return false;
        o->capacity = pixels;
    }
    o->edge = reinterpret_cast<int16_t*>(o->buffer);
    o->luma = o->buffer + o->capacity * 2;
    o->clip = o->buffer + o->capacity * 3;
    // The table's place depends on capacity, so it is filled again after the views are set. A
    // value of -1 is stored at index 65535 as 0, and 300 is stored as 255.
    for (int v = -32768; v <= 32767; ++v) o->clip[uint16_t(v)] = uint8_t(v <= 0 ? 0 : (v > 255 ? 255 : v));
    o->width = w;
    o->height = h;
    o->pixels = pixels;
    o->quarterW = w / 4;
    o->quarterH = h / 4;
    o->halfW = w / 2;
    o->halfH = h / 2;
    return true;
}

uint32_t Entry(const uint8_t* palette, uint8_t index) {
    uint32_t c;
    std::memcpy(&c, palette + size_t(index) * 4, 4);
    return c;
}

// Adds the visible picture's edges to the grey level before the palette lookup, so an edge shows
// as a shift along the palette.
void EdgeOverlay(MixObject* o, uint32_t* out, const uint8_t* visible, const uint8_t* grey, const uint8_t* palette) {
    const int w = o->width, h = o->height;
    uint8_t* y = o->luma;
    int16_t* e = o->edge;
    for (size_t i = 0; i < o->pixels; ++i) {
        const uint8_t* p = visible + i * 4;
        // Integer luma from B, G, R bytes: black gives 16 and white gives (220 * 255 >> 8) + 16 =
        // 235.
        y[i] = uint8_t(((66 * p[2] + 129 * p[1] + 25 * p[0]) >> 8) + 16);
    }
    // The loops below skip the outermost pixels, whose edge must be 0 and not a value left from an
    // earlier frame.
    std::memset(e, 0, o->pixels * sizeof *e);
    for (int r = 1; r + 1 < h; ++r) {
        const uint8_t* a = y + size_t(r - 1) * w;
        const uint8_t* m = a + w;
        const uint8_t* b = m + w;
        int16_t* d = e + size_t(r) * w;
        for (int x = 1; x + 1 < w; ++x) {
            const int sum = a[x - 1] + a[x] + a[x + 1] + m[x - 1] + m[x + 1] + b[x - 1] + b[x] + b[x + 1];
            // Eight neighbours against eight times the centre: flat areas give 0, and with luma in
            // 16 to 235 the result stays within 1752 either way, which fits int16.
            d[x] = int16_t(sum - 8 * m[x]);
        }
    }
    const int weight = o->weight;
    for (size_t i = 0; i < o->pixels; ++i) {
        // The weight counts in sixteenths: grey 200, edge 100 and weight 8 give 250. Sums below 0
        // or above 255 are limited by the clip table.
        const int v = grey[i] + ((weight * e[i]) >> 4);
        out[i] = Entry(palette, o->clip[uint16_t(int16_t(v))]);
    }
}

// The two weights add up to 16, so visible 100 and palette 200 at weight 8 give 150. The fourth
// byte of each output pixel is left untouched.
void Blend(const MixObject* o, uint32_t* out, const uint8_t* visible, const uint8_t* grey, const uint8_t* palette) {
    const int wt = o->weight, wv = 16 - wt;
    uint8_t* d = reinterpret_cast<uint8_t*>(out);
    for (size_t i = 0; i < o->pixels; ++i) {
        const uint8_t* v = visible + i * 4;
        const uint8_t* p = palette + size_t(grey[i]) * 4;
        for (int c = 0; c < 3; ++c) {
            const int m = (v[c] * wv + p[c] * wt) >> 4;
            d[i * 4 + c] = uint8_t(m > 255 ? 255 : m);
        }
    }
}

// The inset is not scaled: the centre half of the frame shows the thermal pixels at their own
// positions. At 640 x 480 it covers columns 160 to 479 and rows 120 to 359.
void PictureInPicture(const MixObject* o, uint32_t* out, const uint8_t* visible, const uint8_t* grey,
                      const uint8_t* palette) {
    const size_t w = o->width;
    std::memcpy(out, visible, o->pixels * 4);
    for (int r = o->quarterH; r < o->quarterH + o->halfH; ++r)
        for (size_t x = o->quarterW; x < size_t(o->quarterW) + o->halfW; ++x)
            out[r * w + x] = Entry(palette, grey[r * w + x]);
}

}  // namespace

MixObject* mixCreate(void) {
    MixObject* o = static_cast<MixObject*>(Sdk_Calloc(sizeof(MixObject)));
    if (!o) return nullptr;
    o->mode = 4;
    o->weight = 8;
    // On failure mixFree also sets o to null, so the caller gets null.
    if (!Prepare(o, 640, 480)) mixFree(&o);
    return o;
}

void mixFree(MixObject** obj) { Alg_MeanFree(reinterpret_cast<AlgMeanObject**>(obj)); }

// Packs the mode in the low byte and the weight in the high byte: the defaults 4 and 8 read back
// as 2052.
int mixGetConfig(MixObject* obj, uint16_t* out) {
    if (!obj || !out) return THALOX_ERR_ARGUMENT;
    *out = uint16_t(obj->mode | obj->weight << 8);
    return *out;
}

// Each byte is checked on its own, and one out of range keeps the old setting. Modes 0, 1 and 5
// are accepted although mixExecute draws nothing for them.
int mixSetConfig(MixObject* obj, const uint8_t config[2]) {
    if (!obj || !config) return THALOX_ERR_ARGUMENT;
    if (config[0] < 6) obj->mode = config[0];
    if (config[1] >= 1 && config[1] <= 15) obj->weight = config[1];
    return config[1] - 1;
}

void mixExecute(MixObject* obj, uint32_t* out, const uint8_t* visible, const uint8_t* grey, const uint8_t* palette,
                int width, int height) {
    if (!obj || !out || !visible || !grey || !palette) return;
    const uint16_t w = uint16_t(width), h = uint16_t(height);
    // The buffer is laid out again only when the frame size changes or there is none; if that
    // fails, out is not written.
    if ((w != obj->width || h != obj->height || !obj->buffer) && !Prepare(obj, w, h)) return;
    if (obj->pixels == 0) return;
    switch (obj->mode) {
        case 2: EdgeOverlay(obj, out, visible, grey, palette); break;
        case 3: Blend(obj, out, visible, grey, palette); break;
        case 4: PictureInPicture(obj, out, visible, grey, palette); break;
        default: break;
    }
}
