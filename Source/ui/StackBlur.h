#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// Blurs the whole image in place with Stack Blur: each pass weighs a pixel's
// neighbours 1, 2 .. radius + 1 .. 2, 1 (a tent, the same as two box blurs
// of radius + 1 pixels), first along every row, then down every column, in
// integer arithmetic with the same work per pixel whatever the radius. The
// radius is clamped to 2..254. Edges repeat the edge pixel, so a flat image
// stays flat. ARGB (premultiplied, all four channels), RGB and single-channel
// images are blurred; an invalid image or another format is left as it is.
// Runs on the calling thread; the cover masks and the about screen use it.
void stackBlurImage (juce::Image& image, unsigned int radius);

// The divisor of the published algorithm for a radius 0..254: each blurred
// value is (weighted sum x multiplier) >> shift, about weighted sum /
// (radius + 1)^2.
struct StackBlurDivisor
{
    std::uint32_t multiplier;
    int shift;
};

StackBlurDivisor stackBlurDivisor (int radius);
