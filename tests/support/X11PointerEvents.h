#pragma once

#include <functional>

// Mouse input for a window of this test program, made by the X server's own
// pointer (the XTEST extension): the server moves its pointer, presses and
// releases its button and delivers the events as from a real mouse, to the
// window under the pointer and, while the button is held, to the window that
// took the press. Everything that asks the server where the pointer is or
// which buttons are down (the framework does, in drags and scrolling) hears
// the same as the events said. Tests that use it run with no other test at
// once (RunAloneTests.cmake), so no other window stands under the pointer.
// And the desktop's close of a window of another program of the tests.
namespace x11Test
{
    // A left-button press at (x, y) of the top-level window (its own
    // coordinates), a drag by (dx, dy) in `steps` moves and the release;
    // betweenEvents runs after each event (the caller's message loop). The
    // pointer goes back where it was afterwards. False when there is no X
    // display or the server lacks XTEST.
    bool dragWithLeftButton (unsigned long topLevelWindow, int x, int y, int dx, int dy, int steps,
                             const std::function<void()>& betweenEvents);

    // The window manager's WM_DELETE_WINDOW message, as a click on the title
    // bar's close button sends it, to every top-level window of the process (by its _NET_WM_PID)
    // that is shown and titled `title`. Returns how many were sent; 0 when
    // there is no display or no such window (yet).
    int closeWindowsOf (long processId, const char* title);
}
