/*
 * Serves the CLIPBOARD selection from one lasting connection and reads it over a short-lived one.
 * Own starts the server on first use, stores the text and takes the selection; the Serve thread
 * then answers requests through Answer until Close wakes it. The caller's thread and Serve share
 * one Server, with the text under its mutex and ownership in an atomic flag. Fetch needs none of
 * that state, so it can also read text this process itself serves.
 */
#include "Compat/Win32/Win32ClipboardX11.h"

#include "Compat/Win32/Win32Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr long kMaxFetchBytes = 16L << 20;

struct Atoms
{
    Atom clipboard, utf8, targets, incr, property;
    explicit Atoms(Display* display)
        : clipboard(XInternAtom(display, "CLIPBOARD", False)), utf8(XInternAtom(display, "UTF8_STRING", False)),
          targets(XInternAtom(display, "TARGETS", False)), incr(XInternAtom(display, "INCR", False)),
          property(XInternAtom(display, "QUELT_CLIPBOARD", False))
    {
    }
};

// The owner's connection and the thread that answers other clients.
struct Server
{
    Display* display = nullptr;
    ::Window window = 0;
    Atoms* atoms = nullptr;
    // An eventfd that Close writes to, which wakes the thread from poll.
    int stopFd = -1;
    std::thread thread;
    std::mutex mutex;
    std::string text; // under mutex
    // Under mutex as well: it must change together with text.
    bool hasText = false;
    // Set by Own and cleared by whichever thread notices the loss first.
    std::atomic<bool> owned{false};
};
// Null until Own first starts a server, and again after Close.
Server* gServer = nullptr;

void Answer(Server& server, const XSelectionRequestEvent& request)
{
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor it was refused. It is replaced only where a property has been
    // written, and the reply goes out in either case so that nobody is left waiting.
    reply.property = None;
    // Old clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    const Atoms& atoms = *server.atoms;
    // The server sends requests to the owner only.
    if (request.selection == atoms.clipboard)
    {
        // Held while Xlib copies the text, so Own can not replace it halfway.
        std::lock_guard<std::mutex> lock(server.mutex);
        if (request.target == atoms.targets)
        {
            Atom offered[2] = {atoms.targets, atoms.utf8};
            // For format 32 Xlib expects an array of longs, which is what Atom values are. Without
            // text only TARGETS itself is offered.
            XChangeProperty(server.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), server.hasText ? 2 : 1);
            reply.property = property;
        }
        else if (request.target == atoms.utf8 && server.hasText)
        {
            // One request carries it; larger texts (the incremental protocol)
            // are refused.
            const long limit = (XExtendedMaxRequestSize(server.display) > 0 ? XExtendedMaxRequestSize(server.display)
                                                                            : XMaxRequestSize(server.display)) *
                                   4 -
                               1024;
            // Request sizes count 4-byte units: a maximum of 65535 gives 262140 bytes, less 1024
            // for the request's own fields, so 261116 bytes of text at most.
            if (long(server.text.size()) <= limit)
            {
                XChangeProperty(server.display, request.requestor, property, atoms.utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(server.text.data()), int(server.text.size()));
                reply.property = property;
            }
        }
    }
    // Sent after the property is written, because the requestor reads it as soon as this arrives.
    XSendEvent(server.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(server.display);
}

void Serve(Server* server)
{
    const int fd = ConnectionNumber(server->display);
    for (;;)
    {
        // Emptied before polling: events Xlib has already read from the socket would not make poll
        // return.
        while (XPending(server->display) > 0)
        {
            XEvent event;
            XNextEvent(server->display, &event);
            if (event.type == SelectionRequest)
                Answer(*server, event.xselectionrequest);
            else if (event.type == SelectionClear && event.xselectionclear.selection == server->atoms->clipboard &&
                     XGetSelectionOwner(server->display, server->atoms->clipboard) != server->window)
                // A late notice of an older loss must not undo a newer take.
                server->owned = false;
        }
        // The round trips in Own and Owns use this connection too and may move events into Xlib's
        // queue without the socket staying readable. The 200 ms timeout gets those looked at.
        pollfd fds[2] = {{fd, POLLIN, 0}, {server->stopFd, POLLIN, 0}};
        if (poll(fds, 2, 200) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLHUP | POLLERR))
            return;
    }
}

Server* StartServer()
{
    Display* windows = static_cast<Display*>(GetWindowDisplay());
    if (windows == nullptr)
        return nullptr;
    Display* display = XOpenDisplay(DisplayString(windows));
    if (display == nullptr)
        return nullptr;
    auto* server = new Server;
    server->display = display;
    server->atoms = new Atoms(display);
    // Never mapped; it exists only to own the selection.
    server->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    server->stopFd = eventfd(0, EFD_CLOEXEC);
    XFlush(display);
    // Started last, since the thread uses the display, atoms, window and stopFd at once.
    server->thread = std::thread(&Serve, server);
    return server;
}

// A property's bytes once the owner has answered; false on no answer.
bool WaitForSelection(Display* display, ::Window window, const Atoms& atoms, std::string& out)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    XEvent event;
    for (;;)
    {
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
            break;
        // Worked out anew each round, because other events can wake poll early and must not extend
        // the second allowed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left.count()));
    }
    if (event.xselection.property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 4-byte units, so 4,194,304 of them make 16 MiB.
    if (XGetWindowProperty(display, window, event.xselection.property, 0, kMaxFetchBytes / 4, True, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success)
        return false;
    // Bytes left over mean the text is above the limit. An incremental transfer announces itself
    // with another type and is refused here too.
    const bool ok = type == atoms.utf8 && format == 8 && after == 0;
    if (ok)
        out.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return ok;
}
} // namespace

namespace X11Clipboard
{
bool Own(bool hasText, const std::string& utf8)
{
    if (gServer == nullptr)
        gServer = StartServer();
    if (gServer == nullptr)
        return false;
    {
        // The text is in place before the selection is taken, so the first request already finds
        // it.
        std::lock_guard<std::mutex> lock(gServer->mutex);
        gServer->text = utf8;
        gServer->hasText = hasText;
    }
    // Set before the request: setting it afterwards could overwrite a loss the thread had just
    // recorded.
    gServer->owned = true;
    XSetSelectionOwner(gServer->display, gServer->atoms->clipboard, gServer->window, CurrentTime);
    // XSetSelectionOwner returns no verdict, so the server is asked who owns the selection now.
    const bool taken = XGetSelectionOwner(gServer->display, gServer->atoms->clipboard) == gServer->window;
    if (!taken)
        gServer->owned = false;
    return taken;
}

bool Owns()
{
    if (gServer == nullptr || !gServer->owned)
        return false;
    // Asked of the server: the thread may not have seen the loss yet.
    if (XGetSelectionOwner(gServer->display, gServer->atoms->clipboard) != gServer->window)
        gServer->owned = false;
    return gServer->owned;
}

bool Fetch(std::string& out)
{
    out.clear();
    Display* windows = static_cast<Display*>(GetWindowDisplay());
    if (windows == nullptr)
        return false;
    // A connection of the read's own: its events are nobody else's.
    Display* display = XOpenDisplay(DisplayString(windows));
    if (display == nullptr)
        return false;
    const Atoms atoms(display);
    bool ok = false;
    // With no owner there is nothing to wait for, and the read fails at once.
    if (XGetSelectionOwner(display, atoms.clipboard) != None)
    {
        const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(display, atoms.clipboard, atoms.utf8, atoms.property, window, CurrentTime);
        XFlush(display);
        // If this process is the owner, the Serve thread answers on its own connection while this
        // one waits.
        ok = WaitForSelection(display, window, atoms, out);
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
    return ok;
}

void Close()
{
    if (gServer == nullptr)
        return;
    const uint64_t one = 1;
    if (write(gServer->stopFd, &one, sizeof(one)) < 0)
    {
        // The thread also ends when the connection does.
    }
    // The thread uses the display, atoms and stopFd, so it must have ended before any of them is
    // released.
    gServer->thread.join();
    XDestroyWindow(gServer->display, gServer->window);
    XCloseDisplay(gServer->display);
    close(gServer->stopFd);
    delete gServer->atoms;
    delete gServer;
    // Lets a later Own start afresh; the old text went with the server.
    gServer = nullptr;
}
} // namespace X11Clipboard
