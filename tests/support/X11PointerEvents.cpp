/*
 * Drives an X server from tests. It fakes pointer drags and key presses through XTEST, finds and
 * closes another process's shown top-level windows, and reads the text that a copy puts on the
 * clipboard. All of this goes through one lazily built table of Xlib and XTEST entry points
 * resolved with dlopen/dlsym. Each public call first checks that the entries it needs were found,
 * then opens its own display connection and closes it before returning, so no connection outlives
 * a call. Window searches run under a temporary error handler that drops server errors, and XSync
 * round trips make each step reach the server before the next one starts.
 */
#include "X11PointerEvents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <utility>


namespace
{
    // Xlib and its XTEST extension, loaded as the framework loads Xlib: nothing
    // links against them.
    struct Xlib
    {
        // Opens both libraries up front. When libX11 is missing every pointer stays null. When
        // only libXtst is missing, the Xlib entries resolve but the four XTEST ones stay null,
        // which canDrag and canType then report as false.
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
            keysymToKeycode = reinterpret_cast<decltype (keysymToKeycode)> (::dlsym (library, "XKeysymToKeycode"));
            // XkbKeycodeToKeysym is looked up in libX11 itself; no separate Xkb library is opened.
            keycodeToKeysym = reinterpret_cast<decltype (keycodeToKeysym)> (::dlsym (library, "XkbKeycodeToKeysym"));
            createSimpleWindow = reinterpret_cast<decltype (createSimpleWindow)> (::dlsym (library, "XCreateSimpleWindow"));
            destroyWindow = reinterpret_cast<decltype (destroyWindow)> (::dlsym (library, "XDestroyWindow"));
            setSelectionOwner = reinterpret_cast<decltype (setSelectionOwner)> (::dlsym (library, "XSetSelectionOwner"));
            getSelectionOwner = reinterpret_cast<decltype (getSelectionOwner)> (::dlsym (library, "XGetSelectionOwner"));
            convertSelection = reinterpret_cast<decltype (convertSelection)> (::dlsym (library, "XConvertSelection"));
            pending = reinterpret_cast<decltype (pending)> (::dlsym (library, "XPending"));
            nextEvent = reinterpret_cast<decltype (nextEvent)> (::dlsym (library, "XNextEvent"));
            connectionNumber = reinterpret_cast<decltype (connectionNumber)> (::dlsym (library, "XConnectionNumber"));
            setErrorHandler = reinterpret_cast<decltype (setErrorHandler)> (::dlsym (library, "XSetErrorHandler"));

            if (testLibrary == nullptr)
                return;

            queryExtension = reinterpret_cast<decltype (queryExtension)> (::dlsym (testLibrary, "XTestQueryExtension"));
            fakeMotion = reinterpret_cast<decltype (fakeMotion)> (::dlsym (testLibrary, "XTestFakeMotionEvent"));
            fakeButton = reinterpret_cast<decltype (fakeButton)> (::dlsym (testLibrary, "XTestFakeButtonEvent"));
            fakeKey = reinterpret_cast<decltype (fakeKey)> (::dlsym (testLibrary, "XTestFakeKeyEvent"));
        }

        // Each can* check groups the entries that its callers use, so a missing symbol becomes a
        // false or empty result instead of a call through a null pointer.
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
                   && getWindowAttributes != nullptr && free != nullptr && sync != nullptr && setErrorHandler != nullptr;
        }

        bool canType() const
        {
            return openDisplay != nullptr && closeDisplay != nullptr && sync != nullptr && queryExtension != nullptr
                   && fakeKey != nullptr && keysymToKeycode != nullptr && keycodeToKeysym != nullptr;
        }

        bool canReadSelections() const
        {
            return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr && sync != nullptr
                   && internAtom != nullptr && getWindowProperty != nullptr && free != nullptr && sendEvent != nullptr
                   && createSimpleWindow != nullptr && destroyWindow != nullptr && setSelectionOwner != nullptr
                   && getSelectionOwner != nullptr && convertSelection != nullptr && pending != nullptr
                   && nextEvent != nullptr && connectionNumber != nullptr;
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
        KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
        KeySym (*keycodeToKeysym) (Display*, KeyCode, int, int) = nullptr;
        int (*fakeKey) (Display*, unsigned int, int, unsigned long) = nullptr;
        Window (*createSimpleWindow) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long,
                                      unsigned long) = nullptr;
        int (*destroyWindow) (Display*, Window) = nullptr;
        int (*setSelectionOwner) (Display*, Atom, Window, Time) = nullptr;
        Window (*getSelectionOwner) (Display*, Atom) = nullptr;
        int (*convertSelection) (Display*, Atom, Atom, Atom, Window, Time) = nullptr;
        int (*pending) (Display*) = nullptr;
        int (*nextEvent) (Display*, XEvent*) = nullptr;
        int (*connectionNumber) (Display*) = nullptr;
        XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
    };

    // A function-local static, built on first use with thread-safe initialisation; every later
    // caller shares the same table and library handles.
    const Xlib& loadedXlib()
    {
        static const Xlib loaded;
        return loaded;
    }

    // Returns -1 when the property is absent, has another type or format, or does not hold exactly
    // one item. Windows without _NET_WM_PID therefore get -1 instead of a real process id.
    long processIdOf (const Xlib& xlib, Display* display, Window window, Atom pidAtom)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        long processId = -1;

        // Asks for one 32-bit unit of type CARDINAL. With format 32, Xlib hands each item back as
        // a C long in memory, which is why it is read through an unsigned long pointer.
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
        // The title must match in full: the property is 8-bit, returned whole (remaining 0), and
        // has the same length and bytes. For example, "Main" against a property "Main Window"
        // fails because 11 items is not 4. The property's type itself is not checked.
        const auto length = std::strlen (title);

        // The length argument counts 32-bit units, so 256 asks for up to 1024 bytes of the name.
        const bool titled = xlib.getWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format,
                                                    &items, &remaining, &data)
                                == Success
                            && data != nullptr && format == 8 && items == length && remaining == 0
                            && std::memcmp (data, title, length) == 0;

        if (data != nullptr)
            xlib.free (data);

        return titled;
    }

    // Keeps the attributes read during the search, so callers get the size without another
    // request.
    struct ShownWindow
    {
        Window id = 0;
        XWindowAttributes attributes {};
    };

    // Installed by IgnoredErrors, so X errors are dropped instead of reaching Xlib's default
    // handler.
    int ignoreError (Display*, XErrorEvent*)
    {
        return 0;
    }

    // A window the program destroys while it is looked at (a box closing)
    // makes the server answer with an error, which Xlib's default handler
    // ends this process for: such windows are simply not shown.
    struct IgnoredErrors
    {
        // XSetErrorHandler is process-wide, not per display. The handler it replaces is kept so
        // the destructor can put it back.
        IgnoredErrors (const Xlib& xlibToUse, Display* displayToUse)
            : xlib (xlibToUse), display (displayToUse), previous (xlib.setErrorHandler (&ignoreError))
        {
        }

        ~IgnoredErrors()
        {
            // Syncs first, so errors for requests made inside this scope arrive and are dropped by
            // ignoreError before the previous handler returns.
            xlib.sync (display, False);
            xlib.setErrorHandler (previous);
        }

        const Xlib& xlib;
        Display* display;
        XErrorHandler previous;
    };

    // The shown top-level windows of the process (by its _NET_WM_PID) titled `title`.
    std::vector<ShownWindow> shownWindowsOf (const Xlib& xlib, Display* display, long processId, const char* title)
    {
        // A child destroyed partway through the scan causes errors from the property and attribute
        // reads; these are swallowed here.
        const IgnoredErrors ignored (xlib, display);
        const Atom pidAtom = xlib.internAtom (display, "_NET_WM_PID", False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        std::vector<ShownWindow> shown;

        // No window manager runs under Xvfb: top-level windows are the root's children.
        if (xlib.queryTree (display, xlib.defaultRootWindow (display), &root, &parent, &children, &numChildren) != 0)
        {
            // The && short-circuits, so attributes and title are read only for windows of the
            // process. The attributes must be filled before map_state is tested, which this order
            // guarantees.
            for (unsigned int i = 0; i < numChildren; ++i)
            {
                ShownWindow window { children[i], {} };

                if (processIdOf (xlib, display, window.id, pidAtom) == processId
                    && xlib.getWindowAttributes (display, window.id, &window.attributes) != 0
                    && window.attributes.map_state == IsViewable && isTitled (xlib, display, window.id, title))
                    shown.push_back (window);
            }
        }

        // XQueryTree can leave children null, for example when there are none, hence the check
        // before freeing.
        if (children != nullptr)
            xlib.free (children);

        return shown;
    }

    // A key of the server's keyboard map and whether Shift must be down to
    // give `keysym`; keycode 0 when no key gives it.
    std::pair<KeyCode, bool> keyFor (const Xlib& xlib, Display* display, KeySym keysym)
    {
        // Looks only at group 0, levels 0 and 1. For '!' on a US map, XKeysymToKeycode gives the
        // '1' key; level 0 is XK_1 and level 1 is XK_exclam, so the result is that key with Shift.
        const KeyCode keycode = xlib.keysymToKeycode (display, keysym);

        if (keycode == 0)
            return { 0, false };

        if (xlib.keycodeToKeysym (display, keycode, 0, 0) == keysym)
            return { keycode, false };

        if (xlib.keycodeToKeysym (display, keycode, 0, 1) == keysym)
            return { keycode, true };

        // A key that gives the keysym only at a higher level or in another group counts as no key
        // at all.
        return { 0, false };
    }

    // Presses and releases each key, holding `modifier` (a keysym, or 0)
    // down around all of them; Shift where a character needs it.
    bool typeKeys (const char* text, KeySym modifier)
    {
        const auto& xlib = loadedXlib();

        if (! xlib.canType())
            return false;

        Display* display = xlib.openDisplay (nullptr);

        if (display == nullptr)
            return false;

        // Whether anything is typed is decided before any event is sent: XTEST must be present, a
        // Shift key must exist, and a key for the modifier must exist if one was asked for. Even
        // when this fails, the display is still synced and closed.
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        const KeyCode shift = xlib.keysymToKeycode (display, XK_Shift_L);
        const KeyCode modifierKey = modifier != 0 ? xlib.keysymToKeycode (display, modifier) : 0;
        bool typed = xlib.queryExtension (display, &eventBase, &errorBase, &major, &minor) && shift != 0
                     && (modifier == 0 || modifierKey != 0);

        const unsigned long noDelay = 0; // each event as soon as the server reads it
        const bool holdsModifier = typed && modifierKey != 0;

        if (holdsModifier)
            xlib.fakeKey (display, modifierKey, True, noDelay);

        // Stops at the first character that has no key. The characters before it have already been
        // sent, and the modifier is still released below.
        for (const char* c = text; typed && *c != 0; ++c)
        {
            // Printable ASCII characters are their own keysyms.
            const KeySym keysym = *c == '\n' ? (KeySym) XK_Return : (KeySym) (unsigned char) *c;
            const auto [keycode, needsShift] = keyFor (xlib, display, keysym);

            if (keycode == 0)
            {
                typed = false;
                break;
            }

            // Shift goes down only around keys that need level 1, and is released right after, so
            // it never stays held into the next character.
            if (needsShift)
                xlib.fakeKey (display, shift, True, noDelay);

            xlib.fakeKey (display, keycode, True, noDelay);
            xlib.fakeKey (display, keycode, False, noDelay);

            if (needsShift)
                xlib.fakeKey (display, shift, False, noDelay);
        }

        // Released even after a failed character, so Control is not left held on the server.
        if (holdsModifier)
            xlib.fakeKey (display, modifierKey, False, noDelay);

        // Acted on by the server (the events are on their way) once this returns.
        xlib.sync (display, False);
        xlib.closeDisplay (display);
        return typed;
    }

    // Waits for an event of `type` for `window` until the deadline, refusing
    // requests for a selection it holds meanwhile.
    bool waitForEvent (const Xlib& xlib, Display* display, Window window, int type, XEvent& event,
                       std::chrono::steady_clock::time_point deadline)
    {
        // Drains every queued event before checking the time. A matching event returns at once;
        // every other event is dropped, except that selection requests are answered.
        for (;;)
        {
            while (xlib.pending (display) > 0)
            {
                xlib.nextEvent (display, &event);

                // Matching uses xany.window, which for SelectionClear and SelectionNotify is the
                // window that owns or requested the selection.
                if (event.type == type && event.xany.window == window)
                    return true;

                // While this helper window still owns CLIPBOARD, another client may ask it for the
                // contents. A SelectionNotify with property None refuses, so that client is not
                // left waiting.
                if (event.type == SelectionRequest)
                {
                    XEvent refusal {};
                    refusal.xselection.type = SelectionNotify;
                    refusal.xselection.display = display;
                    refusal.xselection.requestor = event.xselectionrequest.requestor;
                    refusal.xselection.selection = event.xselectionrequest.selection;
                    refusal.xselection.target = event.xselectionrequest.target;
                    refusal.xselection.property = None;
                    refusal.xselection.time = event.xselectionrequest.time;
                    xlib.sendEvent (display, event.xselectionrequest.requestor, False, NoEventMask, &refusal);
                    xlib.sync (display, False);
                }
            }

            // Truncated to whole milliseconds: with 0.4 ms left the count is 0 and the wait ends
            // as failed.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

            if (left.count() <= 0)
                return false;

            // Sleeps until the connection has data or the time left runs out. The result of poll
            // is not needed because the loop checks the queue and the deadline again.
            pollfd connection { xlib.connectionNumber (display), POLLIN, 0 };
            ::poll (&connection, 1, (int) left.count());
        }
    }
}

bool x11Test::dragWithLeftButton (unsigned long topLevelWindow, int x, int y, int dx, int dy, int steps,
                                  const std::function<void()>& betweenEvents)
{
    const auto& xlib = loadedXlib();

    if (! xlib.canDrag())
        return false;

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    // The connection is closed on this early return as well as on the normal path.
    if (! xlib.queryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        xlib.closeDisplay (display);
        return false;
    }

    const Window root = xlib.defaultRootWindow (display);
    int rootX = 0, rootY = 0;
    Window ignored = 0;
    // XTestFakeMotionEvent with screen -1 takes root coordinates, so the window-relative (x, y) is
    // converted first.
    xlib.translateCoordinates (display, (Window) topLevelWindow, root, x, y, &rootX, &rootY, &ignored);

    // Where the pointer rests now, to leave it there again: a window that a
    // later test opens under it would otherwise be drawn hovered.
    Window rootReturn = 0, childReturn = 0;
    int restX = 0, restY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // XQueryPointer returns False when the pointer is on another screen; knowsRest then stays
    // false and the pointer is not moved back.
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
    // This first move is not wrapped in act, so betweenEvents does not run before the press.
    xlib.fakeMotion (display, -1, rootX, rootY, now);
    xlib.sync (display, False);

    act ([&]
         { xlib.fakeButton (display, Button1, True, now); });

    // Step k moves to start + d*k/steps in integer arithmetic, so the last step lands exactly on
    // the end point. For dx 10 in 3 steps the offsets are 3, 6 and 10. With steps 0 or less the
    // loop body never runs, so nothing is divided.
    for (int step = 1; step <= steps; ++step)
        act ([&]
             { xlib.fakeMotion (display, -1, rootX + dx * step / steps, rootY + dy * step / steps, now); });

    act ([&]
         { xlib.fakeButton (display, Button1, False, now); });

    // Put back outside act, so the caller's loop does not see this final move.
    if (knowsRest)
    {
        xlib.fakeMotion (display, -1, restX, restY, now);
        xlib.sync (display, False);
    }

    xlib.closeDisplay (display);
    return true;
}

x11Test::TopLevelWindow x11Test::findWindowOf (long processId, const char* title)
{
    const auto& xlib = loadedXlib();

    if (! xlib.canFindWindows())
        return {};

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return {};

    // The default id of 0 is how callers tell that no window was found.
    TopLevelWindow found;
    const auto shown = shownWindowsOf (xlib, display, processId, title);

    // Takes the first match in the order XQueryTree lists the root's children, which is the bottom
    // of the stack first.
    if (! shown.empty())
        found = { (unsigned long) shown.front().id, shown.front().attributes.width, shown.front().attributes.height };

    xlib.closeDisplay (display);
    return found;
}

int x11Test::closeWindowsOf (long processId, const char* title)
{
    const auto& xlib = loadedXlib();

    if (! xlib.canFindWindows())
        return 0;

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return 0;

    const Atom protocols = xlib.internAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = xlib.internAtom (display, "WM_DELETE_WINDOW", False);
    const auto shown = shownWindowsOf (xlib, display, processId, title);

    {
        // A second error-ignoring scope, because a window can disappear between the search and the
        // send.
        const IgnoredErrors ignored (xlib, display);

        for (const auto& window : shown)
        {
            XEvent event {};
            // The ICCCM WM_DELETE_WINDOW form: a WM_PROTOCOLS message with the protocol atom in
            // l[0] and a timestamp in l[1].
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = window.id;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) deleteWindow;
            event.xclient.data.l[1] = CurrentTime;

            // With an empty event mask, XSendEvent delivers the event to the client that created
            // the window, which is how a window manager reaches it.
            xlib.sendEvent (display, window.id, False, NoEventMask, &event);
        }
    }

    xlib.closeDisplay (display);
    // Counts messages sent, not windows that actually closed; the program may still refuse or
    // close later.
    return (int) shown.size();
}

bool x11Test::clickWithLeftButton (unsigned long topLevelWindow, int x, int y)
{
    // A drag of 0 steps and no offset: a press and release at one point, with nothing run between
    // them.
    return dragWithLeftButton (topLevelWindow, x, y, 0, 0, 0, {});
}

bool x11Test::typeText (const char* text)
{
    return typeKeys (text, 0);
}

bool x11Test::typeWithControl (const char* keys)
{
    return typeKeys (keys, XK_Control_L);
}

std::optional<std::string> x11Test::textCopiedBy (const std::function<void()>& copy, int timeoutMs)
{
    const auto& xlib = loadedXlib();

    if (! xlib.canReadSelections())
        return std::nullopt;

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return std::nullopt;

    // Both waits share one deadline, so timeoutMs bounds the whole exchange, not each step.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    const Atom clipboard = xlib.internAtom (display, "CLIPBOARD", False);
    const Atom utf8 = xlib.internAtom (display, "UTF8_STRING", False);
    // A property on the helper window where the new owner stores the converted text.
    const Atom property = xlib.internAtom (display, "MRV_TEST_COPIED_TEXT", False);
    // A 1×1 window that is never mapped, used only to own the selection and receive the reply.
    const Window window = xlib.createSimpleWindow (display, xlib.defaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    std::optional<std::string> text;

    // Held by this window first: the copy takes it away, which is the sign
    // that the copy happened (a clipboard left over from before says nothing).
    xlib.setSelectionOwner (display, clipboard, window, CurrentTime);
    XEvent event {};

    // If taking ownership failed, copy is never run and the result stays empty.
    if (xlib.getSelectionOwner (display, clipboard) == window)
    {
        copy();

        // SelectionClear reaches this window when the copying program takes CLIPBOARD from it.
        if (waitForEvent (xlib, display, window, SelectionClear, event, deadline))
        {
            // Asks the new owner to convert to UTF8_STRING into the helper's property.
            xlib.convertSelection (display, clipboard, utf8, property, window, CurrentTime);

            // A property of None in the reply means the owner refused the conversion.
            if (waitForEvent (xlib, display, window, SelectionNotify, event, deadline) && event.xselection.property == property)
            {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, remaining = 0;
                unsigned char* data = nullptr;

                // The length 1 << 20 is in 32-bit units, which is up to 4 MiB. The property is
                // deleted as it is read. A reply that was not returned whole, is not UTF8_STRING,
                // or is not 8-bit gives no text.
                if (xlib.getWindowProperty (display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                                            &remaining, &data)
                        == Success
                    && data != nullptr && type == utf8 && format == 8 && remaining == 0)
                    text = std::string (reinterpret_cast<const char*> (data), items);

                if (data != nullptr)
                    xlib.free (data);
            }
        }
    }

    // Runs on every path, which also gives up the clipboard if this window still holds it.
    xlib.destroyWindow (display, window);
    xlib.closeDisplay (display);
    return text;
}
