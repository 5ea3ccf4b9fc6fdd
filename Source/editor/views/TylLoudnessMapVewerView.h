#pragma once

#include "processor/playback/TylLoudnessMapVewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The strip under the audio player's display that shows the current song's
// loudness map: one column every `columnWidth` pixels, the left channel's
// positive peak drawn upward from the centre line and the right channel's
// downward, the part already played greyed, and a line at the play position.
// Clicking the strip asks the player to move there (the map's onSeek). A
// spinning icon is drawn over the strip while an analysis runs or a click
// has not yet reached the player.
//
// Made by the audio player's view, over the player's map; message thread
// only. Its width sets how many columns the map's next analysis makes.
class TylLoudnessMapVewerView : public juce::Component
{
public:
    explicit TylLoudnessMapVewerView (TylLoudnessMapVewer& map);
    ~TylLoudnessMapVewerView() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Set by the player's view before each repaint.
    double playPositionSeconds = 0.0;

private:
    void drawMap();
    static juce::Path makeBusyIcon();

    TylLoudnessMapVewer& map;
    juce::Image mapImage;
    const juce::Colour positionColour;
    juce::Path busyIcon;
    float busyIconAngle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylLoudnessMapVewerView)
};
