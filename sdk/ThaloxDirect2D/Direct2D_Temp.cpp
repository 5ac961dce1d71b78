// The temperature view: colour image, palette bar and the frame's minimum and
// maximum, drawn by the layout entry of the frame size.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Alg/Filter/PaletteTable.h"
#include "Common/Alloc.h"
#include "ThaloxDirect2D/Direct2DPrivate.h"
#include "ThaloxDirect2D/Surface.h"
#include "ThaloxDirect2D/TextFace.h"

#define LOG_SRC "ThaloxDirect2D/Direct2D_Temp"

namespace {

constexpr int kBarEntries = 256;

struct Rect {
    int left, top, right, bottom;
};

// The layout rectangles hold whole numbers, so rounding here only changes the type.
Rect ToPixels(const D2DRect& r) {
    return {int(std::lround(r.left)), int(std::lround(r.top)), int(std::lround(r.right)), int(std::lround(r.bottom))};
}

}  // namespace

struct TempView {
    const ThaloxViewTarget* target = nullptr;  // null: no window, nothing is drawn
    const D2DLayout* layout = nullptr;
    unsigned surfaceWidth = 0, surfaceHeight = 0;
    SdkVector<uint8_t> pixels;  // back buffer, stride surfaceWidth x 4
    uint8_t bar[kBarEntries * 4] = {};  // 1 x 256 bar bitmap, row 0 at the top
    // Starts at -1, which no valid index equals, so the first successful Direct2D_TempSetPalette
    // fills the bar.
    int palette = -1;                   // palette shown in the bar
    ScalePlan imagePlan, barPlan;
    Rect minText{}, maxText{};
    int textRight = 0;  // the grey column right of the image starts here
    char text[2][48] = {};
};

// On failure neither *out nor the sizes in param are written. The codes tell the causes apart: no
// set-up, a frame size without a layout, an invalid window, no memory.
int Direct2D_TempCreate(PreviewParam* param, unsigned width, unsigned height, TempView** out) {
    if (!param || !out) return THALOX_ERR_ARGUMENT;
    if (!param->window) {
        // A preview without a window still gets a view, with output size 0 x 0, so callers need no
        // special case: Direct2D_TempUpdate returns at once and Direct2D_TempPixels gives null.
        TempView* view = Sdk_New<TempView>();
        if (!view) return THALOX_ERR_NO_MEMORY;
        param->outWidth = 0;
        param->outHeight = 0;
        *out = view;
        return THALOX_OK;
    }
    if (!Direct2D_IsSetUp()) return THALOX_ERR_NO_VIEW;
    const D2DLayout* layout = Direct2D_FindLayout(width, height);
    if (!layout) return THALOX_ERR_UNSUPPORTED;
    const ThaloxViewTarget* target = Direct2D_Target(param->window);
    if (!target) return THALOX_ERR_ARGUMENT;

    TempView* view = Sdk_New<TempView>();
    if (!view) return THALOX_ERR_NO_MEMORY;
    view->target = target;
    view->layout = layout;
    view->surfaceWidth = layout->surfaceWidth;
    view->surfaceHeight = layout->surfaceHeight;
    const Rect image = ToPixels(layout->image);
    const Rect bar = ToPixels(layout->bar);
    view->minText = ToPixels(layout->minText);
    view->maxText = ToPixels(layout->maxText);
    view->textRight = image.right;
    // Both plans are worked out once, as the frame size is fixed for the view's life. A 160 x 120
    // frame is blended up to 320 x 240, while a 640 x 480 one is copied row by row. Building fails
    // only when memory runs out, hence the single error code below.
    bool ok = ScalePlan_Build(&view->imagePlan, int(width), int(height), image.left, image.top,
                              image.right - image.left, image.bottom - image.top) &&
              ScalePlan_Build(&view->barPlan, 1, kBarEntries, bar.left, bar.top, bar.right - bar.left,
                              bar.bottom - bar.top);
    if (ok) {
        try {
            view->pixels.resize(size_t(view->surfaceWidth) * view->surfaceHeight * 4);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        Sdk_Delete(view);
        return THALOX_ERR_NO_MEMORY;
    }
    // Gives the whole surface its grey before the first frame; later updates clear only the column
    // right of the image.
    Surface_Fill(view->pixels.data(), size_t(view->surfaceWidth) * 4, 0, 0, int(view->surfaceWidth),
                 int(view->surfaceHeight), kDirect2DGrey);
    param->outWidth = layout->surfaceWidth;
    param->outHeight = layout->surfaceHeight;
    *out = view;
    return THALOX_OK;
}

// The target is read from the view, so the erase call has to come before the delete.
void Direct2D_TempRelease(TempView* view) {
    if (!view) return;
    Direct2D_Erase(view->target);
    Sdk_Delete(view);
}

// Returns 1 when the bar changed, 0 when index is already shown, and an error for an index outside
// the table or a view without a window.
int Direct2D_TempSetPalette(TempView* view, int index) {
    int count = 0;
    const PaletteData* palettes = PaletteTable_Get(&count);
    if (!view || !view->layout || !palettes || index < 0 || index >= count) return THALOX_ERR_ARGUMENT;
    // Direct2D_TempUpdate reads the bar under the same lock, so a frame cannot show a half-copied
    // palette.
    std::lock_guard<std::mutex> lock(Direct2D_Lock());
    if (view->palette == index) return 0;
    for (int row = 0; row < kBarEntries; ++row) {
        // Reversed: entry 255 goes to row 0 beside maxText, entry 0 to row 255 beside minText.
        std::memcpy(view->bar + row * 4, palettes[index].colors[kBarEntries - 1 - row], 3);
        view->bar[row * 4 + 3] = 255;
    }
    view->palette = index;
    return 1;
}

// The frame must have the layout's frame size with rows packed at frameWidth x 4 bytes, because no
// size is checked here.
void Direct2D_TempUpdate(TempView* view, const FrameRecord* frame) {
    if (!view || !view->target || !frame || !frame->bgra) return;
    const FrameResult* result = static_cast<const FrameResult*>(frame->result);
    const size_t stride = size_t(view->surfaceWidth) * 4;
    std::lock_guard<std::mutex> lock(Direct2D_Lock());
    uint8_t* pixels = view->pixels.data();
    // The image is opaque and covers its rectangle: only the column beside it is cleared.
    Surface_Fill(pixels, stride, view->textRight, 0, int(view->surfaceWidth) - view->textRight,
                 int(view->surfaceHeight), kDirect2DGrey);
    ScalePlan_Run(view->imagePlan, frame->bgra, size_t(view->layout->frameWidth) * 4, pixels, stride);
    ScalePlan_Run(view->barPlan, view->bar, 4, pixels, stride);
    // Without a result the column shows only the bar, as the previous texts were cleared above.
    if (result) {
        // Each value on its own, so one that needs more than six characters is shown whole.
        int minLength = std::snprintf(view->text[0], sizeof view->text[0], "%6.1f", double(result->minTemp));
        int maxLength = std::snprintf(view->text[1], sizeof view->text[1], "%6.1f", double(result->maxTemp));
        const TextFace* face = Direct2D_TextFormat();
        if (face && minLength > 0 && maxLength > 0) {
            const Rect& lo = view->minText;
            const Rect& hi = view->maxText;
            TextFace_Draw(face, view->text[0], std::strlen(view->text[0]), pixels, stride, lo.left, lo.top, lo.right,
                          lo.bottom);
            TextFace_Draw(face, view->text[1], std::strlen(view->text[1]), pixels, stride, hi.left, hi.top, hi.right,
                          hi.bottom);
        }
    }
    // Still under the drawing lock, which the video views share: the present callback must not
    // call a function that takes it, since std::mutex is not recursive.
    Direct2D_Present(view->target, pixels, view->surfaceWidth, view->surfaceHeight, LOG_SRC, __LINE__, __func__);
}

// The buffer stays the view's, so the pointer is valid until Direct2D_TempRelease. width and
// height may be null.
const uint8_t* Direct2D_TempPixels(const TempView* view, unsigned* width, unsigned* height) {
    if (!view || !view->target) return nullptr;
    if (width) *width = view->surfaceWidth;
    if (height) *height = view->surfaceHeight;
    return view->pixels.data();
}
