#pragma once

#include <functional>
#include <optional>
#include <string>

// Mouse and keyboard input made by the X server's own devices (the XTEST
// extension): the server moves its pointer, presses and releases its button
// and keys and delivers the events as from a real mouse and keyboard, to the
// window under the pointer (the key events to the window with the keyboard
// focus) and, while the button is held, to the window that took the press.
// Everything that asks the server where the pointer is or which buttons are
// down (the framework does, in drags and scrolling) hears the same as the
// events said. Tests that use it run with no other test at once
// (RunAloneTests.cmake), so no other window stands under the pointer or
// takes the keys. Also: the windows of another program of the tests, found
// and closed as the desktop does, and the clipboard as another program reads
// it.
namespace x11Test
{
    // A left-button press at (x, y) of the top-level window (its own
    // coordinates), a drag by (dx, dy) in `steps` moves and the release;
    // betweenEvents runs after each event (the caller's message loop). The
    // pointer goes back where it was afterwards. False when there is no X
    // display or the server lacks XTEST.
    bool dragWithLeftButton (unsigned long topLevelWindow, int x, int y, int dx, int dy, int steps,
                             const std::function<void()>& betweenEvents);

    // A press and release at (x, y) of the top-level window, as above.
    bool clickWithLeftButton (unsigned long topLevelWindow, int x, int y);

    // Types the text on the server's keyboard, as a user of its (US) map
    // would: printable ASCII, with Shift held for the characters that need
    // it, and "\n" as Return. The server has sent every event when this
    // returns. False when there is no display, no XTEST or no key for a
    // character (nothing is typed from there on).
    bool typeText (const char* text);

    // The keys typed with Control held down throughout ("ac": Ctrl+A, Ctrl+C).
    bool typeWithControl (const char* keys);

    // A shown top-level window of the process (by its _NET_WM_PID) titled
    // `title`, with its size; id 0 when there is none (yet) or no display.
    struct TopLevelWindow
    {
        unsigned long id = 0;
        int width = 0;
        int height = 0;
    };

    TopLevelWindow findWindowOf (long processId, const char* title);

    // The window manager's WM_DELETE_WINDOW message, as a click on the title
    // bar's close button sends it, to every top-level window of the process (by its _NET_WM_PID)
    // that is shown and titled `title`. Returns how many were sent; 0 when
    // there is no display or no such window (yet).
    int closeWindowsOf (long processId, const char* title);

    // The text another program puts on the clipboard when `copy` makes it
    // copy (typing its Ctrl+C, say), read as any program pastes it (UTF-8):
    // nothing when no copy took the clipboard or its owner gave no text
    // within the time.
    std::optional<std::string> textCopiedBy (const std::function<void()>& copy, int timeoutMs);
}
