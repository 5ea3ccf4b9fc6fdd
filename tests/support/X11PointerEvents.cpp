#include "X11PointerEvents.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <chrono>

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
    }

    bool isComplete() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr
            && translateCoordinates != nullptr && sendEvent != nullptr && flush != nullptr;
    }

    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Window (*defaultRootWindow) (Display*) = nullptr;
    int (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*sendEvent) (Display*, Window, int, long, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
};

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
