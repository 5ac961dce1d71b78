/*
 * Holds the single shared state the temperature and video views draw with: set-up flag, dpi, two
 * text faces, the surface layouts and the lock that serialises drawing. Direct2D_Init has to
 * succeed before a view with a window can be created, since the view creators test
 * Direct2D_IsSetUp first. They check the window with Direct2D_Target and keep the result; each
 * frame is then drawn into the view's own buffer under Direct2D_Lock and handed to
 * Direct2D_Present. Releasing a view ends in Direct2D_Erase.
 */
#include <atomic>
#include <mutex>

#include "ThaloxDirect2D/Direct2DPrivate.h"
#include "ThaloxDirect2D/TextFace.h"
#include "shared/Log.h"

namespace {

D2DStatic g_static;
std::mutex g_drawLock;
std::atomic<int> g_failStep{0};

constexpr uint32_t kSetUp = 0x1;
constexpr const char* kFamily = "Times New Roman";

struct LayoutRow {
    uint16_t width, height, surfaceWidth;
    uint32_t zoom;
};

// Frame size, surface width and zoom, in the order the table is searched.
constexpr LayoutRow kLayoutRows[D2D_LAYOUT_COUNT] = {
    {160, 120, 400, 2},  {320, 240, 400, 1},   {384, 288, 448, 1},    {640, 480, 720, 1},
    {640, 512, 720, 1},  {1024, 768, 1104, 1}, {1280, 1024, 1360, 1}, {384, 144, 848, 2},
};

// For 384 x 144 at zoom 2 the image is 768 x 288 and the column beside it starts at x = 773:
// maxText covers rows 0 to 30, the bar x 773 to 788 and rows 30 to 258, minText rows 258 to 288.
// Both texts reach to the surface edge at 848.
void FillLayouts(D2DLayout* layouts) {
    for (int i = 0; i < D2D_LAYOUT_COUNT; ++i) {
        const LayoutRow& row = kLayoutRows[i];
        D2DLayout& l = layouts[i];
        const float w = float(row.zoom * row.width);
        const float h = float(row.zoom * row.height);
        const float x0 = w + 5;
        const float s = float(row.surfaceWidth);
        l.frameWidth = row.width;
        l.frameHeight = row.height;
        l.surfaceWidth = row.surfaceWidth;
        l.surfaceHeight = uint16_t(row.zoom * row.height);
        l.zoom = row.zoom;
        l.image = {0, 0, w, h};
        l.minText = {x0, h - 30, s, h};
        l.bar = {x0, 30, x0 + 15, h - 30};
        l.maxText = {x0, 0, s, 30};
    }
}

// Steps are numbered from 1, so the initial 0 makes none of them fail.
bool StepFails(int step) { return g_failStep.load() == step; }

}  // namespace

const uint8_t kDirect2DGrey[4] = {128, 128, 128, 255};

D2DStatic* D2D_GetStatic(void) { return &g_static; }
D2DStatic& Direct2D_Static() { return g_static; }
std::mutex& Direct2D_Lock() { return g_drawLock; }
const TextFace* Direct2D_TextFormat() { return static_cast<const TextFace*>(g_static.textFormat); }

void Direct2D_SetInitFailure(int step) { g_failStep = step; }

bool Direct2D_IsSetUp() { return (g_static.flags & kSetUp) != 0; }

int Direct2D_Init() {
    // A second set-up replaces the first rather than leaking it.
    Direct2D_Free();
    g_static.dpiX = 96;
    g_static.dpiY = 96;
    if (StepFails(1)) {
        Direct2D_Free();
        return -1;
    }
    g_static.drawLock = &g_drawLock;
    g_static.flags |= kSetUp;

    TextFace* small = StepFails(2) ? nullptr : TextFace_Create(kFamily, 14, g_static.dpiX);
    g_static.smallTextFormat = small;
    // Not attempted without the small face; the check below then frees whatever was made.
    TextFace* text = small && !StepFails(3) ? TextFace_Create(kFamily, 20, g_static.dpiX) : nullptr;
    g_static.textFormat = text;
    if (!small || !text) {
        Direct2D_Free();
        return -1;
    }
    FillLayouts(g_static.layouts);
    return 0;
}

void Direct2D_Free() {
    TextFace_Free(static_cast<TextFace*>(g_static.smallTextFormat));
    TextFace_Free(static_cast<TextFace*>(g_static.textFormat));
    g_static.smallTextFormat = nullptr;
    g_static.textFormat = nullptr;
    g_static.drawLock = nullptr;
    g_static.flags = 0;
}

// Only exact frame sizes match. The result points into g_static, so the caller must not free it.
const D2DLayout* Direct2D_FindLayout(unsigned width, unsigned height) {
    if (!Direct2D_IsSetUp()) return nullptr;
    for (const D2DLayout& l : g_static.layouts)
        if (l.frameWidth == width && l.frameHeight == height) return &l;
    return nullptr;
}

// Returns the caller's own structure, not a copy: it has to outlive each view that stores it.
const ThaloxViewTarget* Direct2D_Target(void* window) {
    const ThaloxViewTarget* target = static_cast<const ThaloxViewTarget*>(window);
    if (!target || target->magic != THALOX_VIEW_TARGET_MAGIC || target->version != THALOX_VIEW_TARGET_VERSION ||
        !target->present)
        return nullptr;
    return target;
}

void Direct2D_Present(const ThaloxViewTarget* target, const uint8_t* pixels, unsigned width, unsigned height,
                      const char* source, int line, const char* function) {
    if (target->present(target->user, pixels, width, height, width * 4) != 0)
        Log_Print(Log_Default(), LOG_DEBUG, "%s,%d,%s:\nwhy need recreate tartget\n\n", source, line, function);
}

void Direct2D_Erase(const ThaloxViewTarget* target) {
    if (target && target->erase) target->erase(target->user);
}
