#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace uiTest
{
// A mouse event at the component's centre, as the framework would deliver it.
inline juce::MouseEvent mouseEventFor (juce::Component& component, bool wasDragged = false)
{
    auto centre = component.getLocalBounds().getCentre().toFloat();
    auto now = juce::Time::getCurrentTime();

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, centre, now, 1, wasDragged);
}

// Runs the message loop until the condition holds or the time runs out.
inline bool dispatchUntil (std::function<bool()> condition, int timeoutMs = 2000)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

inline void dispatchFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Writes a snapshot PNG next to the test executable, in "snapshots".
inline juce::File writeSnapshot (juce::Component& component, const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory().getChildFile ("snapshots");
    folder.createDirectory();

    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    auto image = component.createComponentSnapshot (component.getLocalBounds());
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

// The share of an area's pixels that something drew on a near-black ground
// (any colour channel above 16): a drawbar's picture covers a good part of
// its place even pushed fully in, an empty dark box almost nothing.
inline float drawnShare (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return 0.0f;

    int drawn = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto pixel = image.getPixelAt (x, y);
            drawn += juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 16 ? 1 : 0;
        }
    }

    return (float) drawn / (float) (area.getWidth() * area.getHeight());
}

// How many distinct colours an image holds: a blank image has one.
inline int countColours (const juce::Image& image)
{
    juce::SortedSet<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.add (image.getPixelAt (x, y).getARGB());

    return colours.size();
}

// Checks of what a snapshot shows, over an area (clipped to the image):

// The share of pixels whose red, green and blue all lie within `tolerance`
// of the colour's (alpha not compared).
inline float shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return 0.0f;

    int near = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto pixel = image.getPixelAt (x, y);
            near += (std::abs (pixel.getRed() - colour.getRed()) <= tolerance
                     && std::abs (pixel.getGreen() - colour.getGreen()) <= tolerance
                     && std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance) ? 1 : 0;
        }
    }

    return (float) near / (float) (area.getWidth() * area.getHeight());
}

// The share of pixels brighter than `level` in every channel: light text or
// lines on a dark ground.
inline float lightShare (const juce::Image& image, juce::Rectangle<int> area, int level = 150)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return 0.0f;

    int light = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto pixel = image.getPixelAt (x, y);
            light += juce::jmin (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > level ? 1 : 0;
        }
    }

    return (float) light / (float) (area.getWidth() * area.getHeight());
}

// The share of pixels whose colours differ by more than `tolerance` in some
// channel between two pictures of the same place.
inline float changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 8)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());

    if (area.isEmpty())
        return 0.0f;

    int changed = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto p = a.getPixelAt (x, y);
            auto q = b.getPixelAt (x, y);
            changed += (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                        || std::abs (p.getBlue() - q.getBlue()) > tolerance) ? 1 : 0;
        }
    }

    return (float) changed / (float) (area.getWidth() * area.getHeight());
}

// The mean brightness step between horizontal neighbours: sharp text and
// edges give a high value, a blurred picture of the same a low one.
inline float sharpness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());

    if (area.getWidth() < 2 || area.getHeight() < 1)
        return 0.0f;

    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX() + 1; x < area.getRight(); ++x)
            sum += std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - image.getPixelAt (x - 1, y).getPerceivedBrightness());

    return (float) (sum / ((area.getWidth() - 1) * area.getHeight()));
}
}
