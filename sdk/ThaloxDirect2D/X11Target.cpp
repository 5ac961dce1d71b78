// A view target that shows the SDK's drawing in an X11 window. The SDK talks
// to the server over a connection of its own, so the host's connection is
// never used from the preview threads.
#include <mutex>
#include <new>

#include "Common/Alloc.h"
#include "ThaloxSDK.h"

#ifdef THALOX_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct X11Target {
    ThaloxViewTarget target;  // first, so the record's address is the object's
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    int depth = 0;
    Visual* visual = nullptr;
    std::mutex lock;
};

int Present(void* user, const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride) {
    X11Target* t = static_cast<X11Target*>(user);
    std::lock_guard<std::mutex> guard(t->lock);
    XImage image{};
    image.width = int(width);
    image.height = int(height);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(const_cast<uint8_t*>(bgra));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = t->depth;
    image.bytes_per_line = int(stride);
    image.bits_per_pixel = 32;
    image.red_mask = t->visual->red_mask;
    image.green_mask = t->visual->green_mask;
    image.blue_mask = t->visual->blue_mask;
    if (!XInitImage(&image)) return -1;
    // XPutImage copies the pixels into the request; the round trip lets the server draw them before the next frame.
    XPutImage(t->display, t->window, t->gc, &image, 0, 0, 0, 0, width, height);
    XSync(t->display, False);
    return 0;
}

void Erase(void* user) {
    X11Target* t = static_cast<X11Target*>(user);
    std::lock_guard<std::mutex> guard(t->lock);
    XClearWindow(t->display, t->window);
    XSync(t->display, False);
}

}  // namespace

ThaloxViewTarget* ThaloxX11_CreateTarget(void* display, unsigned long window) {
    Display* host = static_cast<Display*>(display);
    if (!host || window == 0) return nullptr;
    X11Target* t = Sdk_New<X11Target>();
    if (!t) return nullptr;
    t->display = XOpenDisplay(DisplayString(host));
    XWindowAttributes attributes{};
    bool ok = t->display && XGetWindowAttributes(t->display, Window(window), &attributes) != 0;
    // Pixels go out as they are drawn: blue, green, red in the low three bytes of 32-bit words.
    ok = ok && attributes.visual && attributes.visual->c_class == TrueColor && attributes.visual->red_mask == 0xff0000 &&
         attributes.visual->green_mask == 0xff00 && attributes.visual->blue_mask == 0xff &&
         (attributes.depth == 24 || attributes.depth == 32);
    if (ok) {
        t->window = Window(window);
        t->depth = attributes.depth;
        t->visual = attributes.visual;
        t->gc = XCreateGC(t->display, t->window, 0, nullptr);
        ok = t->gc != nullptr;
    }
    if (!ok) {
        if (t->display) XCloseDisplay(t->display);
        Sdk_Delete(t);
        return nullptr;
    }
    t->target.magic = THALOX_VIEW_TARGET_MAGIC;
    t->target.version = THALOX_VIEW_TARGET_VERSION;
    t->target.user = t;
    t->target.present = Present;
    t->target.erase = Erase;
    return &t->target;
}

void ThaloxX11_FreeTarget(ThaloxViewTarget* target) {
    if (!target) return;
    X11Target* t = reinterpret_cast<X11Target*>(target);
    XFreeGC(t->display, t->gc);
    XCloseDisplay(t->display);
    Sdk_Delete(t);
}

#else

ThaloxViewTarget* ThaloxX11_CreateTarget(void*, unsigned long) { return nullptr; }
void ThaloxX11_FreeTarget(ThaloxViewTarget*) {}

#endif
