#pragma once

#include "editor/views/TylLoudnessMapVewerView.h"
#include "processor/playback/TylJuceAudioPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The audio player's display on its page: two level needles and an
// oscilloscope trace with a fading trail, the play time while a song plays,
// and the loudness map strip below. It draws only when repainted (the
// editor's refresh does so 15 times a second). Made and owned by the editor
// over the processor's player; message thread only.
class TylJuceAudioPlayerView : public juce::Component
{
public:
    explicit TylJuceAudioPlayerView (TylJuceAudioPlayer& player);
    ~TylJuceAudioPlayerView() override;

    TylJuceAudioPlayer& getPlayer() noexcept { return player; }
    TylLoudnessMapVewerView& getLoudnessMapView() noexcept { return *loudnessMapView; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    TylJuceAudioPlayer& player;
    std::unique_ptr<TylLoudnessMapVewerView> loudnessMapView;

    // Display geometry.
    float leftNeedleX = 0.0f, rightNeedleX = 0.0f, needleY = 0.0f, needleLength = 0.0f;
    float historyLength = 0.0f, traceCentreY = 0.0f;
    juce::Image screen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylJuceAudioPlayerView)
};
