/*
 * Reads window pixels from an X server connection that the constructor opens or, on failure,
 * replaces with an error text. A null connection makes the search give 0, and window 0 makes the
 * capture give an empty image, so the calls chain without checks in between.
 */
#include "Tests/Support/Pictures/WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace
{
// Xlib's default handler ends the process on a protocol error; returning here lets the failed
// request report a zero or null result, which the callers test.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    // A mask without bits would keep the loop below from ending.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    // Scales the channel's own range to 0..255: for mask 0xF800 the shift is 11 and max 31, so
    // pixel 0x8000 gives 16 * 255 / 31 = 131.
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}
} // namespace

WindowCapture::WindowCapture(const char* displayName)
{
    const char* name = displayName != nullptr ? displayName : std::getenv("DISPLAY");
    if (name == nullptr || *name == 0)
    {
        m_Error = "no DISPLAY: run the test on an X server (ctest starts one with Tests/Scripts/WithXvfb.sh)";
        return;
    }
    m_Display = XOpenDisplay(name);
    if (m_Display == nullptr)
    {
        m_Error = std::string("the X server ") + name + " does not answer";
        return;
    }
    // The handler belongs to the whole process, not to this connection.
    XSetErrorHandler(IgnoreXErrors);
}

WindowCapture::~WindowCapture()
{
    if (m_Display != nullptr)
        XCloseDisplay(m_Display);
}

unsigned long WindowCapture::FindLargestMappedWindow() const
{
    if (m_Display == nullptr)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window best = 0;
    long bestArea = 0;
    if (!XQueryTree(m_Display, DefaultRootWindow(m_Display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        // Input-only windows have no pixels to read. Of equal areas the first one listed stays.
        if (XGetWindowAttributes(m_Display, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput &&
            long(a.width) * a.height > bestArea)
        {
            best = children[i];
            bestArea = long(a.width) * a.height;
        }
    }
    if (children != nullptr)
        XFree(children);
    return best;
}

PictureImage WindowCapture::Capture(unsigned long window) const
{
    PictureImage image;
    if (m_Display == nullptr || window == 0)
        return image;
    XWindowAttributes a;
    // The window may have closed or been unmapped since it was found.
    if (!XGetWindowAttributes(m_Display, window, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
        return image;
    XImage* x = XGetImage(m_Display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (x == nullptr)
        return image;
    image.width = a.width;
    image.height = a.height;
    image.pixels.resize(size_t(a.width) * size_t(a.height) * 4);
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx)
        {
            const unsigned long p = XGetPixel(x, xx, y);
            uint8_t* out = &image.pixels[(size_t(y) * size_t(a.width) + size_t(xx)) * 4];
            out[0] = Channel(p, x->red_mask);
            out[1] = Channel(p, x->green_mask);
            out[2] = Channel(p, x->blue_mask);
            out[3] = 255;
        }
    // Frees the pixel data along with the structure.
    XDestroyImage(x);
    return image;
}

PictureImage WindowCapture::CaptureLargestWindow() const
{
    return Capture(FindLargestMappedWindow());
}
