#include "Compat/Win32/Win32CursorX11.h"

#include "Compat/Win32/Win32Display.h"

#include <X11/Xlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <thread>

namespace
{
Display* gBlankDisplay = nullptr;
Cursor gBlank = 0;

Display* Connection()
{
    return static_cast<Display*>(GetWindowDisplay());
}
} // namespace

namespace X11Cursors
{
unsigned long Create(const uint32_t* pixels, int width, int height, int hotspotX, int hotspotY)
{
    Display* display = Connection();
    if (display == nullptr || width <= 0 || height <= 0)
        return 0;
    XcursorImage* image = XcursorImageCreate(width, height);
    if (image == nullptr)
        return 0;
    image->xhot = XcursorDim(hotspotX);
    image->yhot = XcursorDim(hotspotY);
    // Xcursor takes premultiplied alpha.
    for (int i = 0; i < width * height; ++i)
    {
        const uint32_t p = pixels[i];
        const uint32_t a = p >> 24;
        const uint32_t r = ((p >> 16) & 0xff) * a / 255;
        const uint32_t g = ((p >> 8) & 0xff) * a / 255;
        const uint32_t b = (p & 0xff) * a / 255;
        image->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    const Cursor cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    XFlush(display);
    return cursor;
}

void Free(unsigned long cursor)
{
    Display* display = Connection();
    if (display == nullptr || cursor == 0)
        return;
    XFreeCursor(display, cursor);
    XFlush(display);
}

unsigned long Blank()
{
    Display* display = Connection();
    if (display == nullptr)
        return 0;
    if (gBlankDisplay != display)
    {
        const uint32_t clear = 0;
        gBlank = Create(&clear, 1, 1, 0, 0);
        gBlankDisplay = display;
    }
    return gBlank;
}

void Define(unsigned long window, unsigned long cursor)
{
    Display* display = Connection();
    if (display == nullptr || window == 0)
        return;
    if (cursor == 0)
        XUndefineCursor(display, window);
    else
        XDefineCursor(display, window, cursor);
    XFlush(display);
}

bool ReadShown(unsigned long window, int x, int y, int& width, int& height, int& hotspotX, int& hotspotY,
               std::vector<uint32_t>& pixels)
{
    Display* display = Connection();
    int eventBase = 0, errorBase = 0;
    if (display == nullptr || window == 0 || !XFixesQueryExtension(display, &eventBase, &errorBase))
        return false;
    XWarpPointer(display, 0, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
    // The server changes the shape once the pointer is over the window.
    XFixesCursorImage* image = nullptr;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        image = XFixesGetCursorImage(display);
        if (image != nullptr)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (image == nullptr)
        return false;
    width = image->width;
    height = image->height;
    hotspotX = image->xhot;
    hotspotY = image->yhot;
    pixels.assign(size_t(width) * size_t(height), 0);
    // Premultiplied, in longs.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(image->pixels[i]);
    XFree(image);
    return true;
}

void Forget()
{
    gBlankDisplay = nullptr;
    gBlank = 0;
}
} // namespace X11Cursors
