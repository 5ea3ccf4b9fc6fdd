#pragma once

#include "processor/playback/VoiceMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The audition view on the AUDITION page: shows the notes of the model's
// MIDI file (the one the player plays) as a piano roll, draws the play
// position over it as a vertical line while the model is in audition mode,
// seeks on a click then and accepts one dropped .mid file, both through the
// model's callbacks. Its level bars, counter text and click callback stay
// idle unless someone connects them.
//
// Made and owned by the editor, which sets the colours backgroundColour
// 0xff2c2a2a, barColour 0xff404040, positionColour 0xffbaf4ff,
// rollBackgroundColour 0xff2c2a2a and noteColour 0xffb6d4d0. Message thread
// only.
class VoiceMonitorView : public juce::Component,
                         private juce::Timer,
                         public juce::FileDragAndDropTarget,
                         private VoiceMonitor::Listener
{
public:
    static constexpr int refreshIntervalMs = 33;

    explicit VoiceMonitorView (VoiceMonitor& model);
    ~VoiceMonitorView() override;

    VoiceMonitor& getModel() noexcept { return model; }

    // Builds the piano roll at the view's current size (a later resize does
    // not redraw it) and repaints. The model's roll arrives here when it
    // changes, and when the view first gets a size.
    void drawPianoRoll (const juce::MidiFile& file);

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Message thread: the timer's work, also callable directly.
    void refresh();

    std::function<float (int index)> getLevel;
    std::function<int()> getCount;
    std::function<void (const juce::MouseEvent&)> onClick;

    std::vector<float> levels { 0.0f };
    int count = 0;
    float barWidth = 0.0f;
    float maxBarHeight = 0.0f;
    float position = 0.0f;
    juce::Image pianoRoll;

    juce::Colour backgroundColour { 0x80405060 };
    juce::Colour barColour { 0xff00c0dc };
    juce::Colour positionColour { 0x80607080 };
    juce::Colour rollBackgroundColour { 0xff405060 };
    juce::Colour noteColour { 0xffb6d4d0 };

private:
    void timerCallback() override;
    void pianoRollChanged() override;

    VoiceMonitor& model;
    bool pianoRollPending = false;   // the model's roll waits for a size

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceMonitorView)
};
