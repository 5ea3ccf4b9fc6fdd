// The audio player's page: its buttons and song list, and the main page's
// AUDIO PLAYER button and extra play button.

#include "editor/pages/AudioPlayerPage.h"

#include "ui/controls/TylCustomComboBox.h"

namespace
{
constexpr float inactiveButtonAlpha = 0.4f;
constexpr float auxPlayAlphaPlaying = 0.8f;
constexpr float auxPlayAlphaStopped = 0.2f;

double onOff (bool on) noexcept { return on ? 1.0 : 0.0; }

// The file name of a playlist entry.
juce::String songListText (const juce::URL& song)
{
    if (song.isLocalFile())
        return song.getLocalFile().getFileName();

    const auto text = song.toString (false);
    return text.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}
}

AudioPlayerPage::AudioPlayerPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor),
      player (pageContext.processor.getAudioPlayer())
{
    // The player's view is placed on the page by the editor's views.
    audioPlayerButton = context.ui.findComponentById ("btn_AudioPlayer");
}

void AudioPlayerPage::handleAudioPlayerButton (const juce::String& id, double value)
{
    if (id.endsWith ("close"))
    {
        context.selectTabIndex (0);
    }
    else if (id.endsWith ("Help"))
    {
        context.showHelpPage ("help_audio_player.htm");
    }
    else if (id.endsWith ("Load"))
    {
        context.files.requestAccessThen ([this] (bool granted) { chooseAudioPlayerFiles (granted); });
    }
    else if (id.endsWith ("Play"))
    {
        // btn_AudioPlayer_Play and the main page's btn_AudioPlayer_AuxPlay.
        player.setTransport (value > 0.0 ? TylJuceAudioPlayer::play : TylJuceAudioPlayer::pauseAtPosition);
        context.post ("UpdateAudioPlayer");
    }
    else if (id.endsWith ("Prev"))
    {
        player.previousSong();
    }
    else if (id.endsWith ("Next"))
    {
        player.nextSong();
    }
    else if (id.endsWith ("Solo_L"))
    {
        player.soloLeft = value > 0.0;
    }
    else if (id.endsWith ("Solo_R"))
    {
        player.soloRight = value > 0.0;
    }
    else
    {
        // The main page's button opens the player's page.
        if (player.playlist.isEmpty())
            processor.loadPlaylist();

        context.ui.selectPanelById ("panel_audioplayer");
    }
}

void AudioPlayerPage::showPlayButtons()
{
    context.ui.setParameterValue ("btn_AudioPlayer_Play", onOff (player.isPlaying()));
    context.ui.setParameterValue ("btn_AudioPlayer_Solo_L", onOff (player.soloLeft.load()));
    context.ui.setParameterValue ("btn_AudioPlayer_Solo_R", onOff (player.soloRight.load()));
}

void AudioPlayerPage::setVolume (double gain)
{
    player.gain = (float) gain;
}

void AudioPlayerPage::selectSong (int itemId)
{
    player.selectSong (itemId - 1);
}

void AudioPlayerPage::showPlayerState()
{
    const bool playing = player.isPlaying();

    if (audioPlayerButton != nullptr)
        audioPlayerButton->setAlpha (inactiveButtonAlpha);

    context.ui.setParameterValue ("btn_AudioPlayer_Play", onOff (playing));
    context.ui.setParameterValue ("btn_AudioPlayer_AuxPlay", onOff (playing));

    if (auto* songList = dynamic_cast<TylCustomComboBox*> (context.findAnywhere ("cmb_AudioPlayer_SongList")))
    {
        songList->clear();

        for (int index = 0; index < player.playlist.size(); ++index)
        {
            const auto text = songListText (player.playlist.getReference (index));
            songList->addItem (text.isNotEmpty() ? text : player.playlist.getReference (index).toString (false), index + 1);
        }

        songList->setSelectedId (player.currentIndex + 1, false);
    }

    if (auto* auxPlay = context.findAnywhere ("btn_AudioPlayer_AuxPlay"))
    {
        auxPlay->setVisible (! player.playlist.isEmpty());
        auxPlay->setAlpha (playing ? auxPlayAlphaPlaying : auxPlayAlphaStopped);
    }
}

void AudioPlayerPage::refreshActivity()
{
    if (player.isPlaying() && audioPlayerButton != nullptr)
        audioPlayerButton->setAlpha (juce::jlimit (inactiveButtonAlpha, 1.0f, player.level.load()));
}
