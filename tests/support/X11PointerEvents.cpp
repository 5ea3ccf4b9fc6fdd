#include "X11PointerEvents.h"

#include <X11/Xlib.h>

#include <dlfcn.h>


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

            if (library == nullptr || testLibrary == nullptr)
                return;

            openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (library, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<decltype (closeDisplay)> (::dlsym (library, "XCloseDisplay"));
            defaultRootWindow = reinterpret_cast<decltype (defaultRootWindow)> (::dlsym (library, "XDefaultRootWindow"));
            translateCoordinates = reinterpret_cast<decltype (translateCoordinates)> (::dlsym (library, "XTranslateCoordinates"));
            queryPointer = reinterpret_cast<decltype (queryPointer)> (::dlsym (library, "XQueryPointer"));
            sync = reinterpret_cast<decltype (sync)> (::dlsym (library, "XSync"));
            queryExtension = reinterpret_cast<decltype (queryExtension)> (::dlsym (testLibrary, "XTestQueryExtension"));
            fakeMotion = reinterpret_cast<decltype (fakeMotion)> (::dlsym (testLibrary, "XTestFakeMotionEvent"));
            fakeButton = reinterpret_cast<decltype (fakeButton)> (::dlsym (testLibrary, "XTestFakeButtonEvent"));
        }

        bool isComplete() const
        {
            return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr
                   && translateCoordinates != nullptr && queryPointer != nullptr && sync != nullptr
                   && queryExtension != nullptr && fakeMotion != nullptr && fakeButton != nullptr;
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
    };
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
