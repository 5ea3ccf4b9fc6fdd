#pragma once

#include <cstdint>
#include <vector>

// What a window of this test program shows on the X server, embedded
// windows of plug-ins included, as the server has it (no compositor runs
// under Xvfb, so the screen's pixels are the windows' own).
namespace x11Test
{
    struct CapturedPixels
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> argb;   // row by row, opaque 0xFFRRGGBB
    };

    // An area of the window at (x, y) of its own coordinates. Empty when
    // there is no display or the window cannot be read.
    CapturedPixels captureWindow (unsigned long window, int x, int y, int width, int height);
}
