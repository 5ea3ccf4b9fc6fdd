#pragma once

#include <functional>

// X events sent to windows on the X server. Mouse input for a window of this
// test program, sent straight to the window that lies under the point,
// wherever other windows stand and wherever the server's own pointer is:
// windows of plug-ins embedded in the top-level window receive them as from a
// real mouse. And the desktop's close of another program's window.
namespace x11Test
{
    // A left-button press at (x, y) of the top-level window (its own
    // coordinates), a drag by (dx, dy) in `steps` moves and the release;
    // betweenEvents runs after each event (the caller's message loop).
    // False when there is no X display.
    bool dragWithLeftButton (unsigned long topLevelWindow, int x, int y, int dx, int dy, int steps,
                             const std::function<void()>& betweenEvents);

    // The window manager's WM_DELETE_WINDOW message, as a click on the title
    // bar's close button sends it, to every top-level window of the process (by its _NET_WM_PID)
    // that is shown and titled `title`. Returns how many were sent; 0 when
    // there is no display or no such window (yet).
    int closeWindowsOf (long processId, const char* title);
}
