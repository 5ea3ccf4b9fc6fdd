#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The AUDITION page of the session recorder: the recording (or a loaded MIDI
// file) shown as a piano roll and played through the organ, its buttons,
// the main page's AUDITION VIEW button that lights with the output while it
// plays, and the page's file commands (SessionFileCommands.cpp): a MIDI file
// loaded, the session saved as one, the song rendered into a WAV file.
//
// The editor owns it while its interface exists. Message thread only.
class SessionRecorderPage
{
public:
    explicit SessionRecorderPage (PageContext& pageContext);

    // The btn_Audition… buttons; false for an ID none of them ends with.
    bool handleAuditionButton (const juce::String& id, double value);

    // "AuditionMidiFile" (the recording, when something was played) and
    // "PlayExternalMidifile" (the song the player loaded): drawn and played.
    void startAudition (bool externalFile);

    // "UpdateSequencer": the play button shows the player's state.
    void showPlayerState();

    // A MIDI file chosen or dropped that the player refused: why, in the
    // error box (MidiFilePlayer::refusedMessagePrefix for a dropped one).
    void showMidiFileRefused (const juce::String& reason);

    // "UpdateUI": the play button shows whether the player plays.
    void showPlayButton();

    // Every refresh: AUDITION VIEW lights with the output while a song plays.
    void refreshActivity (float outputLeft, float outputRight);

    void chooseMidiFileToLoad (bool accessGranted = true);
    void chooseMidiFileToSave (bool accessGranted = true);
    void chooseWavRenderFile (bool accessGranted = true);
    void midiFileToLoadChosen (const juce::Array<juce::URL>& results);
    void midiFileToSaveChosen (const juce::Array<juce::URL>& results);
    void wavRenderFileChosen (const juce::Array<juce::URL>& results);

    juce::Component* auditionViewButton = nullptr;   // btn_AuditionView of the MAIN page, not owned

private:
    PageContext& context;
    ProcessorServices& processor;

    JUCE_DECLARE_NON_COPYABLE (SessionRecorderPage)
};
