#include "X11PointerEvents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstring>


namespace
{
    // Xlib and its XTEST extension, loaded as the framework loads Xlib: nothing
    // links against them.
    struct Xlib
    {
        Xlib()
        {
            library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            testLibrary = ::dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
                return;

            openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (library, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<decltype (closeDisplay)> (::dlsym (library, "XCloseDisplay"));
            defaultRootWindow = reinterpret_cast<decltype (defaultRootWindow)> (::dlsym (library, "XDefaultRootWindow"));
            translateCoordinates = reinterpret_cast<decltype (translateCoordinates)> (::dlsym (library, "XTranslateCoordinates"));
            queryPointer = reinterpret_cast<decltype (queryPointer)> (::dlsym (library, "XQueryPointer"));
            sync = reinterpret_cast<decltype (sync)> (::dlsym (library, "XSync"));
            sendEvent = reinterpret_cast<decltype (sendEvent)> (::dlsym (library, "XSendEvent"));
            flush = reinterpret_cast<decltype (flush)> (::dlsym (library, "XFlush"));
            queryTree = reinterpret_cast<decltype (queryTree)> (::dlsym (library, "XQueryTree"));
            internAtom = reinterpret_cast<decltype (internAtom)> (::dlsym (library, "XInternAtom"));
            getWindowProperty = reinterpret_cast<decltype (getWindowProperty)> (::dlsym (library, "XGetWindowProperty"));
            getWindowAttributes = reinterpret_cast<decltype (getWindowAttributes)> (::dlsym (library, "XGetWindowAttributes"));
            free = reinterpret_cast<decltype (free)> (::dlsym (library, "XFree"));

            if (testLibrary == nullptr)
                return;

            queryExtension = reinterpret_cast<decltype (queryExtension)> (::dlsym (testLibrary, "XTestQueryExtension"));
            fakeMotion = reinterpret_cast<decltype (fakeMotion)> (::dlsym (testLibrary, "XTestFakeMotionEvent"));
            fakeButton = reinterpret_cast<decltype (fakeButton)> (::dlsym (testLibrary, "XTestFakeButtonEvent"));
        }

        bool canDrag() const
        {
            return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr
                   && translateCoordinates != nullptr && queryPointer != nullptr && sync != nullptr
                   && queryExtension != nullptr && fakeMotion != nullptr && fakeButton != nullptr;
        }

        bool canFindWindows() const
        {
            return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr && sendEvent != nullptr
                   && flush != nullptr && queryTree != nullptr && internAtom != nullptr && getWindowProperty != nullptr
                   && getWindowAttributes != nullptr && free != nullptr;
        }

        void* library = nullptr;
        void* testLibrary = nullptr;
        Display* (*openDisplay) (const char*) = nullptr;
        int (*closeDisplay) (Display*) = nullptr;
        Window (*defaultRootWindow) (Display*) = nullptr;
        int (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
        int (*queryPointer) (Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*) = nullptr;
        int (*sync) (Display*, int) = nullptr;
        int (*queryExtension) (Display*, int*, int*, int*, int*) = nullptr;
        int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
        int (*fakeButton) (Display*, unsigned int, int, unsigned long) = nullptr;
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
}

bool x11Test::dragWithLeftButton (unsigned long topLevelWindow, int x, int y, int dx, int dy, int steps,
                                  const std::function<void()>& betweenEvents)
{
    static const Xlib xlib;

    if (! xlib.canDrag())
        return false;

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! xlib.queryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        xlib.closeDisplay (display);
        return false;
    }

    const Window root = xlib.defaultRootWindow (display);
    int rootX = 0, rootY = 0;
    Window ignored = 0;
    xlib.translateCoordinates (display, (Window) topLevelWindow, root, x, y, &rootX, &rootY, &ignored);

    // Where the pointer rests now, to leave it there again: a window that a
    // later test opens under it would otherwise be drawn hovered.
    Window rootReturn = 0, childReturn = 0;
    int restX = 0, restY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    const bool knowsRest = xlib.queryPointer (display, root, &rootReturn, &childReturn, &restX, &restY, &windowX, &windowY, &buttons);

    // The server has acted on each request once XSync returns; the caller's
    // loop then takes the events it delivered.
    auto act = [&] (auto&& request)
    {
        request();
        xlib.sync (display, False);

        if (betweenEvents)
            betweenEvents();
    };

    const unsigned long now = 0; // CurrentTime: the server stamps each event
    xlib.fakeMotion (display, -1, rootX, rootY, now);
    xlib.sync (display, False);

    act ([&]
         { xlib.fakeButton (display, Button1, True, now); });

    for (int step = 1; step <= steps; ++step)
        act ([&]
             { xlib.fakeMotion (display, -1, rootX + dx * step / steps, rootY + dy * step / steps, now); });

    act ([&]
         { xlib.fakeButton (display, Button1, False, now); });

    if (knowsRest)
    {
        xlib.fakeMotion (display, -1, restX, restY, now);
        xlib.sync (display, False);
    }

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
