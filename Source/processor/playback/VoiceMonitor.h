#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The audition view: shows the notes of the MIDI file the player plays as a
// piano roll, draws the play position over it as a vertical line, jumps to a
// position on a click and accepts one dropped .mid file. Its level bars,
// counter text and click callback stay idle unless someone connects them.
//
// Message thread only; getPosition reads the player's published tick fields.
//
// How the processor uses it: create it, set the colours backgroundColour
// 0xff2c2a2a, barColour 0xff404040, positionColour 0xffbaf4ff,
// rollBackgroundColour 0xff2c2a2a, noteColour 0xffb6d4d0, and connect
// getPosition (MidiFilePlayer::getPosition), onSeek (MidiFilePlayer::seek)
// and onFileDropped (MidiFilePlayer::loadFile, then "PlayExternalMidifile"
// and "UpdateSequencer").
class VoiceMonitor : public juce::Component,
                     private juce::Timer,
                     public juce::FileDragAndDropTarget
{
public:
    static constexpr int refreshIntervalMs = 33;

    VoiceMonitor();
    ~VoiceMonitor() override;

    // Builds the piano roll at the view's current size (a later resize does
    // not redraw it) and repaints.
    void drawPianoRoll (const juce::MidiFile& file);

    // Leaves audition mode and drops the roll.
    void clearPianoRoll();

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Message thread: the timer's work, also callable directly.
    void refresh();

    std::function<float (int index)> getLevel;
    std::function<int()> getCount;
    std::function<float()> getPosition;
    std::function<void (float fraction)> onSeek;
    std::function<void (const juce::MouseEvent&)> onClick;
    std::function<void (const juce::String& path)> onFileDropped;

    std::vector<float> levels { 0.0f };
    int count = 0;
    float barWidth = 0.0f;
    float maxBarHeight = 0.0f;
    float position = 0.0f;
    bool auditionMode = false;
    juce::Image pianoRoll;

    juce::Colour backgroundColour { 0x80405060 };
    juce::Colour barColour { 0xff00c0dc };
    juce::Colour positionColour { 0x80607080 };
    juce::Colour rollBackgroundColour { 0xff405060 };
    juce::Colour noteColour { 0xffb6d4d0 };

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceMonitor)
};
