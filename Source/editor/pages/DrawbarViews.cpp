// The drawbars of the MAIN page in their four views, the icons of the stored
// registrations under the preset buttons, and the lighting of the preset and
// octave buttons.

#include "editor/pages/MainPage.h"

#include "editor/ResourceImage.h"
#include "ui/controls/ImgRotaryKnob.h"

namespace
{
enum DrawbarView
{
    consoleView = 1,   // all 38 drawbars, small
    compactView = 2,   // upper B, pedals, lower B, large
    upperView = 3,     // upper A and B, large
    lowerView = 4      // lower A and B, large
};

constexpr int drawbarsPerSet = 9;
constexpr int pedalDrawbars = 2;
const char* const drawbarColours[drawbarsPerSet] = { "brown", "brown", "white", "white", "black",
                                                     "white", "black", "black", "white" };
constexpr const char* pedalColour = "brown";

struct DrawbarSize
{
    const char* pictureSize;   // "small" or "large"
    int width, height, y;
};

constexpr DrawbarSize smallDrawbars { "small", 23, 130, 586 };
constexpr DrawbarSize largeDrawbars { "large", 34, 195, 555 };

// Where a view puts a set: the x of its first drawbar and the step to the next.
struct SetPlacement
{
    const char* idPrefix;   // "sld_db_up_a" + n
    int firstX, step;
};

struct ViewLayout
{
    DrawbarSize size;
    SetPlacement sets[5];
    int numSets;
};

const ViewLayout viewLayouts[] = {
    { smallDrawbars, { { "sld_db_up_a", 38, 23 }, { "sld_db_up_b", 263, 23 }, { "sld_db_pd_", 489, 23 },
                       { "sld_db_lo_a", 553, 23 }, { "sld_db_lo_b", 778, 23 } }, 5 },
    { largeDrawbars, { { "sld_db_up_b", 45, 43 }, { "sld_db_pd_", 473, 43 }, { "sld_db_lo_b", 589, 43 } }, 3 },
    { largeDrawbars, { { "sld_db_up_a", 45, 50 }, { "sld_db_up_b", 546, 50 } }, 2 },
    { largeDrawbars, { { "sld_db_lo_a", 45, 50 }, { "sld_db_lo_b", 546, 50 } }, 2 },
};

const char* const allSetPrefixes[] = { "sld_db_up_a", "sld_db_up_b", "sld_db_pd_", "sld_db_lo_a", "sld_db_lo_b" };

int drawbarsIn (const juce::String& prefix)
{
    return prefix == "sld_db_pd_" ? pedalDrawbars : drawbarsPerSet;
}

// The knob's film strip, 9 frames.
constexpr int drawbarFrames = 9;


// A drawbar's drag over its whole range is 0.7 of its height.
constexpr double dragDistancePerHeight = 0.7;

// Icons: 27 x 21, 4 pixels in from the preset button's left edge.
constexpr int iconWidth = 27, iconHeight = 21, iconY = 490, iconStep = 36;
constexpr int upperIconX = 90, lowerIconX = 582;
constexpr int storedPresets = 9;
constexpr float iconFloor = 0.1f;
}

//==============================================================================
void MainPage::buildDrawbarView (int viewNumber)
{
    auto& ui = context.ui;

    for (int view = consoleView; view <= lowerView; ++view)
        ui.setParameterValue ("btn_DbView" + juce::String (view), view == viewNumber ? 1.0 : 0.0);

    // Background frame v - 1 of the four.
    ui.setParameterValue ("VariableDbBackground", viewNumber / 3.0 - 0.3333);

    if (viewNumber < consoleView || viewNumber > lowerView)
        return;

    auto* mainPage = ui.findPanelById ("panel_main");

    if (mainPage == nullptr)
        return;

    const auto& layout = viewLayouts[viewNumber - 1];

    auto drawbar = [mainPage] (const juce::String& prefix, int number)
    {
        return dynamic_cast<ImgRotaryKnob*> (mainPage->findChildWithID (prefix + juce::String (number)));
    };

    // Hidden first; the view then shows and places its own sets.
    for (auto* prefix : allSetPrefixes)
        for (int number = 1; number <= drawbarsIn (prefix); ++number)
            if (auto* knob = drawbar (prefix, number))
                knob->setVisible (false);

    for (int setIndex = 0; setIndex < layout.numSets; ++setIndex)
    {
        const auto& set = layout.sets[setIndex];
        const juce::String prefix (set.idPrefix);
        const bool pedals = prefix == "sld_db_pd_";

        for (int number = 1; number <= drawbarsIn (prefix); ++number)
        {
            auto* knob = drawbar (prefix, number);

            if (knob == nullptr)
                continue;

            knob->setBounds (set.firstX + set.step * (number - 1), layout.size.y, layout.size.width, layout.size.height);
            knob->setVisible (true);

            const auto colour = pedals ? pedalColour : drawbarColours[number - 1];
            const auto picture = getResourceImage (juce::String ("db_") + layout.size.pictureSize + "_" + colour + ".png");

            // A missing picture leaves the drawbar's picture as it was.
            if (picture.isValid())
                knob->setFilmStrip (picture, drawbarFrames);
        }
    }

    for (auto* child : mainPage->getChildren())
        if (auto* knob = dynamic_cast<ImgRotaryKnob*> (child); knob != nullptr && knob->getComponentID().startsWith ("sld_db_"))
            knob->setMouseDragSensitivity (juce::jmax (1, (int) (knob->getHeight() * dragDistancePerHeight)));
}

//==============================================================================
void MainPage::refreshDrawbarPresetIcons()
{
    auto* mainPage = context.ui.findPanelById ("panel_main");

    if (mainPage == nullptr)
        return;

    upperPresetIcons.clear();
    lowerPresetIcons.clear();

    // The stored registrations live in the engine: an editor opened before
    // the host prepared builds it.
    auto makeIcon = [this, mainPage] (int manualIndex, int preset, int x)
    {
        auto* icon = new DrawbarRegistrationView();
        const auto stored = processor.getStoredDrawbarPreset (manualIndex, preset);

        for (int drawbar = 0; drawbar < DrawbarRegistrationView::numDrawbars; ++drawbar)
            icon->levels[(size_t) drawbar] = stored[(size_t) drawbar] * (1.0f - iconFloor) + iconFloor;

        mainPage->addAndMakeVisible (icon);
        icon->setBounds (x, iconY, iconWidth, iconHeight);
        return icon;
    };

    for (int preset = 1; preset <= storedPresets; ++preset)
    {
        auto* upper = upperPresetIcons.add (makeIcon (0, preset, upperIconX + iconStep * (preset - 1)));
        upper->onClick = [this, preset] { confirmStoreUpperPreset (preset); };

        auto* lower = lowerPresetIcons.add (makeIcon (1, preset, lowerIconX + iconStep * (preset - 1)));
        lower->onClick = [this, preset] { confirmStoreLowerPreset (preset); };
    }
}

void MainPage::confirmStoreUpperPreset (int presetNumber)
{
    context.dialog.show (TylDialogWindow::question, "STORE UPPER PRESET?",
                  "Store Upper B registration to preset n. " + juce::String (presetNumber) + " ",
                  [this, presetNumber] (bool confirmed)
                  {
                      if (confirmed)
                          processor.storeDrawbarPreset (0, presetNumber);
                  });
}

void MainPage::confirmStoreLowerPreset (int presetNumber)
{
    context.dialog.show (TylDialogWindow::question, "STORE LOWER PRESET?",
                  "Store Lower B registration to preset n. " + juce::String (presetNumber) + " ",
                  [this, presetNumber] (bool confirmed)
                  {
                      if (confirmed)
                          processor.storeDrawbarPreset (1, presetNumber);
                  });
}

//==============================================================================
namespace
{
void lightOctaveButtons (PluginUI& ui, const juce::String& manual, int octave)
{
    ui.setParameterValue ("btn_Oct" + manual + "Lo", octave == -1 ? 1.0 : 0.0);
    ui.setParameterValue ("btn_Oct" + manual + "NO", octave == 0 ? 1.0 : 0.0);
    ui.setParameterValue ("btn_Oct" + manual + "Hi", octave == 1 ? 1.0 : 0.0);
}

// Buttons 0..9, then A (preset 10) and B (preset 11).
void lightPresetButtons (PluginUI& ui, const juce::String& manual, int preset)
{
    constexpr int setA = 10, setB = 11;

    for (int digit = 0; digit <= 9; ++digit)
        ui.setParameterValue ("btn_DbPreset" + manual + juce::String (digit), preset == digit ? 1.0 : 0.0);

    ui.setParameterValue ("btn_DbPreset" + manual + "A", preset == setA ? 1.0 : 0.0);
    ui.setParameterValue ("btn_DbPreset" + manual + "B", preset == setB ? 1.0 : 0.0);
}
}

void MainPage::setUpperOctaveButtons (int octave)
{
    lightOctaveButtons (context.ui, "Upper", octave);
}

void MainPage::setLowerOctaveButtons (int octave)
{
    lightOctaveButtons (context.ui, "Lower", octave);
}

void MainPage::setUpperPresetButtons (int preset)
{
    lightPresetButtons (context.ui, "Upper", preset);
}

void MainPage::setLowerPresetButtons (int preset)
{
    lightPresetButtons (context.ui, "Lower", preset);
}
