#pragma once

#include <functional>

// Mouse input for a window of this test program on the X server, sent as X
// events straight to the window that lies under the point, wherever other
// windows stand and wherever the server's own pointer is. Windows of plug-ins
// embedded in the top-level window receive them as from a real mouse.
namespace x11Test
{
    // A left-button press at (x, y) of the top-level window (its own
    // coordinates), a drag by (dx, dy) in `steps` moves and the release;
    // betweenEvents runs after each event (the caller's message loop).
    // False when there is no X display.
    bool dragWithLeftButton (unsigned long topLevelWindow, int x, int y, int dx, int dy, int steps,
                             const std::function<void()>& betweenEvents);
}
