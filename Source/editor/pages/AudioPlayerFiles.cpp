// The audio player's load button: a file dialog for one or more audio files,
// which become the player's new playlist. Files that cannot be played are
// left out, and the player is told which and why.

#include "editor/pages/AudioPlayerPage.h"

namespace
{
constexpr const char* chooserTitle = "Select file to play";
constexpr const char* chooserPatterns = "*.mp3;*.ogg;*.flac;*.m4a;*.wav;*.aif";

// A playlist far longer than any set is no use in the song list; the rest
// of a very large choice is left out (and said so).
constexpr int maximumPlaylistSongs = 1000;

// Skipped files named in the notice; the rest are counted.
constexpr int skippedFilesNamed = 5;

enum class SongCheck { playable, notFound, notReadable, notAudio, notSupported };

const char* reasonText (SongCheck check)
{
    switch (check)
    {
        case SongCheck::notFound:     return "not found";
        case SongCheck::notReadable:  return "cannot be read";
        case SongCheck::notAudio:     return "not an audio file";
        case SongCheck::notSupported: return "a format this player cannot play";
        case SongCheck::playable:     break;
    }

    return "";
}

// The formats the player reads, recognised by their first bytes: WAV (RIFF,
// RF64), AIFF, FLAC, Ogg and MP3 (an ID3 tag or a frame sync). An MPEG-4
// file (.m4a) has no reader here.
SongCheck checkSong (const juce::URL& song)
{
    if (! song.isLocalFile())
        return SongCheck::notFound;

    const auto file = song.getLocalFile();

    if (! file.existsAsFile())
        return SongCheck::notFound;

    if (! file.hasReadAccess())
        return SongCheck::notReadable;

    juce::FileInputStream stream (file);
    unsigned char head[12] {};

    if (! stream.openedOk())
        return SongCheck::notReadable;

    if (stream.read (head, (int) sizeof (head)) < (int) sizeof (head))
        return SongCheck::notAudio;

    auto starts = [&head] (const char* text, int offset = 0)
    {
        return std::memcmp (head + offset, text, std::strlen (text)) == 0;
    };

    if ((starts ("RIFF") || starts ("RF64")) && starts ("WAVE", 8))
        return SongCheck::playable;

    if (starts ("FORM") && (starts ("AIFF", 8) || starts ("AIFC", 8)))
        return SongCheck::playable;

    if (starts ("fLaC") || starts ("OggS") || starts ("ID3"))
        return SongCheck::playable;

    if (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)
        return SongCheck::playable;

    if (starts ("ftyp", 4))
        return SongCheck::notSupported;

    return SongCheck::notAudio;
}
}

void AudioPlayerPage::chooseAudioPlayerFiles (bool accessGranted)
{
    if (! accessGranted)
    {
        context.dialog.show (TylDialogWindow::selfClosingInformation, "MISSING PERMISSIONS",
                             "You should allow access to device storage.", {});
        return;
    }

    // The dialog opens in the current song's folder, else in the last one used.
    const auto startLocation = player.currentSong.isLocalFile() && player.currentSong.getLocalFile().existsAsFile()
                                   ? player.currentSong.getLocalFile()
                                   : FileChooserCommands::startFolder (context.files.lastAudioFileDirectory,
                                                                       FileChooserCommands::FolderKind::music);

    FileChooserCommands::Request request;
    request.title = chooserTitle;
    request.initialLocation = startLocation;
    request.pattern = chooserPatterns;
    request.multipleFiles = true;

    context.files.open (request, [this] (const juce::Array<juce::URL>& results) { audioPlayerFilesChosen (results); });
}

void AudioPlayerPage::audioPlayerFilesChosen (const juce::Array<juce::URL>& results)
{
    if (results.isEmpty())
        return;

    juce::Array<juce::URL> songs;
    juce::StringArray skipped;

    for (const auto& result : results)
    {
        const auto name = result.isLocalFile() ? result.getLocalFile().getFileName() : result.toString (false);

        if (songs.size() >= maximumPlaylistSongs)
        {
            skipped.add (name + ": the playlist is full (" + juce::String (maximumPlaylistSongs) + " songs)");
            continue;
        }

        const auto check = checkSong (result);

        if (check == SongCheck::playable)
            songs.add (result);
        else
            skipped.add (name + ": " + reasonText (check));
    }

    // Nothing playable: the playlist stays as it was.
    if (! songs.isEmpty())
    {
        player.setPlaylist (songs);

        if (player.currentSong.isLocalFile())
            context.files.lastAudioFileDirectory = player.currentSong.getLocalFile().getParentDirectory().getFullPathName();
    }

    if (skipped.isEmpty())
        return;

    juce::StringArray lines;
    lines.add (juce::String (skipped.size()) + (skipped.size() == 1 ? " file was" : " files were") + " not added:");

    for (int index = 0; index < juce::jmin (skippedFilesNamed, skipped.size()); ++index)
        lines.add (skipped[index]);

    if (skipped.size() > skippedFilesNamed)
        lines.add ("... and " + juce::String (skipped.size() - skippedFilesNamed) + " more.");

    context.dialog.show (TylDialogWindow::information, "FILES SKIPPED", lines.joinIntoString ("\n"), {});
}
