// Desktop windows in tests under Xvfb.
//
// JUCE installs its forgiving X error handler only in standalone applications;
// this test program keeps Xlib's default one, which ends the process on any X
// error. With no window manager running, the atom WM_PROTOCOLS has never been
// interned, and JUCE's window set-up then fails with BadAtom the first time a
// component goes on the desktop (the help bubble). Interning the
// window-manager atoms before JUCE opens its own display connection avoids
// that. The connection stays open: Xvfb forgets its atoms when its last
// client leaves. It is held below for the life of the process, so that the
// leak checker sees it kept rather than lost.

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display != nullptr)
        {
            constexpr int createIfMissing = 0;

            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE" })
                internAtom (display, name, createIfMissing);
        }
    }

    void* display = nullptr;
};

const WindowManagerAtoms windowManagerAtoms;
}
