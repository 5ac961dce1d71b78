// The video view of H.264, mix and RTSP previews: the decoded picture at its
// own size.
#include <cstring>
#include <new>
#include <vector>

#include "Common/Alloc.h"
#include "ThaloxDirect2D/Direct2DPrivate.h"

#define LOG_SRC "ThaloxDirect2D/Direct2D_Video"

namespace {

// Output sizes travel as uint16 in PreviewParam.
constexpr unsigned kMaxSide = 65535;

}  // namespace

struct VideoView {
    const ThaloxViewTarget* target = nullptr;  // null: no window, nothing is drawn
    unsigned width = 0, height = 0;
    SdkVector<uint8_t> pixels;  // back buffer, stride width x 4
};

VideoView* Direct2D_VideoCreate(PreviewParam* param, unsigned width, unsigned height) {
    if (!param || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    const ThaloxViewTarget* target = nullptr;
    if (param->window) {
        if (!Direct2D_IsSetUp()) return nullptr;
        target = Direct2D_Target(param->window);
        if (!target) return nullptr;
    }
    VideoView* view = Sdk_New<VideoView>();
    if (!view) return nullptr;
    view->target = target;
    view->width = width;
    view->height = height;
    if (target) {
        try {
            view->pixels.assign(size_t(width) * height * 4, 128);
        } catch (const std::bad_alloc&) {
            Sdk_Delete(view);
            return nullptr;
        }
    }
    param->outWidth = uint16_t(width);
    param->outHeight = uint16_t(height);
    return view;
}

void Direct2D_VideoRelease(VideoView* view) {
    if (!view) return;
    Direct2D_Erase(view->target);
    Sdk_Delete(view);
}

namespace {

// The picture fills the whole surface, so clearing first would change nothing.
void Draw(VideoView* view, const FrameRecord* frame, const char* function) {
    if (!view || !view->target || !frame || !frame->bgra) return;
    std::lock_guard<std::mutex> lock(Direct2D_Lock());
    std::memcpy(view->pixels.data(), frame->bgra, view->pixels.size());
    Direct2D_Present(view->target, view->pixels.data(), view->width, view->height, LOG_SRC, __LINE__, function);
}

}  // namespace

void Direct2D_VideoUpdate(VideoView* view, const FrameRecord* frame) { Draw(view, frame, "Direct2D_VideoUpdate"); }

void Direct2D_RtspDraw(VideoView* view, const FrameRecord* frame) { Draw(view, frame, "Direct2D_RtspUpdate"); }

const uint8_t* Direct2D_VideoPixels(const VideoView* view, unsigned* width, unsigned* height) {
    if (!view || !view->target) return nullptr;
    if (width) *width = view->width;
    if (height) *height = view->height;
    return view->pixels.data();
}
