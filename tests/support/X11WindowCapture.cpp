/*
 * Reads a rectangle of an X window as opaque 0xFFRRGGBB pixels. It uses four libX11 entries loaded
 * once with dlopen, fetches a ZPixmap image from a fresh connection, and turns each pixel into
 * 8-bit channels through the image's colour masks, so any visual depth works. Any failure leaves
 * the result empty.
 */
#include "X11WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

namespace
{
// Xlib, loaded as the framework loads it: nothing links against it.
struct XlibForCapture
{
    XlibForCapture()
    {
        library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (::dlsym (library, "XCloseDisplay"));
        getImage = reinterpret_cast<decltype (getImage)> (::dlsym (library, "XGetImage"));
        sync = reinterpret_cast<decltype (sync)> (::dlsym (library, "XSync"));
    }

    bool isComplete() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && getImage != nullptr && sync != nullptr;
    }

    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
};

// The channel a mask selects, scaled to 8 bits.
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    // Example for a 5-bit mask 0xF800: the shift is 11 and the maximum 31. A field of 31 gives
    // 255, and a field of 16 gives 16*255/31 = 131.
    if (mask == 0)
        return 0;

    int shift = 0;

    while (((mask >> shift) & 1ul) == 0)
        ++shift;

    auto value = (pixel & mask) >> shift;
    auto maximum = mask >> shift;
    // A zero mask returns 0 early above, so the shift loop always ends and the maximum is never 0.
    return (std::uint32_t) (value * 255ul / maximum);
}
}

x11Test::CapturedPixels x11Test::captureWindow (unsigned long window, int x, int y, int width, int height)
{
    static const XlibForCapture xlib;
    CapturedPixels captured;

    if (! xlib.isComplete() || width <= 0 || height <= 0)
        return captured;

    Display* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return captured;

    xlib.sync (display, False);

    // A null image leaves captured at width and height 0.
    if (auto* image = xlib.getImage (display, (Drawable) window, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        captured.width = width;
        captured.height = height;
        captured.argb.resize ((size_t) width * (size_t) height);

        for (int row = 0; row < height; ++row)
        {
            for (int column = 0; column < width; ++column)
            {
                // get_pixel from the image's own function table deals with depth and byte order.
                auto pixel = image->f.get_pixel (image, column, row);
                captured.argb[(size_t) row * (size_t) width + (size_t) column]
                    = 0xFF000000u | (channel (pixel, image->red_mask) << 16) | (channel (pixel, image->green_mask) << 8)
                      | channel (pixel, image->blue_mask);
            }
        }

        image->f.destroy_image (image);
    }

    xlib.closeDisplay (display);
    return captured;
}
