#pragma once

#include "editor/pages/DrawbarRegistrationView.h"
#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The MAIN page around the program selector (which ProgramPage owns): the
// drawbars in their four views (DrawbarViews.cpp), the icons of the stored
// registrations under the preset buttons, the octave and drawbar-preset
// buttons, the dice (RandomizeSound.cpp), the rotors, the MIDI lights and
// the output meters.
//
// The editor owns it while its interface exists. Message thread only.
class MainPage
{
public:
    explicit MainPage (PageContext& pageContext);

    // View 1..4 (console, compact, upper, lower): its button lit, its
    // background shown and its drawbars placed; another number only changes
    // the buttons and the background.
    void buildDrawbarView (int viewNumber);

    // btn_DbView…: the view shown and stored as the one to show next time.
    void selectDrawbarView (const juce::String& buttonId);

    // The icons under the preset buttons, made again from the engine's
    // stored registrations; a click on one asks before it stores there.
    void refreshDrawbarPresetIcons();
    void confirmStoreUpperPreset (int presetNumber);
    void confirmStoreLowerPreset (int presetNumber);

    // btn_OctUpper…, btn_OctLower…, btn_DbPresetUpper…, btn_DbPresetLower…:
    // the button lit and its value set through the host, as one gesture.
    void selectUpperOctave (const juce::String& buttonId);
    void selectLowerOctave (const juce::String& buttonId);
    void selectUpperPreset (const juce::String& buttonId);
    void selectLowerPreset (const juce::String& buttonId);

    // The buttons that match a value (octave -1..1, preset 0..11) lit.
    void setUpperOctaveButtons (int octave);
    void setLowerOctaveButtons (int octave);
    void setUpperPresetButtons (int preset);
    void setLowerPresetButtons (int preset);

    // The dice: a new sound from a freshly seeded source; applyRandomSound
    // draws from the source it is given.
    void randomizeSound();
    void applyRandomSound (juce::Random& source);

    // Every refresh while the engine is built: the rotors and the MIDI
    // lights; then the output meters, whose levels it hands back.
    void refreshRotorsAndLights();
    void refreshOutputMeters (float& outputLeft, float& outputRight);

    juce::OwnedArray<DrawbarRegistrationView> upperPresetIcons, lowerPresetIcons;

private:
    void setThroughHost (const juce::String& parameterId, double valueInOwnUnits);

    PageContext& context;
    ProcessorServices& processor;

    JUCE_DECLARE_NON_COPYABLE (MainPage)
};
