#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// The audition view's model: the MIDI file whose notes the AUDITION page
// shows as a piano roll, whether an audition runs (the play position is then
// drawn and a click seeks), and what the view reaches the MIDI file player
// through. The view (VoiceMonitorView) is made by the editor and follows this
// model through its Listener; the model lives as long as the processor, so a
// reopened editor shows the roll as it was.
//
// Message thread only; getPosition reads the player's published tick fields.
//
// How the processor uses it: create it and connect getPosition
// (MidiFilePlayer::getPosition), onSeek (MidiFilePlayer::seek) and
// onFileDropped (MidiFilePlayer::loadFile, then "PlayExternalMidifile", or
// MidiFilePlayer::refusedMessagePrefix and the reason, and "UpdateSequencer").
class VoiceMonitor
{
public:
    VoiceMonitor();
    ~VoiceMonitor();

    // The file's notes become the roll the view shows (drawn at the view's
    // size at that moment).
    void drawPianoRoll (const juce::MidiFile& file);

    // Leaves audition mode and drops the roll.
    void clearPianoRoll();

    const juce::MidiFile& getPianoRollFile() const noexcept { return pianoRollFile; }
    bool hasPianoRoll() const noexcept { return pianoRollShown; }

    struct Listener
    {
        virtual ~Listener() = default;

        // The roll was set or dropped (clearPianoRoll also left audition mode).
        virtual void pianoRollChanged() = 0;
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Set while an audition plays: the view then draws the play position and
    // a click seeks.
    bool auditionMode = false;

    std::function<float()> getPosition;
    std::function<void (float fraction)> onSeek;
    std::function<void (const juce::String& path)> onFileDropped;

private:
    juce::MidiFile pianoRollFile;
    bool pianoRollShown = false;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceMonitor)
};
