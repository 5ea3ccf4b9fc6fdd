#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The audio player's page (the player's view on it is the editor's): its
// buttons and song list, the main page's AUDIO PLAYER button that lights
// with the song's level and its extra play button, and the load button's
// file chooser (AudioPlayerFiles.cpp).
//
// The editor owns it while its interface exists. Message thread only.
class AudioPlayerPage
{
public:
    explicit AudioPlayerPage (PageContext& pageContext);

    // The btn_AudioPlayer… buttons, and the main page's button that opens the page.
    void handleAudioPlayerButton (const juce::String& id, double value);

    // "UpdateAudioPlayer": the play buttons, the song list and the extra play
    // button show the player's state.
    void showPlayerState();

    // "UpdateUI": the play and solo buttons show the player's state.
    void showPlayButtons();

    // sld_AudioPlayer_Volume and cmb_AudioPlayer_SongList (item IDs from 1).
    void setVolume (double gain);
    void selectSong (int itemId);

    // Every refresh: AUDIO PLAYER lights with the song's level while it plays.
    void refreshActivity();

    // audioPlayerFilesChosen takes the chooser's results (empty: cancelled).
    void chooseAudioPlayerFiles (bool accessGranted = true);
    void audioPlayerFilesChosen (const juce::Array<juce::URL>& results);

    juce::Component* audioPlayerButton = nullptr;    // btn_AudioPlayer of the MAIN page, not owned

private:
    PageContext& context;
    ProcessorServices& processor;
    TylJuceAudioPlayer& player;

    JUCE_DECLARE_NON_COPYABLE (AudioPlayerPage)
};
