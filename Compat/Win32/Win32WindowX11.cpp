/*
 * Keeps one Xlib connection for the whole process and offers window creation, changes, queries and
 * event reading on top of it. Open sets the connection and the atoms up; without it the other
 * functions do nothing or return false, zero, null or -1. Each public function takes the same
 * mutex, so calls may come from different threads. Input flows through TakeEvents, which empties
 * Xlib's queue and turns X events into Event records, dropping key repeats' releases and repeated
 * focus changes on the way. The functions for tests send synthetic X events to a window, so they
 * pass through that same path.
 */
#include "Compat/Win32/Win32WindowX11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace
{
// Guards all the state below. It is not recursive, so code that already holds it must not call a
// public function of X11Windows; the helpers marked as locked rely on their caller holding it.
std::mutex gMutex;
// Null means closed, and that is what the functions test before they touch Xlib.
Display* gDisplay = nullptr;
// Atoms are numbers given out by the server, so these two hold for the current connection and are
// fetched again by each Open that connects.
Atom gDeleteWindow = 0;
Atom gProtocols = 0;
// Windows that are to get the focus at their next MapNotify. TakeEvents removes the entry when it
// acts on it, so a request works once.
std::set<::Window> gFocusWhenMapped;
// The windows that have the keyboard focus, as their last focus event said.
std::set<::Window> gFocused;
// XInput 2's major opcode while raw motion is selected, else -1.
int gXiOpcode = -1;
// Whether a source device's x axis reports positions, by device id.
std::map<int, bool> gAbsoluteDevices;

// Xlib's default handler ends the process on any protocol error; a request
// on a window the server already dropped is no reason to.
int IgnoreErrors(Display*, XErrorEvent*)
{
    // Xlib ignores this value. A failed request shows up in the result of the call that waited for
    // a reply, so callers that read from the server check those results.
    return 0;
}

// What window managers and process tools find a window by: the process,
// the machine it runs on (_NET_WM_PID means nothing without it), and the
// program's name and window class.
void SetIdentity(Display* display, ::Window window, const std::string& className)
{
    // Xlib wants property data of format 32 as an array of long, which is 8 bytes on 64-bit Linux.
    // Passing a pointer to a 32-bit pid_t would make it read past the variable.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // The zero fill and the one byte held back keep the name terminated even when gethostname cuts
    // a long name short.
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0] != '\0')
    {
        char* names[] = {host};
        XTextProperty machine = {};
        if (XStringListToTextProperty(names, 1, &machine) != 0)
        {
            XSetWMClientMachine(display, window, &machine);
            // XStringListToTextProperty allocated this copy, and setting the property does not
            // take it over.
            XFree(machine.value);
        }
    }
    // The instance name is the program's file name, as a command line gives it.
    std::string program = "quelt";
    char path[4096] = {};
    // readlink adds no terminator, so the length it returns is what bounds the string. On failure
    // it returns -1 and the default name stays.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length > 0)
    {
        program.assign(path, size_t(length));
        // /usr/bin/demo has its last slash at index 8, so the name starts at 9 and gives demo.
        // Without any slash the search returns npos, which becomes 0 when 1 is added and keeps the
        // whole string.
        program = program.substr(program.find_last_of('/') + 1);
    }
    std::string klass = className.empty() ? program : className;
    XClassHint hint = {};
    // The hint only points into the two strings, so both have to live until XSetClassHint has sent
    // them.
    hint.res_name = program.data();
    hint.res_class = klass.data();
    XSetClassHint(display, window, &hint);
}

// Counts the zero bits below the lowest set bit, which is how far a colour channel has to move
// down: 0xff00 gives 8. A mask of zero gives 0; without that test the loop would never end.
int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
} // namespace

namespace X11Windows
{
// Connects once. While a connection is open, a further call returns true and does not look at the
// name. A failed connection leaves gDisplay null, so the call can be repeated.
bool Open(const char* name)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay != nullptr)
        return true;
    // Before the first connection: EGL and the message loop use it from
    // different threads.
    XInitThreads();
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    // The handler belongs to the process and not to this connection, so it also covers other Xlib
    // connections, such as one opened by a graphics library.
    XSetErrorHandler(&IgnoreErrors);
    // A held key then repeats as presses alone, as Windows repeats it; X
    // would otherwise release it before each repeat.
    Bool detectable = False;
    // The answer is not checked here: where the server lacks the feature, IsRepeatRelease filters
    // the extra releases.
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    gDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Raw motion is delivered only to the root window, for every device.
    int opcode = 0, firstEvent = 0, firstError = 0;
    // Asks for version 2.0, which already has raw motion. The call overwrites both numbers with
    // what the server supports.
    int major = 2, minor = 0;
    gXiOpcode = -1;
    gAbsoluteDevices.clear();
    if (XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) &&
        XIQueryVersion(display, &major, &minor) == Success)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        // Selecting on the master devices brings a movement once. Selecting on all devices would
        // report it for the physical device and again for its master.
        XIEventMask mask = {XIAllMasterDevices, int(sizeof(bits)), bits};
        XISetMask(bits, XI_RawMotion);
        // The opcode is kept only when the selection worked. Otherwise it stays -1, HasRawMotion
        // says no, and ordinary pointer events still arrive.
        if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) == Success)
            gXiOpcode = opcode;
    }
    gProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    gDisplay = display;
    return true;
}

void Close()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr)
        return;
    // The server destroys the windows made over this connection along with it, and a pointer
    // handed out by GetDisplay is invalid from here on.
    XCloseDisplay(gDisplay);
    gDisplay = nullptr;
    gXiOpcode = -1;
    // Device ids mean something only to the server that gave them, so the answers must not outlive
    // the connection.
    gAbsoluteDevices.clear();
}

bool IsOpen()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gDisplay != nullptr;
}

// The lock covers reading the pointer, not what the caller then does with it. Such use runs beside
// the functions here and depends on Xlib's own locking, which XInitThreads turned on.
void* GetDisplay()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gDisplay;
}

// The windows made by Create inherit the root window's visual, which is the default one returned
// here. An EGL configuration has to match it to draw into them. Returns 0 when closed.
unsigned long GetVisualId()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gDisplay ? XVisualIDFromVisual(DefaultVisual(gDisplay, DefaultScreen(gDisplay))) : 0;
}

unsigned long Create(int x, int y, int width, int height, const std::string& title, bool visible,
                     const std::string& className)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr)
        return 0;
    const int screen = DefaultScreen(gDisplay);
    // X has no empty windows.
    const unsigned w = unsigned(width > 0 ? width : 1);
    // A size of zero is a protocol error in X, and a negative one would turn into a huge unsigned
    // number. Both become 1.
    const unsigned h = unsigned(height > 0 ? height : 1);
    ::Window window = XCreateSimpleWindow(gDisplay, RootWindow(gDisplay, screen), x, y, w, h, 0,
                                          BlackPixel(gDisplay, screen), BlackPixel(gDisplay, screen));
    if (window == 0)
        return 0;
    // Events are selected before the window is mapped, so the first MapNotify and Expose are not
    // missed. StructureNotifyMask brings both the resizes and the MapNotify that the delayed focus
    // waits for.
    XSelectInput(gDisplay, window,
                 StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask | FocusChangeMask);
    // Announces that this window wants to be asked before it closes. Without it a window manager
    // may cut the whole connection to get rid of one window.
    XSetWMProtocols(gDisplay, window, &gDeleteWindow, 1);
    XStoreName(gDisplay, window, title.c_str());
    // Title and identity are set before mapping, because a window manager looks at them when the
    // window appears.
    SetIdentity(gDisplay, window, className);
    if (visible)
        XMapWindow(gDisplay, window);
    // The window must exist on the server before another connection (EGL's)
    // makes a surface of it.
    XSync(gDisplay, False);
    return window;
}

void Destroy(unsigned long window)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return;
    // Ids can be used again after a window is gone. A leftover entry would make the first FocusIn
    // of a new window with the same id look like a repeat, and it would be dropped.
    gFocused.erase(window);
    XDestroyWindow(gDisplay, window);
    XSync(gDisplay, False);
}

void SetVisible(unsigned long window, bool visible)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return;
    if (visible)
        XMapWindow(gDisplay, window);
    else
        XUnmapWindow(gDisplay, window);
    // Sends the request without waiting for the server. That a window has really appeared is known
    // only once its MapNotify comes through TakeEvents.
    XFlush(gDisplay);
}

void MoveResize(unsigned long window, int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return;
    // The new size comes back as a ConfigureNotify, which TakeEvents reports as kResized. A window
    // manager may grant a different size than the one asked for.
    XMoveResizeWindow(gDisplay, window, x, y, unsigned(width > 0 ? width : 1), unsigned(height > 0 ? height : 1));
    XFlush(gDisplay);
}

void SetTitle(unsigned long window, const std::string& title)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return;
    XStoreName(gDisplay, window, title.c_str());
    XFlush(gDisplay);
}

// With no window manager to ask (Xvfb has none), the property is set as a
// manager would set it; a manager reads it when the window is mapped.
void SetFullscreenState(unsigned long window, bool fullscreen)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return;
    const Atom state = XInternAtom(gDisplay, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(gDisplay, "_NET_WM_STATE_FULLSCREEN", False);
    // Replacing writes the list with this single state, and leaving fullscreen removes the whole
    // property, so other states kept in it do not survive either call.
    if (fullscreen)
        XChangeProperty(gDisplay, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&full), 1);
    else
        XDeleteProperty(gDisplay, window, state);
    XFlush(gDisplay);
}

// Reads back what SetIdentity wrote and stops at the first part that is missing. The outputs
// filled before that point keep their new values, so they mean nothing when the result is false.
bool ReadIdentityForTests(unsigned long window, unsigned long& pid, std::string& machine, std::string& instance,
                          std::string& klass)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(gDisplay, window, XInternAtom(gDisplay, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) != Success ||
        data == nullptr || count != 1)
        return false;
    // Format 32 data comes back as an array of long, the same layout SetIdentity used to write it.
    pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    XTextProperty text = {};
    if (XGetWMClientMachine(gDisplay, window, &text) == 0 || text.value == nullptr)
        return false;
    machine.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
    XClassHint hint = {};
    if (XGetClassHint(gDisplay, window, &hint) == 0)
        return false;
    instance = hint.res_name ? hint.res_name : "";
    klass = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

bool HasFullscreenState(unsigned long window)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    const Atom state = XInternAtom(gDisplay, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(gDisplay, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Reads up to 64 atoms, and fullscreen may be any of them. A window without the property gives
    // a count of zero, so the loop does not run.
    if (XGetWindowProperty(gDisplay, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr)
    {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == full;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

bool ReadPixel(unsigned long window, int x, int y, uint32_t* rgb)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0 || x < 0 || y < 0)
        return false;
    XWindowAttributes attributes;
    // XGetImage fails with a protocol error when the area lies outside the window, so the position
    // is checked first. It also fails for an unmapped window; the error handler lets the process
    // go on and the null image is reported as false.
    if (!XGetWindowAttributes(gDisplay, window, &attributes) || x >= attributes.width || y >= attributes.height)
        return false;
    XImage* image = XGetImage(gDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // Cuts one channel out of the pixel and moves it down to bit 0. With masks 0xff0000, 0xff00
    // and 0xff, pixel 0x123456 gives 0x12, 0x34 and 0x56, put together again as 0x123456 whatever
    // order the visual uses.
    auto channel = [&](unsigned long mask) { return uint32_t((pixel & mask) >> Shift(mask)) & 0xff; };
    *rgb = (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) | channel(image->blue_mask);
    XDestroyImage(image);
    return true;
}

bool ResizeForTests(unsigned long window, int width, int height)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    XResizeWindow(gDisplay, window, unsigned(width), unsigned(height));
    // Waits until the server has processed the resize, where MoveResize only sends it. With no
    // window manager in between, the ConfigureNotify is then already there for the next
    // TakeEvents.
    XSync(gDisplay, False);
    return true;
}

bool RequestCloseForTests(unsigned long window)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    // Builds the message a window manager sends when the user closes a window. TakeEvents
    // recognises it by the message type and the first data item, so both have to be the atoms
    // fetched in Open.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = gProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(gDeleteWindow);
    // With an empty event mask the server delivers to the client that created the window, which is
    // this connection.
    XSendEvent(gDisplay, window, False, NoEventMask, &event);
    XSync(gDisplay, False);
    return true;
}

bool HasRawMotion()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gDisplay != nullptr && gXiOpcode != -1;
}

// For waiting in poll or select; -1 when closed. Xlib may already have read events into its own
// queue, so a quiet descriptor does not prove that TakeEvents has nothing to deliver.
int ConnectionFd()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gDisplay ? XConnectionNumber(gDisplay) : -1;
}

// X refuses to focus a window that is not viewable yet, so the wish is stored until MapNotify. It
// has to be made before that event is taken; for a window already mapped it waits until the next
// mapping.
void FocusWhenMapped(unsigned long window)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay != nullptr && window != 0)
        gFocusWhenMapped.insert(window);
}

bool SendKeyForTests(unsigned long window, unsigned long keysym, bool down, unsigned state, unsigned long time)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    XEvent event = {};
    event.xkey.type = down ? KeyPress : KeyRelease;
    event.xkey.display = gDisplay;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(gDisplay);
    event.xkey.state = state;
    // The caller picks the time, so a test can give a release and a press the same time, which is
    // the pattern IsRepeatRelease looks for.
    event.xkey.time = Time(time);
    event.xkey.keycode = XKeysymToKeycode(gDisplay, KeySym(keysym));
    event.xkey.same_screen = True;
    // Zero means that no key on the current keyboard layout produces this keysym, so there is
    // nothing to send.
    if (event.xkey.keycode == 0)
        return false;
    const bool sent = XSendEvent(gDisplay, window, True, down ? KeyPressMask : KeyReleaseMask, &event) != 0;
    // The server handles the sent event before it answers the sync, so the event is back in the
    // queue on return and a following TakeEvents finds it. False keeps the events already queued.
    XSync(gDisplay, False);
    return sent;
}

bool SendButtonForTests(unsigned long window, unsigned button, bool down, int x, int y, unsigned state,
                        unsigned long time)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    XEvent event = {};
    event.xbutton.type = down ? ButtonPress : ButtonRelease;
    event.xbutton.display = gDisplay;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(gDisplay);
    event.xbutton.button = button;
    event.xbutton.time = Time(time);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.state = state;
    event.xbutton.same_screen = True;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(gDisplay, window, &attributes))
    {
        // The attributes give the position relative to the parent, which is the root position for
        // windows made by Create as long as no manager reparents them. A window at (50, 60)
        // clicked at (10, 20) gets root (60, 80).
        event.xbutton.x_root = attributes.x + x;
        event.xbutton.y_root = attributes.y + y;
    }
    const bool sent = XSendEvent(gDisplay, window, True, down ? ButtonPressMask : ButtonReleaseMask, &event) != 0;
    XSync(gDisplay, False);
    return sent;
}

bool SendMotionForTests(unsigned long window, int x, int y, unsigned state)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    XEvent event = {};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = gDisplay;
    event.xmotion.window = window;
    event.xmotion.root = DefaultRootWindow(gDisplay);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.state = state;
    event.xmotion.same_screen = True;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(gDisplay, window, &attributes))
    {
        event.xmotion.x_root = attributes.x + x;
        event.xmotion.y_root = attributes.y + y;
    }
    const bool sent = XSendEvent(gDisplay, window, True, PointerMotionMask, &event) != 0;
    XSync(gDisplay, False);
    return sent;
}

bool SendFocusForTests(unsigned long window, bool in)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr || window == 0)
        return false;
    XEvent event = {};
    event.xfocus.type = in ? FocusIn : FocusOut;
    event.xfocus.display = gDisplay;
    event.xfocus.window = window;
    // This mode and detail pass the filter in TakeEvents. The real input focus does not move, and
    // a second call in the same direction produces no Event, since gFocused already holds the
    // answer.
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    const bool sent = XSendEvent(gDisplay, window, True, FocusChangeMask, &event) != 0;
    XSync(gDisplay, False);
    return sent;
}

namespace
{
// Locked.
bool IsAbsoluteDevice(int device)
{
    // Asking the server takes a round trip, too slow for each motion event, so the answer is
    // remembered per device until the connection closes.
    auto known = gAbsoluteDevices.find(device);
    if (known != gAbsoluteDevices.end())
        return known->second;
    bool absolute = false;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(gDisplay, device, &count))
    {
        for (int i = 0; i < info->num_classes; ++i)
            if (info->classes[i]->type == XIValuatorClass)
            {
                const XIValuatorClassInfo* axis = reinterpret_cast<const XIValuatorClassInfo*>(info->classes[i]);
                // Axis 0 is x, and its mode decides for the device as a whole. A device that
                // cannot be queried or has no such axis counts as relative.
                if (axis->number == 0)
                    absolute = axis->mode == XIModeAbsolute;
            }
        XIFreeDeviceInfo(info);
    }
    gAbsoluteDevices[device] = absolute;
    return absolute;
}

// Locked. The unaccelerated values of the x and y axes, when either moved.
void TakeRawMotion(XEvent& event, std::vector<Event>& events)
{
    // Fetches the event's separate data, which has to be given back with XFreeEventData below.
    // That is why the code in between does not return early.
    if (!XGetEventData(gDisplay, &event.xcookie))
        return;
    if (event.xcookie.evtype == XI_RawMotion)
    {
        const XIRawEvent* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        // The values are packed: there is one for each set bit of the mask and none for the
        // others. If only bit 1 is set and the values are {-3.0}, that number belongs to y, and x
        // stays 0.
        const double* value = raw->raw_values;
        double axes[2] = {0.0, 0.0};
        bool moved = false;
        for (int axis = 0; axis < raw->valuators.mask_len * 8; ++axis)
        {
            if (!XIMaskIsSet(raw->valuators.mask, axis))
                continue;
            if (axis < 2)
            {
                axes[axis] = *value;
                moved = true;
            }
            // Moves on for each axis present in the mask, also those after y. Unset axes skip this
            // through the continue above, or the values would shift to the wrong axis.
            ++value;
        }
        // An event that carries just further axes, such as scrolling, is dropped here and not
        // reported as a movement of zero.
        if (moved)
        {
            Event motion = {Event::kRawMotion, 0, 0, 0};
            motion.time = raw->time;
            motion.rawX = std::lround(axes[0]);
            motion.rawY = std::lround(axes[1]);
            // The event comes from a master device, so the physical device behind it has to be
            // looked up through sourceid.
            motion.absolute = IsAbsoluteDevice(raw->sourceid);
            events.push_back(motion);
        }
    }
    XFreeEventData(gDisplay, &event.xcookie);
}

// Locked. A server without detectable auto-repeat sends a repeat as a
// release and a press of the same key at the same time; the release is no
// release then.
bool IsRepeatRelease(const XEvent& release)
{
    // XPeekEvent blocks on an empty queue, so this checks first, also reading what has arrived on
    // the connection but without waiting.
    if (XEventsQueued(gDisplay, QueuedAfterReading) == 0)
        return false;
    XEvent next;
    // Peeking leaves the press in the queue, so TakeEvents delivers it next as an ordinary key
    // press.
    XPeekEvent(gDisplay, &next);
    return next.type == KeyPress && next.xkey.window == release.xkey.window &&
           next.xkey.keycode == release.xkey.keycode && next.xkey.time == release.xkey.time;
}
} // namespace

// Appends to the list without clearing it, in the order of the X queue, and returns when nothing
// more is pending.
void TakeEvents(std::vector<Event>& events)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDisplay == nullptr)
        return;
    while (XPending(gDisplay) > 0)
    {
        XEvent event;
        XNextEvent(gDisplay, &event);
        // Extension events share one type and are told apart by opcode. With raw motion not
        // selected gXiOpcode is -1, which no extension has.
        if (event.type == GenericEvent && event.xcookie.extension == gXiOpcode)
        {
            TakeRawMotion(event, events);
            continue;
        }
        switch (event.type)
        {
        case ConfigureNotify:
            // X sends this event for moves too, so kResized may repeat the size a window already
            // has.
            events.push_back(
                {Event::kResized, event.xconfigure.window, event.xconfigure.width, event.xconfigure.height});
            break;
        case Expose:
            // The last of a series stands for all of them.
            if (event.xexpose.count == 0)
                events.push_back({Event::kExposed, event.xexpose.window, 0, 0});
            break;
        case MapNotify:
            // erase tells whether the window was waiting and forgets it in the same step, so
            // hiding and showing it later does not take the focus again.
            if (gFocusWhenMapped.erase(event.xmap.window) != 0)
                XSetInputFocus(gDisplay, event.xmap.window, RevertToParent, CurrentTime);
            break;
        case KeyPress:
        case KeyRelease:
        {
            if (event.type == KeyRelease && IsRepeatRelease(event))
                break;
            Event key = {Event::kKey, event.xkey.window, 0, 0};
            key.down = event.type == KeyPress;
            key.x = event.xkey.x;
            key.y = event.xkey.y;
            key.state = event.xkey.state;
            key.code = event.xkey.keycode;
            // Column 0 is the key without modifiers, while the lookup below applies them: Shift
            // and the A key give a as baseKeysym and A as keysym.
            key.baseKeysym = XLookupKeysym(&event.xkey, 0);
            KeySym chosen = NoSymbol;
            char text[8];
            XLookupString(&event.xkey, text, sizeof(text), &chosen, nullptr);
            key.keysym = chosen;
            key.time = event.xkey.time;
            events.push_back(key);
            break;
        }
        case ButtonPress:
        case ButtonRelease:
        {
            Event button = {Event::kButton, event.xbutton.window, 0, 0};
            button.down = event.type == ButtonPress;
            button.x = event.xbutton.x;
            button.y = event.xbutton.y;
            button.rootX = event.xbutton.x_root;
            button.rootY = event.xbutton.y_root;
            button.state = event.xbutton.state;
            button.code = event.xbutton.button;
            button.time = event.xbutton.time;
            events.push_back(button);
            break;
        }
        case MotionNotify:
        {
            Event motion = {Event::kMotion, event.xmotion.window, 0, 0};
            motion.x = event.xmotion.x;
            motion.y = event.xmotion.y;
            motion.rootX = event.xmotion.x_root;
            motion.rootY = event.xmotion.y_root;
            motion.state = event.xmotion.state;
            events.push_back(motion);
            break;
        }
        case FocusIn:
        case FocusOut:
            // Grabs move the focus for a moment only; focus moving within
            // the window's own tree or following the pointer is no change of
            // the window's own. A window learns each change once, as Windows
            // activates a window once.
            if ((event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) &&
                event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
            {
                const bool in = event.type == FocusIn;
                // The set answers whether this is news: insert reports false for a window already
                // in it, erase returns 0 for one that is not. FocusIn, FocusIn, FocusOut therefore
                // yields two records, one gained and one lost.
                if (in ? !gFocused.insert(event.xfocus.window).second : gFocused.erase(event.xfocus.window) == 0)
                    break;
                Event focus = {Event::kFocus, event.xfocus.window, 0, 0};
                focus.down = in;
                events.push_back(focus);
            }
            break;
        case ClientMessage:
            // This is a request and nothing is closed here: the window stays until someone calls
            // Destroy. Messages for other protocols are ignored.
            if (event.xclient.message_type == gProtocols && Atom(event.xclient.data.l[0]) == gDeleteWindow)
                events.push_back({Event::kCloseRequested, event.xclient.window, 0, 0});
            break;
        default:
            break;
        }
    }
}
} // namespace X11Windows
