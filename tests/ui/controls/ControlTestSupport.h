#pragma once

#include "parameters/NamedResources.h"
#include "support/DesktopWindowSupport.h"
#include "support/HeadlessWindow.h"
#include "ui/PluginUI.h"
#include "ui/UiTestHelpers.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Pictures whose frames say which frame they are, and a layout built into a
// window that takes mouse input, for the tests of the instrument's own
// controls.
namespace controlTest
{
    // Frame k is filled with red k + 1, green 77, blue 200: any pixel of a
    // drawn frame names it.
    inline juce::Image numberedStrip (int width, int frameHeight, int frames)
    {
        juce::Image strip (juce::Image::ARGB, width, frameHeight * frames, true);
        juce::Graphics g (strip);

        for (int frame = 0; frame < frames; ++frame)
        {
            g.setColour (juce::Colour ((juce::uint8) (frame + 1), (juce::uint8) 77, (juce::uint8) 200));
            g.fillRect (0, frame * frameHeight, width, frameHeight);
        }

        return strip;
    }

    // The same, pages side by side (the slide selector's strip).
    inline juce::Image numberedPages (int pageWidth, int height, int pages)
    {
        juce::Image strip (juce::Image::ARGB, pageWidth * pages, height, true);
        juce::Graphics g (strip);

        for (int page = 0; page < pages; ++page)
        {
            g.setColour (juce::Colour ((juce::uint8) (page + 1), (juce::uint8) 77, (juce::uint8) 200));
            g.fillRect (page * pageWidth, 0, pageWidth, height);
        }

        return strip;
    }

    inline juce::Image solid (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // The frame a pixel shows, -1 for anything else.
    inline int frameAt (const juce::Image& picture, int x, int y)
    {
        auto pixel = picture.getPixelAt (x, y);
        return pixel.getGreen() == 77 && pixel.getBlue() == 200 && pixel.getAlpha() == 255 ? pixel.getRed() - 1 : -1;
    }

    inline juce::Image snapshotOf (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    inline std::string pngBytes (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return std::string (static_cast<const char*> (stream.getData()), stream.getDataSize());
    }

    struct Report
    {
        juce::String id;
        double value;
    };

    // A layout of one page built with extra pictures of the test's own (by
    // resource name, such as "knob_png"), shown in a headless window when a
    // display is there. Every report is kept.
    class LayoutInWindow
    {
    public:
        LayoutInWindow (const juce::String& parameters, std::map<juce::String, juce::Image> pictures = {})
        {
            auto resources = std::make_shared<std::map<juce::String, std::string>>();

            for (auto& [name, image] : pictures)
                (*resources)[name] = pngBytes (image);

            ui.resourceLookup = [resources] (const char* name, int& size) -> const char*
            {
                auto found = resources->find (juce::String (name));

                if (found == resources->end())
                    return getNamedResource (name, size);

                size = (int) found->second.size();
                return found->second.data();
            };

            ui.setVisible (true);
            ui.setTabBarDepth (0);
            ui.parseLayout ("<Product Name=\"Test\" Code=\"TST\" Width=\"400\" Height=\"300\"><MainWindow>"
                            "<Panel ID=\"panel_a\" Name=\"A\">" + parameters + "</Panel></MainWindow></Product>");
            ui.onValueChanged = [this] (const juce::String&, const juce::String& id, double value)
            {
                reports.push_back ({ id, value });
            };

            if (prepareDesktopForTestWindows())
                window = std::make_unique<uiTest::HeadlessWindow> (ui);
        }

        template <typename ControlType = juce::Component>
        ControlType* find (const juce::String& id)
        {
            return dynamic_cast<ControlType*> (ui.findComponentById (id));
        }

        bool hasWindow() const { return window != nullptr; }
        uiTest::HeadlessWindow& mouse() { return *window; }
        juce::Point<float> centreOf (const juce::String& id) { return window->centreOf (*ui.findComponentById (id)); }

        std::vector<double> valuesReportedFor (const juce::String& id) const
        {
            std::vector<double> values;

            for (auto& report : reports)
                if (report.id == id)
                    values.push_back (report.value);

            return values;
        }

        std::vector<Report> reports;   // outlives the UI, which may report as it goes
        PluginUI ui;
        std::unique_ptr<uiTest::HeadlessWindow> window;
    };
}

// Mouse tests go through the framework's mouse handling, which needs the X
// display the tests run on.
#define SKIP_WITHOUT_WINDOW(layout) \
    if (! (layout).hasWindow()) GTEST_SKIP() << "mouse input needs a display: run under Xvfb"


// Synthesised mouse input and rendering for the drawn controls' tests.
namespace controlTest
{
// A mouse event on the component at position, pressed at downPosition, with
// the given buttons and keys held (left button unless said otherwise).
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::Point<float> downPosition,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 int clicks = 1)
{
    auto now = juce::Time::getCurrentTime();
    auto dragged = position.getDistanceFrom (downPosition) > 2.0f;

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, clicks, dragged);
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    return mouseAt (component, position, position, mods);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// The framework keeps a button's mouse handlers protected; through its
// component they are called as the framework calls them.
inline juce::Component& asComponent (juce::Component& component)    { return component; }

// Press at from, one drag event to to, release there.
inline void dragFromTo (juce::Component& component, juce::Point<float> from, juce::Point<float> to,
                        juce::ModifierKeys mods = leftButton)
{
    component.mouseDown (mouseAt (component, from, from, mods));
    component.mouseDrag (mouseAt (component, to, from, mods));
    component.mouseUp (mouseAt (component, to, from, mods));
}

// The component painted alone into an ARGB image of its own size.
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
}

inline bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

// Colours within a few steps of one another in every channel.
inline bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
}
