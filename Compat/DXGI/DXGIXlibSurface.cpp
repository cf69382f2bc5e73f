/*
 * Ties an X11 window to Vulkan: makes the surface over it and reads or sets its size. The display
 * travels as a void pointer and is cast back to Xlib's type in each function. The test helpers
 * open a window on a connection of their own, read back a pixel, and resize or destroy it; opening
 * also installs an error handler for the whole process, on which the later calls rely when a
 * window is already gone.
 */
#include "Compat/DXGI/DXGIXlibSurface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <vulkan/vulkan_xlib.h>

VkSurfaceKHR CreateDxgiXlibSurface(VkInstance instance, void* display, unsigned long window)
{
    if (display == nullptr || window == 0)
        return VK_NULL_HANDLE;
    VkXlibSurfaceCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<Display*>(display);
    info.window = Window(window);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (vkCreateXlibSurfaceKHR(instance, &info, nullptr, &surface) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return surface;
}

bool GetDxgiXlibWindowSize(void* display, unsigned long window, uint32_t* width, uint32_t* height)
{
    // The query waits for the server's reply and gives 0 on failure, in which case width and
    // height are left unwritten.
    XWindowAttributes attributes;
    if (display == nullptr || XGetWindowAttributes(static_cast<Display*>(display), Window(window), &attributes) == 0)
        return false;
    *width = uint32_t(attributes.width);
    *height = uint32_t(attributes.height);
    return true;
}

void ResizeDxgiXlibWindow(void* display, unsigned long window, uint32_t width, uint32_t height)
{
    // X does not allow a window side of 0, so such a size is dropped here.
    if (display == nullptr || window == 0 || width == 0 || height == 0)
        return;
    XResizeWindow(static_cast<Display*>(display), Window(window), width, height);
    // Sends the buffered request and waits until the server has handled it, so a size query that
    // follows sees the result. False keeps the queued events.
    XSync(static_cast<Display*>(display), False);
}

namespace
{
// A window closed under the swap chain makes requests fail; as the window
// stand-in does, errors are answers, not the end of the process.
int IgnoreDxgiTestXErrors(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

bool OpenDxgiXlibWindowForTests(uint32_t width, uint32_t height, void** display, unsigned long* window)
{
    XSetErrorHandler(&IgnoreDxgiTestXErrors);
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr)
        return false;
    const int screen = DefaultScreen(connection);
    const Window made = XCreateSimpleWindow(connection, RootWindow(connection, screen), 0, 0, width, height, 0,
                                            BlackPixel(connection, screen), BlackPixel(connection, screen));
    // Selected before the window is mapped: without StructureNotifyMask no MapNotify would arrive
    // and the loop below would wait forever.
    XSelectInput(connection, made, ExposureMask | StructureNotifyMask);
    XMapWindow(connection, made);
    // Drawn on only once the server has mapped it.
    for (XEvent event;;)
    {
        XNextEvent(connection, &event);
        if (event.type == MapNotify)
            break;
    }
    *display = connection;
    *window = made;
    return true;
}

bool ReadDxgiXlibPixelForTests(void* display, unsigned long window, int x, int y, uint32_t* rgb)
{
    Display* connection = static_cast<Display*>(display);
    // Drawing requests still in this connection's buffer must reach the server before the pixel is
    // read.
    XSync(connection, False);
    XImage* image = XGetImage(connection, Window(window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    *rgb = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    // XGetImage allocates the image, and the caller has to free it.
    XDestroyImage(image);
    return true;
}

void CloseDxgiXlibWindowForTests(void* display, unsigned long window)
{
    Display* connection = static_cast<Display*>(display);
    // The window goes first, since the connection cannot be used once closed. If it was destroyed
    // earlier, the error goes to the handler that ignores it.
    XDestroyWindow(connection, Window(window));
    XCloseDisplay(connection);
}

void DestroyDxgiXlibWindowForTests(void* display, unsigned long window)
{
    XDestroyWindow(static_cast<Display*>(display), Window(window));
    // After the sync the window is gone on the server, so whatever the caller does next meets a
    // closed window.
    XSync(static_cast<Display*>(display), False);
}

void ResizeDxgiXlibWindowForTests(void* display, unsigned long window, uint32_t width, uint32_t height)
{
    ResizeDxgiXlibWindow(display, window, width, height);
}
