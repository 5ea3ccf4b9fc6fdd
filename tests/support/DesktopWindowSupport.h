#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

// Lets a test put a window on the desktop of a bare X server (Xvfb without a
// window manager). JUCE sets window-manager properties on every new window;
// without a window manager some of their atoms do not exist, and since JUCE
// installs its tolerant X error handler only in standalone applications, the
// Xlib default handler would end this test program at the first window. This
// installs the same kind of handler: X errors are ignored.
// Returns false when there is no display at all (the caller skips).
inline bool prepareDesktopForTestWindows()
{
    static const bool ready = []
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (x11 == nullptr)
            return false;

        using ErrorHandler = int (*) (void* display, void* errorEvent);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        auto setErrorHandler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler"));
        if (setErrorHandler == nullptr)
            return false;

        setErrorHandler ([] (void*, void*) { return 0; });
        return true;
    }();

    return ready;
}
