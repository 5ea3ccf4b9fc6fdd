#include "X11PointerEvents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>

namespace
{
// Xlib, loaded as the framework loads it: nothing links against it.
struct Xlib
{
    Xlib()
    {
        library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (::dlsym (library, "XCloseDisplay"));
        defaultRootWindow = reinterpret_cast<decltype (defaultRootWindow)> (::dlsym (library, "XDefaultRootWindow"));
        translateCoordinates = reinterpret_cast<decltype (translateCoordinates)> (::dlsym (library, "XTranslateCoordinates"));
        sendEvent = reinterpret_cast<decltype (sendEvent)> (::dlsym (library, "XSendEvent"));
        flush = reinterpret_cast<decltype (flush)> (::dlsym (library, "XFlush"));
        queryTree = reinterpret_cast<decltype (queryTree)> (::dlsym (library, "XQueryTree"));
        internAtom = reinterpret_cast<decltype (internAtom)> (::dlsym (library, "XInternAtom"));
        getWindowProperty = reinterpret_cast<decltype (getWindowProperty)> (::dlsym (library, "XGetWindowProperty"));
        getWindowAttributes = reinterpret_cast<decltype (getWindowAttributes)> (::dlsym (library, "XGetWindowAttributes"));
        free = reinterpret_cast<decltype (free)> (::dlsym (library, "XFree"));
    }

    bool isComplete() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr
            && translateCoordinates != nullptr && sendEvent != nullptr && flush != nullptr;
    }

    bool canFindWindows() const
    {
        return isComplete() && queryTree != nullptr && internAtom != nullptr && getWindowProperty != nullptr
               && getWindowAttributes != nullptr && free != nullptr;
    }

    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Window (*defaultRootWindow) (Display*) = nullptr;
    int (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*sendEvent) (Display*, Window, int, long, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
    Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    int (*getWindowProperty) (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                              unsigned char**) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    int (*free) (void*) = nullptr;
};

long processIdOf (const Xlib& xlib, Display* display, Window window, Atom pidAtom)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    long processId = -1;

    if (xlib.getWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success
        && data != nullptr && type == XA_CARDINAL && format == 32 && items == 1)
        processId = (long) *reinterpret_cast<unsigned long*> (data);

    if (data != nullptr)
        xlib.free (data);

    return processId;
}

// WM_NAME as the framework sets it (UTF8_STRING, which XFetchName does not return).
bool isTitled (const Xlib& xlib, Display* display, Window window, const char* title)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto length = std::strlen (title);

    const bool titled = xlib.getWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format,
                                                &items, &remaining, &data)
                            == Success
                        && data != nullptr && format == 8 && items == length && remaining == 0
                        && std::memcmp (data, title, length) == 0;

    if (data != nullptr)
        xlib.free (data);

    return titled;
}

unsigned long millisecondsNow()
{
    using namespace std::chrono;
    return (unsigned long) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
}

bool x11Test::dragWithLeftButton (unsigned long topLevelWindow, int x, int y, int dx, int dy, int steps,
                                  const std::function<void()>& betweenEvents)
{
    static const Xlib xlib;

    if (! xlib.isComplete())
        return false;

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return false;

    // The deepest window under the point, and the point in its coordinates.
    Window target = topLevelWindow;
    int targetX = x, targetY = y;

    for (;;)
    {
        Window child = 0;
        int childX = 0, childY = 0;

        if (! xlib.translateCoordinates (display, target, target, targetX, targetY, &childX, &childY, &child) || child == 0)
            break;

        Window ignored = 0;
        xlib.translateCoordinates (display, target, child, targetX, targetY, &childX, &childY, &ignored);
        target = child;
        targetX = childX;
        targetY = childY;
    }

    const Window root = xlib.defaultRootWindow (display);
    int rootX = 0, rootY = 0;
    Window ignored = 0;
    xlib.translateCoordinates (display, target, root, targetX, targetY, &rootX, &rootY, &ignored);

    auto send = [&] (int type, int offsetX, int offsetY)
    {
        XEvent event {};

        // Motion and button events share these fields under their own names.
        auto place = [&] (auto& pointer)
        {
            pointer.type = type;
            pointer.display = display;
            pointer.window = target;
            pointer.root = root;
            pointer.time = millisecondsNow();
            pointer.x = targetX + offsetX;
            pointer.y = targetY + offsetY;
            pointer.x_root = rootX + offsetX;
            pointer.y_root = rootY + offsetY;
            pointer.same_screen = True;
        };

        long mask = 0;

        if (type == MotionNotify)
        {
            place (event.xmotion);
            event.xmotion.state = Button1Mask;
            event.xmotion.is_hint = NotifyNormal;
            mask = PointerMotionMask | ButtonMotionMask | Button1MotionMask;
        }
        else
        {
            place (event.xbutton);
            event.xbutton.state = type == ButtonPress ? 0 : Button1Mask;
            event.xbutton.button = Button1;
            mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        }

        xlib.sendEvent (display, target, True, mask, &event);
        xlib.flush (display);

        if (betweenEvents)
            betweenEvents();
    };

    send (ButtonPress, 0, 0);

    for (int step = 1; step <= steps; ++step)
        send (MotionNotify, dx * step / steps, dy * step / steps);

    send (ButtonRelease, dx, dy);

    xlib.closeDisplay (display);
    return true;
}

int x11Test::closeWindowsOf (long processId, const char* title)
{
    static const Xlib xlib;

    if (! xlib.canFindWindows())
        return 0;

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return 0;

    const Atom pidAtom = xlib.internAtom (display, "_NET_WM_PID", False);
    const Atom protocols = xlib.internAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = xlib.internAtom (display, "WM_DELETE_WINDOW", False);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    int sent = 0;

    // No window manager runs under Xvfb: top-level windows are the root's children.
    if (xlib.queryTree (display, xlib.defaultRootWindow (display), &root, &parent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren; ++i)
        {
            const Window window = children[i];
            XWindowAttributes attributes {};

            if (processIdOf (xlib, display, window, pidAtom) != processId
                || xlib.getWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
                continue;

            if (! isTitled (xlib, display, window, title))
                continue;

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) deleteWindow;
            event.xclient.data.l[1] = CurrentTime;

            xlib.sendEvent (display, window, False, NoEventMask, &event);
            ++sent;
        }
    }

    if (children != nullptr)
        xlib.free (children);

    xlib.flush (display);
    xlib.closeDisplay (display);
    return sent;
}
