// The X server's outputs as a display layout, through XRandR. Xlib's names
// stay in this source.
#include "Compat/Win32/Win32Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>

namespace Win32MonitorsX11
{
// Gives the lit outputs with their modes and a DPI figure. A false before the list is cleared
// leaves out untouched; a false after that leaves it with no monitors. The connection stays open
// and belongs to the caller.
bool ReadLayout(void* connection, DisplayLayoutForTests& out)
{
    Display* display = static_cast<Display*>(connection);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return false;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr)
        return false;
    // The server's depth 24 is what Windows reports as 32 bits per pixel.
    const int depth = DefaultDepth(display, DefaultScreen(display));
    // Depths 24 and 30 both give 32, while 16 stays 16.
    const int bits = depth >= 24 ? 32 : depth;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    out.monitors.clear();
    // The limit counts monitors already added, so outputs that are skipped do not use up a place.
    for (int o = 0; o < resources->noutput && out.monitors.size() < kMaxDisplayDevices; ++o)
    {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[o]);
        if (output == nullptr)
            continue;
        // A connected output without a CRTC is switched off and has no position or size to report.
        if (output->connection == RR_Connected && output->crtc != 0)
        {
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc);
            if (crtc != nullptr && crtc->width > 0 && crtc->height > 0)
            {
                MonitorForTests monitor;
                monitor.x = crtc->x;
                monitor.y = crtc->y;
                monitor.primary = resources->outputs[o] == primary;
                // The frequency stays 0 until the mode loop below meets the CRTC's own mode.
                monitor.current = {int(crtc->width), int(crtc->height), bits, 0, 1};
                for (int m = 0; m < output->nmode && monitor.modes.size() < kMaxDisplayModesPerDevice; ++m)
                {
                    // An output lists its modes by id only; size and timing are in the table
                    // shared by the whole screen.
                    for (int r = 0; r < resources->nmode; ++r)
                    {
                        const XRRModeInfo& info = resources->modes[r];
                        if (info.id != output->modes[m])
                            continue;
                        // Refresh rate is the pixel clock over all dots of a frame, blanking
                        // included: 148500000 / (2200 * 1125) = 60. Adding 0.5 rounds 59.94 to 60,
                        // and a mode without totals gets 0.
                        const double total = double(info.hTotal) * double(info.vTotal);
                        const int rate = total > 0 ? int(double(info.dotClock) / total + 0.5) : 0;
                        monitor.modes.push_back({int(info.width), int(info.height), bits, rate, 1});
                        if (info.id == crtc->mode)
                            monitor.current.frequency = rate;
                    }
                }
                // Keeps the list from being empty: the current size stands in as the one mode.
                if (monitor.modes.empty())
                    monitor.modes.push_back(monitor.current);
                out.monitors.push_back(monitor);
            }
            if (crtc != nullptr)
                XRRFreeCrtcInfo(crtc);
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    if (out.monitors.empty())
        return false;
    // Without a primary output the one at the origin (or the first) is.
    if (std::none_of(out.monitors.begin(), out.monitors.end(), [](const MonitorForTests& m) { return m.primary; }))
    {
        auto atOrigin = std::find_if(out.monitors.begin(), out.monitors.end(),
                                     [](const MonitorForTests& m) { return m.x == 0 && m.y == 0; });
        (atOrigin != out.monitors.end() ? *atOrigin : out.monitors.front()).primary = true;
    }
    const int widthMM = DisplayWidthMM(display, DefaultScreen(display));
    // Pixels per inch over the whole X screen, not one monitor: 1920 pixels on 508 mm give 96.
    // With no physical width known, out.dpi keeps the caller's value.
    if (widthMM > 0)
        out.dpi = std::clamp(int(DisplayWidth(display, DefaultScreen(display)) * 25.4 / widthMM + 0.5), 48, 480);
    return true;
}
} // namespace Win32MonitorsX11

namespace Win32MonitorsX11
{
// Opens a connection of its own for one reading and closes it whether or not the reading
// succeeded.
bool ReadDefaultDisplayLayout(DisplayLayoutForTests& out)
{
    const char* name = getenv("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const bool read = ReadLayout(display, out);
    XCloseDisplay(display);
    return read;
}
} // namespace Win32MonitorsX11
