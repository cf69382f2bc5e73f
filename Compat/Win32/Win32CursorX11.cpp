/*
 * Turns cursor and pointer requests into Xlib calls on the connection that Connection looks up
 * anew for each call. Create makes a server cursor, Define puts it on a window and Free gives it
 * up; Confine, IsConfined and ReleaseConfine manage a pointer grab tied to an input-only window.
 * The blank cursor and that window are kept between calls together with their connection, because
 * they end with it. Forget clears both once the connection is gone.
 */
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
// The window the pointer is held in, and the connection it belongs to.
Display* gConfineDisplay = nullptr;
Window gConfine = 0;
bool gGrabbed = false;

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
        // Half-transparent red, 0x80FF0000, has a = 128, so r becomes 255 * 128 / 255 = 128 and
        // the stored pixel is 0x80800000. At alpha 0 the colour vanishes too and the pixel is 0.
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

// The server keeps the image while a window still uses it, so freeing a cursor on show doesn't
// break that window.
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
    // Made again when the connection has changed. The id stays in gBlank for later calls, so
    // callers must not pass it to Free.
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
    // Moves the real pointer, to a place relative to the window; the sync waits until the server
    // has done so before the shape is read.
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

bool Confine(int left, int top, int width, int height)
{
    Display* display = Connection();
    if (display == nullptr)
        return false;
    // X refuses windows of size 0, so an empty rectangle at (90, 70) becomes 1 x 1 and leaves the
    // pointer that single point.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (gConfineDisplay != display || gConfine == 0)
    {
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        gConfine = XCreateWindow(display, DefaultRootWindow(display), left, top, unsigned(width), unsigned(height), 0,
                                 0, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
        gConfineDisplay = display;
        gGrabbed = false;
        if (gConfine == 0)
            return false;
    }
    else
        XMoveResizeWindow(display, gConfine, left, top, unsigned(width), unsigned(height));
    // Below everything before it shows: it must never take the player's
    // pointer events, only be viewable for the grab.
    XLowerWindow(display, gConfine);
    XMapWindow(display, gConfine);
    // A grab of this client's own pointer is replaced; owner events keep the
    // events going to the window under the pointer.
    const int status = XGrabPointer(display, gConfine, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, gConfine, None, CurrentTime);
    // The grab fails when another client holds the pointer; the window then stays for the next
    // Confine to reuse.
    gGrabbed = status == GrabSuccess;
    XFlush(display);
    return gGrabbed;
}

void ReleaseConfine()
{
    Display* display = Connection();
    if (display == nullptr || display != gConfineDisplay)
    {
        // The ids belong to a connection that is gone or replaced, so they are dropped without a
        // request to the server.
        gConfine = 0;
        gGrabbed = false;
        return;
    }
    if (gGrabbed)
        XUngrabPointer(display, CurrentTime);
    if (gConfine != 0)
        XDestroyWindow(display, gConfine);
    gConfine = 0;
    gGrabbed = false;
    XFlush(display);
}

bool IsConfined()
{
    return gGrabbed && gConfineDisplay != nullptr && gConfineDisplay == Connection();
}

bool Warp(int x, int y)
{
    Display* display = Connection();
    if (display == nullptr)
        return false;
    // The coordinates are the root window's. While Confine holds the pointer, the server stops the
    // move at the edge of the confining window, so nothing is clamped here.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XFlush(display);
    return true;
}

bool QueryPointer(int& x, int& y)
{
    Display* display = Connection();
    if (display == nullptr)
        return false;
    Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned mask = 0;
    // Waits for the server's answer, so a Warp sent earlier on this connection has already taken
    // effect.
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask) != 0;
}

void Forget()
{
    // Makes no X call, as the connection may already be closed. Clearing the pointers matters: a
    // later connection could get the same address and make the old ids look valid.
    gBlankDisplay = nullptr;
    gBlank = 0;
    // The server ended the grab and the window with the connection.
    gConfineDisplay = nullptr;
    gConfine = 0;
    gGrabbed = false;
}
} // namespace X11Cursors
